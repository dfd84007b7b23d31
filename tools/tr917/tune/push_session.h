// SPDX-License-Identifier: MIT
// A page's push channel in tr917 tune's server, a WebSocket: admitted by the
// token in its address or in its first message, then sent the state and
// every change after it.
#ifndef TR917_TOOL_TUNE_PUSH_SESSION_H
#define TR917_TOOL_TUNE_PUSH_SESSION_H

#include <deque>
#include <memory>
#include <string>

#include "http_common.h"
#include "shared_state.h"

namespace tool::web {

// Takes a WebSocket's upgrade request off its HTTP connection: refused with
// an HTTP answer (a foreign Host or Origin, another path), or handed to a
// push session of its own.
void StartPush(SharedState& state, tcp::socket&& socket, Request req);

class PushSession : public std::enable_shared_from_this<PushSession> {
public:
    PushSession(SharedState& state, tcp::socket&& socket);
    void Accept(Request req, bool admitted);
    void Send(std::shared_ptr<const std::string> message);
    void Close();

private:
    void OnAccept(beast::error_code ec);
    void ReadToken();
    void Admit();
    void Drain();
    void Write();

    SharedState& state_;
    Connections::Slot slot_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    bool admitted_ = false;
    bool closing_ = false;
};

}  // namespace tool::web

#endif
