// SPDX-License-Identifier: MIT
#include "http_session.h"

#include <fmt/format.h>

#include "push_session.h"
#include "routes.h"

namespace tool::web {
namespace {

// The VCD is drawn and sent in pieces of about this size.
constexpr size_t kVcdPiece = 64 * 1024;

}  // namespace

// Members are destroyed in reverse order, so the socket in stream_ is closed before slot_ goes.
HttpSession::HttpSession(SharedState& state, tcp::socket&& socket)
    : state_(state), slot_(state.connections().Take()), stream_(std::move(socket)) {}

// Can be called twice: the first call empties waiting_, so a later one does nothing.
void HttpSession::Unwait() {
    if (waiting_) state_.connections().Unwait(*waiting_);
    waiting_.reset();
}

// Closing the socket makes the pending read fail. OnRead then finds waiting_ already empty and
// ends the session through Close.
void HttpSession::Evict() {
    Unwait();
    beast::error_code ignored;
    stream_.socket().close(ignored);
}

void HttpSession::Read() {
    // The book is given a bare pointer. It stays valid because the read's handler holds the
    // session, and OnRead takes the place back before that handler lets go.
    waiting_ = state_.connections().Wait(this);
    // Each request needs a new parser, since OnRead moves the message out of the old one. buffer_
    // is kept: it may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    // One deadline covers the idle wait, the header and the body together.
    stream_.expires_after(kReadTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
}

void HttpSession::OnRead(beast::error_code ec) {
    // Comes first, so that a session whose request is being answered is no longer among those that
    // can be evicted.
    Unwait();
    // The two limits are tested before the general check below, which shares their error category
    // and would answer them with a plain 400.
    if (ec == http::error::header_limit) {
        return Refuse(http::status::request_header_fields_too_large, "header",
                      fmt::format("the request's header is too large; it takes at most {} bytes",
                                  kHeaderLimit));
    }
    if (ec == http::error::body_limit) {
        return Refuse(http::status::payload_too_large, "body",
                      fmt::format("the request's body is too large; it takes at most {} bytes",
                                  kBodyLimit));
    }
    // Beast's HTTP errors share one category, so comparing categories catches any malformed
    // request. The two exceptions are in it as well, but mean that the peer has closed; a time-out
    // belongs to another category. These fall through to Close.
    if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
        return Refuse(http::status::bad_request, "request",
                      fmt::format("the request cannot be read as HTTP/1.1: {}", ec.message()));
    }
    if (ec) {
        // Closed or timed out: nobody to answer.
        Close();
        return;
    }
    // The version is major * 10 + minor: 11 is HTTP/1.1, and 12 would be reported as HTTP/1.2.
    if (parser_->get().version() != 10 && parser_->get().version() != 11) {
        const unsigned version = parser_->get().version();
        return Refuse(http::status::bad_request, "request",
                      fmt::format("HTTP/{}.{} is not spoken here; send HTTP/1.1", version / 10,
                                  version % 10));
    }
    Request req = parser_->release();
    if (websocket::is_upgrade(req)) {
        // The socket leaves this session, and no further read is started, so the session ends when
        // the current handler drops its reference.
        StartPush(state_, stream_.release_socket(), std::move(req));
        return;
    }
    // The next request is not read until Write or WritePiece has finished the answer, so requests
    // sent back to back are answered in order.
    Dispatch(state_, shared_from_this(), std::move(req));
}

// A request that cannot be read is answered, then the connection is closed:
// what follows it on the connection cannot be told apart.
void HttpSession::Refuse(http::status status, const std::string& field, const std::string& error) {
    // The real request may be half parsed, so Refusal is given a blank one, marked as not kept
    // alive.
    Request req;
    req.keep_alive(false);
    Write(Refusal(req, status, field, error));
}

void HttpSession::Write(Response res) {
    // async_write keeps a reference to the message, so the handler shares ownership of it until
    // the write ends.
    auto message = std::make_shared<Response>(std::move(res));
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, size_t) {
                          // need_eof() is true when the response does not keep the connection
                          // alive; otherwise the session goes back to reading.
                          if (ec || message->need_eof()) {
                              self->Close();
                          } else {
                              self->Read();
                          }
                      });
}

void HttpSession::Close() {
    beast::error_code ignored;
    // Ends the sending side first, so that the peer sees the end of the stream after the data.
    // Errors are ignored, as the peer may already be gone.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
}

// The waveform is drawn from the snapshot a piece at a time, each piece sent
// as one chunk; the session goes on meanwhile.
void HttpSession::StreamVcd(const Request& req, BusEventLog::Snapshot events, wire::Speed speed) {
    vcd_ = std::make_unique<Vcd>();
    vcd_->events = BusEventLog::Reader(std::move(events));
    vcd_->writer = std::make_unique<wire::VcdWriter>(speed);
    // Copied now because `req` may be gone by the time the last chunk is sent.
    vcd_->keepAlive = req.keep_alive();
    auto head = std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
    SetCommonHeaders(head->base());
    head->set(http::field::content_type, "text/plain; charset=us-ascii");
    head->set(http::field::content_disposition, "attachment; filename=\"tr917-tune.vcd\"");
    head->keep_alive(req.keep_alive());
    // The length is not known until the whole waveform is drawn, so the body goes out in chunks.
    head->chunked(true);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*head);
    stream_.expires_after(kWriteTimeout);
    // Sends the header alone; WritePiece writes the body. The serializer refers to `head`, so the
    // handler holds both.
    http::async_write_header(stream_, *serializer,
                             [self = shared_from_this(), head, serializer](beast::error_code ec, size_t) {
                                 if (ec) return self->Close();
                                 self->WritePiece();
                             });
}

void HttpSession::WritePiece() {
    Vcd& v = *vcd_;
    if (v.done) {
        stream_.expires_after(kWriteTimeout);
        net::async_write(stream_, http::make_chunk_last(),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
                             // Read before the reset, which destroys the Vcd that holds it.
                             const bool keep = self->vcd_->keepAlive;
                             self->vcd_.reset();
                             if (ec || !keep) return self->Close();
                             self->Read();
                         });
        return;
    }
    while (v.writer->pending() < kVcdPiece && !v.events.AtEnd()) v.writer->Add(v.events.Next());
    if (v.events.AtEnd()) {
        v.piece = v.writer->Take() + v.writer->Finish().vcd;
        // The next call then sends just the closing chunk.
        v.done = true;
    } else {
        v.piece = v.writer->Take();
    }
    // The deadline starts anew for each piece, so a long download may take more than kWriteTimeout
    // in all. The chunk refers to v.piece without copying it; the string is refilled only after
    // this write has ended.
    stream_.expires_after(kWriteTimeout);
    net::async_write(stream_, http::make_chunk(net::buffer(v.piece)),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                         if (ec) return self->Close();
                         self->WritePiece();
                     });
}

}  // namespace tool::web
