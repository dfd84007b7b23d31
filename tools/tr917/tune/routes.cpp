// SPDX-License-Identifier: MIT
#include "routes.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "http_session.h"
#include "page.h"
#include "server.h"

namespace tool::web {
namespace {

// A request and the session to answer it on.
struct Exchange {
    std::shared_ptr<HttpSession> session;
    Request req;

    void Answer(Response res) const { session->Write(std::move(res)); }
    void Ok(std::string body, std::string_view type) const {
        Answer(Reply(req, http::status::ok, std::move(body), type));
    }
    void Refuse(http::status status, const std::string& field, const std::string& error) const {
        Answer(Refusal(req, status, field, error));
    }
};

using Handler = void (*)(SharedState& state, Exchange x);

struct Route {
    http::verb method;
    std::string_view path;
    // Served without the token: the same for everyone, nothing of the
    // device in it.
    bool open;
    Handler handle;
};

void Icon(SharedState&, Exchange x) {
    // The page has no icon; an empty answer keeps the browser from
    // reporting a missing one.
    x.Answer(Reply(x.req, http::status::no_content, {}, "image/x-icon"));
}

void State(SharedState& state, Exchange x) {
    Tuner& tuner = state.tuner();
    state.OnDevice([&tuner] { return tuner.State(); },
                   [x = std::move(x)](std::string s) { x.Ok(std::move(s), "application/json"); });
}

void History(SharedState& state, Exchange x) {
    auto number = [&x](const char* name, size_t fallback) -> std::optional<size_t> {
        const std::optional<std::string> text = QueryParam(x.req.target(), name);
        return text ? Decimal(*text) : fallback;
    };
    const std::optional<size_t> before = number("before", SIZE_MAX);
    const std::optional<size_t> count = number("count", 50);
    if (!before || !count || *count == 0 || *count > Tuner::kHistoryPage) {
        return x.Refuse(http::status::bad_request, "history",
                        fmt::format("give before=N (an entry's index) and count=M (1..{}), both "
                                    "decimal",
                                    Tuner::kHistoryPage));
    }
    Tuner& tuner = state.tuner();
    state.OnDevice([&tuner, b = *before, c = *count] { return tuner.History(b, c).dump(); },
                   [x = std::move(x)](std::string page) { x.Ok(std::move(page), "application/json"); });
}

// An entry's commands, or the session's (the newest entry's), built when
// asked for: no push or history page carries them.
void Commands(SharedState& state, Exchange x) {
    const std::optional<std::string> text = QueryParam(x.req.target(), "entry");
    const std::optional<size_t> entry = text ? Decimal(*text) : std::nullopt;
    if (text && !entry) {
        return x.Refuse(http::status::bad_request, "entry",
                        "give entry=N, an entry's index in decimal, or no entry for the session's "
                        "command");
    }
    Tuner& tuner = state.tuner();
    state.OnDevice([&tuner, entry] { return tuner.Commands(entry); },
                   [x = std::move(x), entry](std::optional<nlohmann::ordered_json> commands) {
                       if (!commands) {
                           return x.Refuse(http::status::not_found, "entry",
                                           fmt::format("the history has no entry {}", *entry));
                       }
                       x.Ok(commands->dump(), "application/json");
                   });
}

void Picture(SharedState& state, Exchange x) {
    Tuner& tuner = state.tuner();
    state.OnDevice([&tuner] { return tuner.PictureSvg(); }, [x = std::move(x)](std::string svg) {
        if (svg.empty()) {
            return x.Refuse(http::status::not_found, "picture",
                            "the module has reported no display timing yet");
        }
        x.Ok(std::move(svg), "image/svg+xml");
    });
}

// Only the snapshot is taken on the device worker; the drawing is done on
// the loop, a piece at a time, while changes go on.
void Waveform(SharedState& state, Exchange x) {
    Tuner& tuner = state.tuner();
    state.OnDevice([&tuner] { return tuner.Wire(); },
                   [&tuner, x = std::move(x)](BusEventLog::Snapshot events) {
                       x.session->StreamVcd(x.req, std::move(events), tuner.speed());
                   });
}

// settings.reg or settings.inf, by the path's extension.
void SettingsFile(SharedState& state, Exchange x) {
    const std::string_view path = PathOf(x.req.target());
    const std::string extension(path.substr(path.rfind('.') + 1));
    const SettingsFormat format = *SettingsFormatNamed(extension);
    Tuner& tuner = state.tuner();
    state.OnDevice([&tuner, format] { return tuner.SettingsFile(format); },
                   [x = std::move(x), extension](std::string file) {
                       Response res = Reply(x.req, http::status::ok, std::move(file),
                                            "text/plain; charset=us-ascii");
                       res.set(http::field::content_disposition,
                               "attachment; filename=\"tr917-settings." + extension + "\"");
                       x.Answer(std::move(res));
                   });
}

// A change of the device: its body checked and parsed (`takes` says what it
// takes), the Tuner's `action` on the device worker, and its message sent to
// every page and as the answer.
void Apply(SharedState& state, Exchange x,
           std::optional<ChangeError> (Tuner::*action)(const nlohmann::json&, const SentNumbers&),
           std::string_view takes) {
    nlohmann::json body;
    SentNumbers sent;
    std::optional<ChangeError> bad = CheckBody(std::string(x.req[http::field::content_type]), x.req.body());
    if (!bad) bad = ParseBody(x.req.body(), takes, body, &sent);
    if (bad) return x.Answer(Refusal(x.req, http::status::bad_request, *bad));
    struct Outcome {
        std::optional<ChangeError> error;
        std::shared_ptr<const std::string> delta;
    };
    Tuner& tuner = state.tuner();
    state.OnDevice(
        [&tuner, action, body = std::move(body), sent = std::move(sent)] {
            Outcome outcome{(tuner.*action)(body, sent), nullptr};
            if (!outcome.error) outcome.delta = std::make_shared<const std::string>(tuner.Delta());
            return outcome;
        },
        [&state, x = std::move(x)](Outcome outcome) {
            if (outcome.error) return x.Answer(Refusal(x.req, http::status::bad_request, *outcome.error));
            state.Broadcast(outcome.delta);
            x.Ok(*outcome.delta, "application/json");
        });
}

void Change(SharedState& state, Exchange x) {
    Apply(state, std::move(x), &Tuner::Change, R"({"field": F, "value": V})");
}

void Revert(SharedState& state, Exchange x) {
    Apply(state, std::move(x), &Tuner::Revert, R"({"index": N}, the index of the entry to go back to)");
}

void Defaults(SharedState& state, Exchange x) {
    Apply(state, std::move(x), &Tuner::Defaults, "{}, an empty object");
}

constexpr http::verb kGet = http::verb::get;
constexpr http::verb kPost = http::verb::post;
constexpr std::array kRoutes = {
    Route{kGet, "/favicon.ico", true, Icon},
    Route{kGet, "/api/state", false, State},
    Route{kGet, "/api/history", false, History},
    Route{kGet, "/api/commands", false, Commands},
    Route{kGet, "/api/picture.svg", false, Picture},
    Route{kGet, "/api/session.vcd", false, Waveform},
    Route{kGet, "/api/settings.reg", false, SettingsFile},
    Route{kGet, "/api/settings.inf", false, SettingsFile},
    Route{kPost, "/api/change", false, Change},
    Route{kPost, "/api/revert", false, Revert},
    Route{kPost, "/api/defaults", false, Defaults},
};

}  // namespace

void Dispatch(SharedState& state, const std::shared_ptr<HttpSession>& session, Request req) {
    const std::string path(PathOf(req.target()));
    const auto page = std::find_if(kPage.begin(), kPage.end(),
                                   [&path](const PageFile& f) { return f.path == path; });
    const auto route = std::find_if(kRoutes.begin(), kRoutes.end(),
                                    [&path](const Route& r) { return r.path == path; });
    // The page's files and icon are the same for everyone and hold nothing of
    // the device: the browser fetches them without the token, so that a
    // reload finds the page, which takes the token from its tab.
    const bool open = page != kPage.end() || (route != kRoutes.end() && route->open);
    if (std::optional<Response> refused = state.admission().Check(req, !open)) {
        return session->Write(std::move(*refused));
    }
    Exchange x{session, std::move(req)};
    const http::verb method = x.req.method();
    if (page != kPage.end() && method == kGet) return x.Ok(std::string(page->text), page->type);
    if (route != kRoutes.end() && method == route->method) return route->handle(state, std::move(x));
    x.Refuse(http::status::not_found, "path",
             fmt::format("no {} {} here", std::string(x.req.method_string()), path));
}

}  // namespace tool::web
