// SPDX-License-Identifier: MIT
#include "push_session.h"

#include "server.h"

namespace tool::web {
namespace {

// A page that does not take its pushes falls this far behind, then is
// closed; it reconnects and is sent the state afresh.
constexpr size_t kPushBacklog = 64;

}  // namespace

void StartPush(SharedState& state, tcp::socket&& socket, Request req) {
    std::optional<Response> refused = state.admission().Check(req, false);
    if (!refused && PathOf(req.target()) != "/api/ws") {
        refused = Refusal(req, http::status::not_found, "path", "the WebSocket is at /api/ws");
    }
    if (refused) {
        // Refused before the handshake: an HTTP answer, then the connection
        // is closed.
        refused->keep_alive(false);
        auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
        auto message = std::make_shared<Response>(std::move(*refused));
        stream->expires_after(kWriteTimeout);
        http::async_write(*stream, *message, [stream, message](beast::error_code, size_t) {
            beast::error_code ignored;
            stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
        return;
    }
    const bool admitted = state.admission().HasToken(req);
    std::make_shared<PushSession>(state, std::move(socket))->Accept(std::move(req), admitted);
}

PushSession::PushSession(SharedState& state, tcp::socket&& socket)
    : state_(state), slot_(state.connections().Take()), ws_(std::move(socket)) {}

void PushSession::Accept(Request req, bool admitted) {
    admitted_ = admitted;
    // Until it is admitted, a socket has the read time-out to send the token.
    websocket::stream_base::timeout limits{kReadTimeout, kReadTimeout, false};
    ws_.set_option(limits);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
        SetCommonHeaders(res.base());
    }));
    ws_.read_message_max(4096);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
}

void PushSession::OnAccept(beast::error_code ec) {
    if (ec) return;
    if (admitted_) {
        Admit();
    } else {
        ReadToken();
    }
}

// The first message: {"token": "..."}; anything else is closed as a policy
// refusal, which the page tells apart from a server out of reach.
void PushSession::ReadToken() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return;
        nlohmann::json message;
        const bool parsed = !ParseBody(beast::buffers_to_string(self->buffer_.data()), "", message);
        self->buffer_.consume(self->buffer_.size());
        const bool ok = parsed && message.is_object() && message.size() == 1 &&
                        message.contains("token") && message["token"].is_string() &&
                        self->state_.admission().IsToken(message["token"].get<std::string>());
        if (!ok) {
            self->closing_ = true;
            self->ws_.async_close(websocket::close_reason(websocket::close_code::policy_error,
                                                          "no valid token"),
                                  [self](beast::error_code) {});
            return;
        }
        self->Admit();
    });
}

// Sends the state, then joins the pushes; a page keeps its channel open as
// long as it likes, answering the server's pings.
void PushSession::Admit() {
    admitted_ = true;
    websocket::stream_base::timeout limits{kReadTimeout, std::chrono::seconds(60), true};
    ws_.set_option(limits);
    Drain();
    Tuner& tuner = state_.tuner();
    state_.OnDevice([&tuner] { return std::make_shared<const std::string>(tuner.State()); },
                    [self = shared_from_this()](std::shared_ptr<const std::string> state) {
                        if (self->closing_) return;
                        self->Send(std::move(state));
                        self->state_.Join(self);
                    });
}

// Reads and drops whatever the page sends, to see it close.
void PushSession::Drain() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) {
            self->closing_ = true;
            return;
        }
        self->buffer_.consume(self->buffer_.size());
        self->Drain();
    });
}

void PushSession::Send(std::shared_ptr<const std::string> message) {
    if (closing_) return;
    if (queue_.size() >= kPushBacklog) {
        Close();
        return;
    }
    queue_.push_back(std::move(message));
    if (queue_.size() == 1) Write();
}

void PushSession::Write() {
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) {
                            self->closing_ = true;
                            return;
                        }
                        self->queue_.pop_front();
                        if (!self->queue_.empty()) self->Write();
                    });
}

void PushSession::Close() {
    closing_ = true;
    queue_.clear();
    beast::get_lowest_layer(ws_).close();
}

}  // namespace tool::web
