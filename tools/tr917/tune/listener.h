// SPDX-License-Identifier: MIT
// tr917 tune's listener: binds 127.0.0.1 and hands each connection it
// accepts to a session of its own.
#ifndef TR917_TOOL_TUNE_LISTENER_H
#define TR917_TOOL_TUNE_LISTENER_H

#include <boost/asio/steady_timer.hpp>

#include "shared_state.h"

namespace tool::web {

class Listener {
public:
    // Binds 127.0.0.1:`port`; throws RunError when it cannot.
    Listener(net::io_context& ioc, SharedState& state, int port);
    void Run() { Accept(); }
    void Stop();

private:
    void Accept();

    SharedState& state_;
    tcp::acceptor acceptor_;
    net::steady_timer pause_;
};

}  // namespace tool::web

#endif
