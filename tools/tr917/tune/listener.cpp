// SPDX-License-Identifier: MIT
#include "listener.h"

#include <fmt/format.h>

#include <cerrno>

#include "http_session.h"

namespace tool::web {
namespace {

// The pause of accepting when the system has no descriptor to give.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

}  // namespace

Listener::Listener(net::io_context& ioc, SharedState& state, int port)
    : state_(state), acceptor_(ioc), pause_(ioc) {
    beast::error_code ec;
    const tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(port));
    acceptor_.open(at.protocol(), ec);
    // SO_REUSEADDR alone lets a restart take the port at once; a port in
    // use stays an error (no SO_REUSEPORT).
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw RunError(fmt::format(
            "--port {}: 127.0.0.1:{} cannot be bound (another tr917 tune, or another "
            "program, is using it); give another port with --port",
            port, port));
    }
}

void Listener::Stop() {
    beast::error_code ignored;
    acceptor_.close(ignored);
    pause_.cancel();
}

// Connections are taken up to the descriptor limit less a reserve for the
// device, its hive and files. At the cap, or when the system has no
// descriptor left, the connection that has waited longest for a request is
// closed for the new one; with none waiting, accepting pauses a moment (the
// new connections wait in the listen queue) instead of failing again and
// again at once.
void Listener::Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        Connections& connections = state_.connections();
        if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
            ec == net::error::no_memory || ec.value() == ENFILE) {
            if (connections.EvictOldest()) return Accept();
            pause_.expires_after(kAcceptPause);
            pause_.async_wait([this](beast::error_code waited) {
                if (waited != net::error::operation_aborted) Accept();
            });
            return;
        }
        if (!ec) {
            if (connections.Full() && !connections.EvictOldest()) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<HttpSession>(state_, std::move(socket))->Start();
            }
        }
        Accept();
    });
}

}  // namespace tool::web
