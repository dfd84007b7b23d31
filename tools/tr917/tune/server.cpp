// SPDX-License-Identifier: MIT
#include "server.h"

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <set>

#include <sys/resource.h>

#include "page.h"
#include "vcd.h"

namespace tool {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using json = nlohmann::ordered_json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// A request's header and body must arrive within this, and so must the next
// request on a kept-alive connection; a response must be taken within it.
constexpr auto kReadTimeout = std::chrono::seconds(10);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr size_t kHeaderLimit = 8 * 1024;
constexpr size_t kBodyLimit = 64 * 1024;
// Descriptors kept free of connections for the device and its files, and
// the pause of accepting when the system has none to give.
constexpr size_t kDescriptorReserve = 64;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// A page that does not take its pushes falls this far behind, then is
// closed; it reconnects and is sent the state afresh.
constexpr size_t kPushBacklog = 64;
// The VCD is drawn and sent in pieces of about this size.
constexpr size_t kVcdPiece = 64 * 1024;

// Nothing but the page's own script, style, pictures and API.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

bool SameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The path of a request target and one parameter of its query.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::optional<std::string> QueryParam(std::string_view target, std::string_view name) {
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            return std::string(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// A query parameter's decimal number; nullopt for anything else.
std::optional<size_t> Decimal(std::string_view text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return std::stoull(std::string(text));
}

void SetCommonHeaders(http::fields& h) {
    h.set("Content-Security-Policy", kPolicy);
    h.set("X-Content-Type-Options", "nosniff");
    h.set("Referrer-Policy", "no-referrer");
    h.set("Cache-Control", "no-store");
    h.set("Cross-Origin-Resource-Policy", "same-origin");
}

Response Reply(const Request& req, http::status status, std::string body,
               const std::string& type) {
    Response res{status, req.version()};
    SetCommonHeaders(res.base());
    res.set(http::field::content_type, type);
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

Response Json(const Request& req, const json& body, http::status status = http::status::ok) {
    return Reply(req, status, body.dump(), "application/json");
}

Response Refusal(const Request& req, http::status status, const ChangeError& e) {
    json body = {{"error", e.error}, {"field", e.field}};
    if (!e.valid.is_null()) body["valid"] = e.valid;
    return Json(req, body, status);
}

Response Refusal(const Request& req, http::status status, const std::string& field,
                 const std::string& error) {
    return Refusal(req, status, ChangeError{field, error, nullptr});
}

// The deepest nesting of arrays and objects in a JSON text, strings skipped.
int Depth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

class Server;

// A descriptor the server holds, counted while its holder lives.
class Slot {
public:
    explicit Slot(size_t& count) : count_(count) { ++count_; }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { --count_; }

private:
    size_t& count_;
};

// A WebSocket of a page: admitted by the token in its address or in its
// first message, then sent the state and every change after it.
class Push : public std::enable_shared_from_this<Push> {
public:
    Push(Server& server, tcp::socket&& socket);
    void Accept(Request req, bool admitted);
    void Send(std::shared_ptr<const std::string> message);
    void Close();

private:
    void OnAccept(beast::error_code ec);
    void ReadToken();
    void Admit();
    void Drain();
    void Write();

    Server& server_;
    Slot slot_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    bool admitted_ = false;
    bool closing_ = false;
};

// One HTTP connection: requests read one after another, each within the
// read time-out.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Server& server, tcp::socket&& socket);
    void Start() { Read(); }
    // Closes a connection that waits for a request, to free its descriptor.
    void Evict();
    void Write(Response res);
    void StreamVcd(const Request& req, BusEventLog::Snapshot events, wire::Speed speed);

private:
    void Read();
    void Unwait();
    void OnRead(beast::error_code ec);
    void Close();
    void WritePiece();

    Server& server_;
    Slot slot_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    // A VCD on its way out.
    struct Vcd {
        BusEventLog::Reader events;
        std::unique_ptr<wire::VcdWriter> writer;
        std::string piece;
        bool done = false;
        bool keepAlive = false;
    };
    std::unique_ptr<Vcd> vcd_;
    // Its place among the connections waiting for a request, while it waits.
    std::optional<std::list<Connection*>::iterator> waiting_;
};

class Server {
public:
    Server(Tuner& tuner, int port, std::string token)
        : tuner_(tuner), port_(port), token_(std::move(token)) {
        hosts_ = {fmt::format("127.0.0.1:{}", port), fmt::format("localhost:{}", port)};
    }

    void Run(const std::function<void(const std::string&)>& ready) {
        Bind();
        signals_.async_wait([this](beast::error_code, int) { Stop(); });
        Accept();
        ready(fmt::format("http://127.0.0.1:{}/?token={}", port_, token_));
        ioc_.run();
        // A device call under way ends before the Tuner goes.
        device_.join();
    }

    // Every request's first checks: the Host (DNS rebinding), then the token
    // where one is needed, then the Origin of a change. A refusal, or
    // nothing when the request may go on.
    std::optional<Response> Admit(const Request& req, bool needsToken) const {
        // A header that decides who may ask, or how the body is read, once:
        // of two, a proxy or a browser may take the one this server did not.
        for (const http::field field : {http::field::host, http::field::origin,
                                        http::field::content_length, http::field::content_type,
                                        http::field::authorization,
                                        http::field::proxy_authorization}) {
            if (req.count(field) > 1) {
                const std::string name(http::to_string(field));
                return Refusal(req, http::status::bad_request, name,
                               fmt::format("the request has {} {} headers; send one", req.count(field),
                                           name));
            }
        }
        // Content-Length: 5, 5 is two lengths in one header.
        const std::string_view length = req[http::field::content_length];
        if (!std::all_of(length.begin(), length.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            return Refusal(req, http::status::bad_request, "Content-Length",
                           fmt::format("Content-Length '{}' is refused; give one decimal length",
                                       length));
        }
        const std::string host(req[http::field::host]);
        if (std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end()) {
            return Refusal(req, http::status::forbidden, "Host",
                           fmt::format("Host '{}' is refused; this server answers to {} only",
                                       host, fmt::join(hosts_, " or ")));
        }
        if (needsToken && !HasToken(req)) {
            return Refusal(req, http::status::forbidden, "token",
                           "no valid token; open the address that tr917 tune printed, with its "
                           "token, or send it as ?token= or Authorization: Bearer");
        }
        const bool changes = req.method() != http::verb::get && req.method() != http::verb::head;
        if (changes || websocket::is_upgrade(req)) {
            const std::string origin(req[http::field::origin]);
            if (origin != "http://" + host) {
                return Refusal(req, http::status::forbidden, "Origin",
                               fmt::format("Origin '{}' is refused; changes come from the page "
                                           "at http://{} only",
                                           origin, host));
            }
        }
        return std::nullopt;
    }

    bool HasToken(const Request& req) const {
        const std::optional<std::string> param = QueryParam(req.target(), "token");
        if (param && SameToken(*param, token_)) return true;
        const std::string_view auth = req[http::field::authorization];
        constexpr std::string_view kBearer = "Bearer ";
        return auth.substr(0, kBearer.size()) == kBearer &&
               SameToken(auth.substr(kBearer.size()), token_);
    }
    bool IsToken(std::string_view token) const { return SameToken(token, token_); }

    void Handle(const std::shared_ptr<Connection>& conn, Request req);
    void Upgrade(tcp::socket&& socket, Request req);

    // Runs `work` on the device worker, then `done` with its result on the
    // event loop.
    template <typename Work, typename Done>
    void OnDevice(Work work, Done done) {
        net::post(device_, [this, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            net::post(ioc_, [done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            });
        });
    }

    Tuner& tuner() { return tuner_; }
    size_t& open() { return open_; }
    std::list<Connection*>::iterator Wait(Connection* conn) {
        return waiting_.insert(waiting_.end(), conn);
    }
    void Unwait(std::list<Connection*>::iterator place) { waiting_.erase(place); }
    // A page's push channel joins once it was sent the state; from then on
    // it gets every change.
    void Join(const std::shared_ptr<Push>& push) { pushes_.push_back(push); }
    void Broadcast(const std::shared_ptr<const std::string>& message) {
        std::erase_if(pushes_, [](const std::weak_ptr<Push>& p) { return p.expired(); });
        for (const std::weak_ptr<Push>& p : pushes_) {
            if (std::shared_ptr<Push> push = p.lock()) push->Send(message);
        }
    }

private:
    void Bind() {
        beast::error_code ec;
        const tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), static_cast<uint16_t>(port_));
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
                port_, port_));
        }
    }

    // Connections are taken up to the descriptor limit less a reserve for
    // the device, its hive and files. At the cap, or when the system has no
    // descriptor left, the connection that has waited longest for a request
    // is closed for the new one; with none waiting, accepting pauses a
    // moment (the new connections wait in the listen queue) instead of
    // failing again and again at once.
    void Accept() {
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted) return;
            if (ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
                ec == net::error::no_memory || ec.value() == ENFILE) {
                if (EvictOldest()) return Accept();
                pause_.expires_after(kAcceptPause);
                pause_.async_wait([this](beast::error_code waited) {
                    if (waited != net::error::operation_aborted) Accept();
                });
                return;
            }
            if (!ec) {
                if (open_ >= cap_ && !EvictOldest()) {
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<Connection>(*this, std::move(socket))->Start();
                }
            }
            Accept();
        });
    }

    bool EvictOldest() {
        if (waiting_.empty()) return false;
        waiting_.front()->Evict();
        return true;
    }

    void Stop() {
        beast::error_code ignored;
        acceptor_.close(ignored);
        pause_.cancel();
        ioc_.stop();
    }

    static size_t DescriptorCap() {
        struct rlimit limit = {};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
            return SIZE_MAX;
        }
        const rlim_t reserve = kDescriptorReserve;
        return limit.rlim_cur > 2 * reserve ? static_cast<size_t>(limit.rlim_cur - reserve)
                                            : static_cast<size_t>(limit.rlim_cur / 2);
    }

    Tuner& tuner_;
    int port_;
    std::string token_;
    std::vector<std::string> hosts_;
    // Before the loop, so that they outlive the connections it ends.
    size_t open_ = 0;
    const size_t cap_ = DescriptorCap();
    std::list<Connection*> waiting_;
    net::io_context ioc_{1};
    net::thread_pool device_{1};
    tcp::acceptor acceptor_{ioc_};
    net::signal_set signals_{ioc_, SIGINT, SIGTERM};
    net::steady_timer pause_{ioc_};
    std::vector<std::weak_ptr<Push>> pushes_;
};

// ---- Connection ---------------------------------------------------------------

Connection::Connection(Server& server, tcp::socket&& socket)
    : server_(server), slot_(server.open()), stream_(std::move(socket)) {}

void Connection::Unwait() {
    if (waiting_) server_.Unwait(*waiting_);
    waiting_.reset();
}

void Connection::Evict() {
    Unwait();
    beast::error_code ignored;
    stream_.socket().close(ignored);
}

void Connection::Read() {
    waiting_ = server_.Wait(this);
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kReadTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
}

void Connection::OnRead(beast::error_code ec) {
    Unwait();
    // A request that cannot be read is answered, then the connection is
    // closed: what follows it on the connection cannot be told apart.
    auto refuse = [this](http::status status, const std::string& field, const std::string& error) {
        Request req;
        req.keep_alive(false);
        Write(Refusal(req, status, field, error));
    };
    if (ec == http::error::header_limit) {
        return refuse(http::status::request_header_fields_too_large, "header",
                      fmt::format("the request's header is too large; it takes at most {} bytes",
                                  kHeaderLimit));
    }
    if (ec == http::error::body_limit) {
        return refuse(http::status::payload_too_large, "body",
                      fmt::format("the request's body is too large; it takes at most {} bytes",
                                  kBodyLimit));
    }
    if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
        return refuse(http::status::bad_request, "request",
                      fmt::format("the request cannot be read as HTTP/1.1: {}", ec.message()));
    }
    if (ec) {
        // Closed or timed out: nobody to answer.
        Close();
        return;
    }
    if (parser_->get().version() != 10 && parser_->get().version() != 11) {
        const unsigned version = parser_->get().version();
        return refuse(http::status::bad_request, "request",
                      fmt::format("HTTP/{}.{} is not spoken here; send HTTP/1.1", version / 10,
                                  version % 10));
    }
    Request req = parser_->release();
    if (websocket::is_upgrade(req)) {
        server_.Upgrade(stream_.release_socket(), std::move(req));
        return;
    }
    server_.Handle(shared_from_this(), std::move(req));
}

void Connection::Write(Response res) {
    auto message = std::make_shared<Response>(std::move(res));
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, size_t) {
                          if (ec || message->need_eof()) {
                              self->Close();
                          } else {
                              self->Read();
                          }
                      });
}

void Connection::Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
}

// The waveform is drawn from the snapshot a piece at a time, each piece sent
// as one chunk; the session goes on meanwhile.
void Connection::StreamVcd(const Request& req, BusEventLog::Snapshot events, wire::Speed speed) {
    vcd_ = std::make_unique<Vcd>();
    vcd_->events = BusEventLog::Reader(std::move(events));
    vcd_->writer = std::make_unique<wire::VcdWriter>(speed);
    vcd_->keepAlive = req.keep_alive();
    auto head = std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
    SetCommonHeaders(head->base());
    head->set(http::field::content_type, "text/plain; charset=us-ascii");
    head->set(http::field::content_disposition, "attachment; filename=\"tr917-tune.vcd\"");
    head->keep_alive(req.keep_alive());
    head->chunked(true);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*head);
    stream_.expires_after(kWriteTimeout);
    http::async_write_header(stream_, *serializer,
                             [self = shared_from_this(), head, serializer](beast::error_code ec, size_t) {
                                 if (ec) return self->Close();
                                 self->WritePiece();
                             });
}

void Connection::WritePiece() {
    Vcd& v = *vcd_;
    if (v.done) {
        stream_.expires_after(kWriteTimeout);
        net::async_write(stream_, http::make_chunk_last(),
                         [self = shared_from_this()](beast::error_code ec, size_t) {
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
        v.done = true;
    } else {
        v.piece = v.writer->Take();
    }
    stream_.expires_after(kWriteTimeout);
    net::async_write(stream_, http::make_chunk(net::buffer(v.piece)),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                         if (ec) return self->Close();
                         self->WritePiece();
                     });
}

// ---- Push ---------------------------------------------------------------------

Push::Push(Server& server, tcp::socket&& socket)
    : server_(server), slot_(server.open()), ws_(std::move(socket)) {}

void Push::Accept(Request req, bool admitted) {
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

void Push::OnAccept(beast::error_code ec) {
    if (ec) return;
    if (admitted_) {
        Admit();
    } else {
        ReadToken();
    }
}

// The first message: {"token": "..."}.
void Push::ReadToken() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return;
        nlohmann::json message;
        const bool parsed =
            !ParseBody(beast::buffers_to_string(self->buffer_.data()), "", message);
        self->buffer_.consume(self->buffer_.size());
        const bool ok = parsed && message.is_object() && message.size() == 1 && message.contains("token") &&
                        message["token"].is_string() &&
                        self->server_.IsToken(message["token"].get<std::string>());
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
void Push::Admit() {
    admitted_ = true;
    websocket::stream_base::timeout limits{kReadTimeout, std::chrono::seconds(60), true};
    ws_.set_option(limits);
    Drain();
    Server& server = server_;
    server_.OnDevice([&server] { return std::make_shared<const std::string>(server.tuner().State()); },
                     [self = shared_from_this()](std::shared_ptr<const std::string> state) {
                         if (self->closing_) return;
                         self->Send(std::move(state));
                         self->server_.Join(self);
                     });
}

// Reads and drops whatever the page sends, to see it close.
void Push::Drain() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) {
            self->closing_ = true;
            return;
        }
        self->buffer_.consume(self->buffer_.size());
        self->Drain();
    });
}

void Push::Send(std::shared_ptr<const std::string> message) {
    if (closing_) return;
    if (queue_.size() >= kPushBacklog) {
        Close();
        return;
    }
    queue_.push_back(std::move(message));
    if (queue_.size() == 1) Write();
}

void Push::Write() {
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

void Push::Close() {
    closing_ = true;
    queue_.clear();
    beast::get_lowest_layer(ws_).close();
}

// ---- Routes -------------------------------------------------------------------

void Server::Upgrade(tcp::socket&& socket, Request req) {
    std::optional<Response> refused = Admit(req, false);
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
    const bool admitted = HasToken(req);
    std::make_shared<Push>(*this, std::move(socket))->Accept(std::move(req), admitted);
}

void Server::Handle(const std::shared_ptr<Connection>& conn, Request req) {
    const std::string path(PathOf(req.target()));
    const auto page = std::find_if(kPage.begin(), kPage.end(),
                                   [&path](const PageFile& f) { return f.path == path; });
    // The page's files and icon are the same for everyone and hold nothing
    // of the device: the browser fetches them without the token, so that a
    // reload finds the page, which takes the token from its tab.
    const bool asset = page != kPage.end() || path == "/favicon.ico";
    if (std::optional<Response> refused = Admit(req, !asset)) return conn->Write(std::move(*refused));
    const http::verb method = req.method();
    const bool get = method == http::verb::get;

    if (get && page != kPage.end()) {
        return conn->Write(Reply(req, http::status::ok, std::string(page->text), std::string(page->type)));
    }
    if (get && path == "/favicon.ico") {
        // The page has no icon; an empty answer keeps the browser from
        // reporting a missing one.
        return conn->Write(Reply(req, http::status::no_content, {}, "image/x-icon"));
    }
    if (get && path == "/api/state") {
        return OnDevice([this] { return tuner_.State(); },
                        [conn, req](std::string state) {
                            conn->Write(Reply(req, http::status::ok, std::move(state), "application/json"));
                        });
    }
    if (get && path == "/api/history") {
        auto number = [&req](const char* name, size_t fallback) -> std::optional<size_t> {
            const std::optional<std::string> text = QueryParam(req.target(), name);
            if (!text) return fallback;
            return Decimal(*text);
        };
        const std::optional<size_t> before = number("before", SIZE_MAX);
        const std::optional<size_t> count = number("count", 50);
        if (!before || !count || *count == 0 || *count > Tuner::kHistoryPage) {
            return conn->Write(Refusal(req, http::status::bad_request, "history",
                                       fmt::format("give before=N (an entry's index) and count=M "
                                                   "(1..{}), both decimal",
                                                   Tuner::kHistoryPage)));
        }
        return OnDevice([this, b = *before, c = *count] { return tuner_.History(b, c).dump(); },
                        [conn, req](std::string entries) {
                            conn->Write(Reply(req, http::status::ok, std::move(entries), "application/json"));
                        });
    }
    if (get && path == "/api/commands") {
        // An entry's commands, or the session's (the newest entry's), built
        // when asked for: no push or history page carries them.
        const std::optional<std::string> text = QueryParam(req.target(), "entry");
        const std::optional<size_t> entry = text ? Decimal(*text) : std::nullopt;
        if (text && !entry) {
            return conn->Write(Refusal(req, http::status::bad_request, "entry",
                                       "give entry=N, an entry's index in decimal, or no "
                                       "entry for the session's command"));
        }
        return OnDevice([this, entry] { return tuner_.Commands(entry); },
                        [conn, req, entry](std::optional<nlohmann::ordered_json> commands) {
            if (!commands) {
                return conn->Write(Refusal(req, http::status::not_found, "entry",
                                           fmt::format("the history has no entry {}", *entry)));
            }
            conn->Write(Reply(req, http::status::ok, commands->dump(), "application/json"));
        });
    }
    if (get && path == "/api/picture.svg") {
        return OnDevice([this] { return tuner_.PictureSvg(); }, [conn, req](std::string svg) {
            if (svg.empty()) {
                return conn->Write(Refusal(req, http::status::not_found, "picture",
                                           "the module has reported no display timing yet"));
            }
            conn->Write(Reply(req, http::status::ok, std::move(svg), "image/svg+xml"));
        });
    }
    if (get && path == "/api/session.vcd") {
        // Only the snapshot is taken on the device worker; the drawing is
        // done here, a piece at a time, while changes go on.
        return OnDevice([this] { return tuner_.Wire(); },
                        [this, conn, req](BusEventLog::Snapshot events) {
                            conn->StreamVcd(req, std::move(events), tuner_.speed());
                        });
    }
    if (get && (path == "/api/settings.reg" || path == "/api/settings.inf")) {
        const std::string extension(path.substr(path.rfind('.') + 1));
        const SettingsFormat format = *SettingsFormatNamed(extension);
        return OnDevice([this, format] { return tuner_.SettingsFile(format); },
                        [conn, req, extension](std::string file) {
            Response res = Reply(req, http::status::ok, std::move(file), "text/plain; charset=us-ascii");
            res.set(http::field::content_disposition,
                    "attachment; filename=\"tr917-settings." + extension + "\"");
            conn->Write(std::move(res));
        });
    }
    using Action = std::optional<ChangeError> (Tuner::*)(const nlohmann::json&);
    // Each change and what its body takes.
    const Action action = path == "/api/change"   ? &Tuner::Change
                          : path == "/api/revert"   ? &Tuner::Revert
                          : path == "/api/defaults" ? &Tuner::Defaults
                                                    : nullptr;
    const std::string_view takes =
        path == "/api/change"   ? R"({"field": F, "value": V})"
        : path == "/api/revert" ? R"({"index": N}, the index of the entry to go back to)"
                                : R"({}, an empty object)";
    if (method == http::verb::post && action != nullptr) {
        if (std::optional<ChangeError> bad = CheckBody(std::string(req[http::field::content_type]), req.body())) {
            return conn->Write(Refusal(req, http::status::bad_request, *bad));
        }
        nlohmann::json body;
        if (std::optional<ChangeError> bad = ParseBody(req.body(), takes, body)) {
            return conn->Write(Refusal(req, http::status::bad_request, *bad));
        }
        struct Outcome {
            std::optional<ChangeError> error;
            std::shared_ptr<const std::string> delta;
        };
        return OnDevice(
            [this, action, body = std::move(body)] {
                Outcome outcome{(tuner_.*action)(body), nullptr};
                if (!outcome.error) outcome.delta = std::make_shared<const std::string>(tuner_.Delta());
                return outcome;
            },
            [this, conn, req](Outcome outcome) {
                if (outcome.error) {
                    return conn->Write(Refusal(req, http::status::bad_request, *outcome.error));
                }
                Broadcast(outcome.delta);
                conn->Write(Reply(req, http::status::ok, *outcome.delta, "application/json"));
            });
    }
    conn->Write(Refusal(req, http::status::not_found, "path",
                        fmt::format("no {} {} here", std::string(req.method_string()), path)));
}

}  // namespace

std::optional<ChangeError> CheckBody(const std::string& contentType, const std::string& body) {
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type != "application/json") {
        return ChangeError{"Content-Type",
                           fmt::format("Content-Type '{}' is refused; give application/json",
                                       contentType),
                           nullptr};
    }
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) {
        return ChangeError{"body", "the body begins with a byte-order mark; send plain UTF-8 JSON",
                           nullptr};
    }
    if (Depth(body) > kMaxBodyDepth) {
        return ChangeError{"body",
                           fmt::format("the body nests arrays and objects more than {} deep",
                                       kMaxBodyDepth),
                           nullptr};
    }
    return std::nullopt;
}

std::optional<ChangeError> ParseBody(const std::string& body, std::string_view takes,
                                     nlohmann::json& parsed) {
    // The objects and arrays open at the point the parser has reached: an
    // object's keys so far, an array's elements so far.
    struct Open {
        bool object;
        std::set<std::string> keys;
        std::string key;
        size_t elements = 0;
    };
    std::vector<Open> open;
    std::optional<ChangeError> twice;
    // "value[1].x": where the innermost object's key `key` stands.
    auto where = [&open](const std::string& key) {
        std::string path;
        for (size_t i = 0; i + 1 < open.size(); ++i) {
            path += open[i].object ? (path.empty() ? "" : ".") + open[i].key
                                   : fmt::format("[{}]", open[i].elements);
        }
        return path + (path.empty() ? "" : ".") + key;
    };
    auto element = [&open] {
        if (!open.empty() && !open.back().object) ++open.back().elements;
    };
    using Event = nlohmann::json::parse_event_t;
    const nlohmann::json::parser_callback_t watch = [&](int, Event event, nlohmann::json& value) {
        switch (event) {
            case Event::object_start: open.push_back({true, {}, {}}); break;
            case Event::array_start: open.push_back({false, {}, {}}); break;
            case Event::object_end:
            case Event::array_end:
                open.pop_back();
                element();
                break;
            case Event::key: {
                Open& object = open.back();
                object.key = value.get<std::string>();
                if (!object.keys.insert(object.key).second && !twice) {
                    const std::string path = where(object.key);
                    twice = ChangeError{path,
                                        fmt::format("{}: the key is given twice in one object; "
                                                    "give each key once",
                                                    path),
                                        nullptr};
                }
                break;
            }
            case Event::value: element(); break;
        }
        return true;
    };
    parsed = nlohmann::json::parse(body, watch, false);
    if (parsed.is_discarded()) {
        return ChangeError{"body", fmt::format("the body is not JSON; give {}", takes), nullptr};
    }
    return twice;
}

std::string NewToken() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[16] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (!random) throw RunError("cannot read /dev/urandom for the page's token");
    std::string token;
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    return token;
}

void Serve(Tuner& tuner, int port, const std::string& token,
           const std::function<void(const std::string&)>& ready) {
    Server server(tuner, port, token);
    server.Run(ready);
}

}  // namespace tool
