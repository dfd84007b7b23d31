#include "server.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <thread>

#include "page.h"

namespace tool {
namespace {

using json = nlohmann::ordered_json;

// Cookies are kept per host, not per port: the port is in the cookie's name,
// so that two servers on one machine do not overwrite each other's.
std::string CookieName(int port) { return fmt::format("tr917_token_{}", port); }

// Nothing but the page's own script, style, pictures and API.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Set by the signal handler, and by Run when the listener ends by itself. Nothing sets it back, so
// a process can serve once.
std::atomic<bool> gInterrupted{false};

// Only stores the flag: locking a mutex, notifying or stopping the server is not allowed inside a
// signal handler. The watcher thread in Run does that work.
extern "C" void OnInterrupt(int) { gInterrupted = true; }

// Collects the differences of all bytes instead of returning at the first, so the time taken does
// not tell how many leading characters match. Only a difference in length returns early.
bool SameToken(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Finds the value of this port's cookie, or an empty string. For port 8080 and "a=1;
// tr917_token_8080=ab12; b=2" the key is found at 5, after a space; the value starts at 5 + 17 =
// 22 and ends before the ';' at 26, giving "ab12".
std::string CookieToken(const httplib::Request& req, int port) {
    const std::string cookies = req.get_header_value("Cookie");
    const std::string key = CookieName(port) + "=";
    size_t at = 0;
    while ((at = cookies.find(key, at)) != std::string::npos) {
        // The name has to start a cookie; the same text at the end of a longer name is passed over
        // and the search goes on.
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            const size_t start = at + key.size();
            const size_t end = cookies.find(';', start);
            return cookies.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        at += key.size();
    }
    return {};
}

void Refuse(httplib::Response& res, int status, const std::string& field, const std::string& error,
            const json& valid = nullptr) {
    json body = {{"error", error}, {"field", field}};
    if (!valid.is_null()) body["valid"] = valid;
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// httplib runs the handlers on several threads. The port, token and hosts do not change after
// construction; the handlers call tuner_ with no lock held here, so locking its data is the
// Tuner's task. The Tuner has to outlive the Server. The token must not be empty, since a request
// without the cookie yields an empty one.
class Server {
public:
    Server(Tuner& tuner, int port, std::string token)
        : tuner_(tuner), port_(port), token_(std::move(token)) {
        hosts_ = {fmt::format("127.0.0.1:{}", port), fmt::format("localhost:{}", port)};
    }

    void Run(const std::function<void(const std::string&)>& ready) {
        httplib::Server http;
        http.set_default_headers({{"Content-Security-Policy", kPolicy},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"Referrer-Policy", "no-referrer"},
                                  {"Cache-Control", "no-store"},
                                  {"Cross-Origin-Resource-Policy", "same-origin"}});
        http.set_payload_max_length(64 * 1024);
        // httplib's default also sets SO_REUSEPORT, which would let a second
        // server (or any local program) bind the same port beside this one;
        // SO_REUSEADDR alone lets a restart reuse the port, and a port in use
        // stays an error.
        http.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                   : httplib::Server::HandlerResponse::Handled;
        });
        Routes(http);
        // Binding is separate from listening, so a port in use is reported before `ready` hands
        // out an address.
        if (!http.bind_to_port("127.0.0.1", port_)) {
            throw RunError(fmt::format(
                "--port {}: 127.0.0.1:{} cannot be bound (another tr917 tune, or another "
                "program, is using it); give another port with --port",
                port_, port_));
        }
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        // The order matters: stopping_ is set before Wake so that a roused stream sees it, and the
        // streams are roused before the stop because listen_after_bind waits for running handlers;
        // a sleeping stream could hold it up for as long as 15 seconds.
        std::thread watcher([&http, this] {
            while (!gInterrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stopping_ = true;
            Wake();
            http.stop();
        });
        ready(fmt::format("http://127.0.0.1:{}/?token={}", port_, token_));
        http.listen_after_bind();
        // If the listener ended without a signal, this lets the watcher leave its loop. It has to
        // be joined here because it uses the local `http`.
        gInterrupted = true;
        watcher.join();
    }

private:
    // The checks every request passes before any handler sees it.
    bool Admit(const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        if (std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end()) {
            Refuse(res, 403, "Host",
                   fmt::format("Host '{}' is refused; this server answers to {} only", host,
                               fmt::join(hosts_, " or ")));
            return false;
        }
        // The parameter serves the first visit through the printed address; after that the cookie
        // set by "/" is enough.
        const bool byParam = req.has_param("token") && SameToken(req.get_param_value("token"), token_);
        if (!byParam && !SameToken(CookieToken(req, port_), token_)) {
            Refuse(res, 403, "token",
                   "no valid token; open the address that tr917 tune printed, with its token");
            return false;
        }
        if (req.method != "GET" && req.method != "HEAD") {
            const std::string origin = req.get_header_value("Origin");
            if (origin != "http://" + host) {
                Refuse(res, 403, "Origin",
                       fmt::format("Origin '{}' is refused; changes come from the page at "
                                   "http://{} only",
                                   origin, host));
                return false;
            }
        }
        return true;
    }

    void Routes(httplib::Server& http) {
        http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            // The browser sends the cookie by itself, also for the event stream, whose script
            // interface cannot add headers. HttpOnly hides it from scripts, and SameSite=Strict
            // keeps it out of requests that other sites start.
            res.set_header("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict",
                                                     CookieName(port_), token_));
            res.set_content(std::string(kPageHtml), "text/html; charset=utf-8");
        });
        http.Get("/tune.js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kPageScript), "text/javascript; charset=utf-8");
        });
        http.Get("/tune.css", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kPageStyle), "text/css; charset=utf-8");
        });
        // The page has no icon; an empty answer keeps the browser from
        // reporting a missing one.
        http.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) {
            res.status = 204;
        });
        http.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(tuner_.State().dump(), "application/json");
        });
        http.Get("/api/picture.svg", [this](const httplib::Request&, httplib::Response& res) {
            const std::string svg = tuner_.PictureSvg();
            if (svg.empty()) {
                Refuse(res, 404, "picture", "the module has reported no display timing yet");
                return;
            }
            res.set_content(svg, "image/svg+xml");
        });
        http.Get("/api/session.vcd", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"tr917-tune.vcd\"");
            res.set_content(tuner_.Vcd(), "text/plain; charset=us-ascii");
        });
        http.Get("/api/settings.reg", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Disposition", "attachment; filename=\"tr917-settings.reg\"");
            res.set_content(tuner_.RegFile(), "text/plain; charset=us-ascii");
        });
        http.Post("/api/change", [this](const httplib::Request& req, httplib::Response& res) {
            Change(req, res);
        });
        http.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
            Events(res);
        });
    }

    void Change(const httplib::Request& req, httplib::Response& res) {
        // Tests the prefix only, so "application/json; charset=utf-8" passes too.
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            Refuse(res, 400, "Content-Type", "give the change as application/json");
            return;
        }
        // With exceptions switched off, text that does not parse comes back as a discarded value,
        // tested next.
        const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded()) {
            Refuse(res, 400, "body", "the body is not JSON; give {\"field\": F, \"value\": V}");
            return;
        }
        if (std::optional<ChangeError> error = tuner_.Change(body)) {
            Refuse(res, 400, error->field, error->error, error->valid);
            return;
        }
        // Comes after the change is made, so that the roused streams find the new version. The
        // reply carries the state as well, so the sender need not wait for its stream.
        Wake();
        res.set_content(tuner_.State().dump(), "application/json");
    }

    // Taking the lock first makes sure that a stream between its check and
    // its wait is not missed.
    void Wake() {
        { std::lock_guard<std::mutex> guard(wait_); }
        changed_.notify_all();
    }

    // Server-sent events: the state now, then again after every change.
    void Events(httplib::Response& res) {
        // The provider runs after Events has returned, hence the shared pointer. The starting
        // value, all bits set, stands for nothing sent yet, so the first pass does not wait and
        // sends the current state.
        auto sent = std::make_shared<uint64_t>(~uint64_t{0});
        res.set_chunked_content_provider(
            "text/event-stream", [this, sent](size_t, httplib::DataSink& sink) {
                {
                    std::unique_lock<std::mutex> guard(wait_);
                    // The condition is tested before sleeping, too. After 15 seconds without a
                    // change the stream sends a comment line, which the browser ignores; a failed
                    // write then ends the stream of a page that has gone.
                    changed_.wait_for(guard, std::chrono::seconds(15), [this, sent] {
                        return stopping_ || tuner_.Version() != *sent;
                    });
                }
                if (stopping_) return false;
                // The version is read before the state. A change that falls between the two is
                // then sent once more on the next pass; in the other order it could be missed.
                const uint64_t version = tuner_.Version();
                std::string message = ": keep-alive\n\n";
                if (version != *sent) {
                    *sent = version;
                    // dump() without indentation gives a single line, as one "data:" field needs;
                    // the blank line ends the event.
                    message = "data: " + tuner_.State().dump() + "\n\n";
                }
                return sink.write(message.data(), message.size());
            });
    }

    Tuner& tuner_;
    int port_;
    std::string token_;
    std::vector<std::string> hosts_;
    // Guards no data of its own; it only orders the check and the wait in Events against Wake.
    std::mutex wait_;
    std::condition_variable changed_;
    // Atomic because Events also reads it after letting go of wait_.
    std::atomic<bool> stopping_{false};
};

}  // namespace

// Gives 32 hex digits for 16 random bytes; the padding keeps a byte such as 0x0a at two digits. A
// short read sets the stream's fail state and throws, so no token is made from the zeros left in
// the buffer.
std::string NewToken() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[16] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (!random) throw RunError("cannot read /dev/urandom for the page's token");
    std::string token;
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    return token;
}

// Blocks until the server has stopped. `ready` is called once, on this thread, after the port is
// bound; if binding fails, RunError is thrown and `ready` is not called.
void Serve(Tuner& tuner, int port, const std::string& token,
           const std::function<void(const std::string&)>& ready) {
    Server server(tuner, port, token);
    server.Run(ready);
}

}  // namespace tool
