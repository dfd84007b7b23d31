// SPDX-License-Identifier: MIT
#include "http_common.h"

#include <algorithm>
#include <cctype>

namespace tool::web {
namespace {

// Nothing but the page's own script, style, pictures and API.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

// Without a '?' find gives npos, and substr then returns the whole target.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// The first pair with the name wins, and its value is returned as sent, with no percent-decoding.
std::optional<std::string> QueryParam(std::string_view target, std::string_view name) {
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        // A pair without '=' is all name: "?token" and "?token=" both give an empty string, while
        // an absent name gives nothing.
        if (pair.substr(0, eq) == name) {
            return std::string(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        }
        // Must come before the next step: npos + 1 wraps to 0, which would remove nothing and loop
        // for ever.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<size_t> Decimal(std::string_view text) {
    // Eighteen digits stay below the limit of stoull, so it cannot throw; leading zeros count
    // towards them.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return std::stoull(std::string(text));
}

void SetCommonHeaders(http::fields& h) {
    h.set("Content-Security-Policy", kPolicy);
    h.set("X-Content-Type-Options", "nosniff");
    // The page's address carries the token in its query, and this keeps it out of Referer headers.
    h.set("Referrer-Policy", "no-referrer");
    h.set("Cache-Control", "no-store");
    h.set("Cross-Origin-Resource-Policy", "same-origin");
}

Response Reply(const Request& req, http::status status, std::string body, std::string_view type) {
    Response res{status, req.version()};
    SetCommonHeaders(res.base());
    res.set(http::field::content_type, type);
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    // Derives Content-Length from the body, so it has to follow the assignment above.
    res.prepare_payload();
    return res;
}

Response Json(const Request& req, const nlohmann::ordered_json& body, http::status status) {
    return Reply(req, status, body.dump(), "application/json");
}

Response Refusal(const Request& req, http::status status, const ChangeError& e) {
    nlohmann::ordered_json body = {{"error", e.error}, {"field", e.field}};
    // "valid" appears only when the error has something to list.
    if (!e.valid.is_null()) body["valid"] = e.valid;
    return Json(req, body, status);
}

Response Refusal(const Request& req, http::status status, const std::string& field,
                 const std::string& error) {
    // The nullptr makes `valid` null, so the reply leaves it out.
    return Refusal(req, status, ChangeError{field, error, nullptr});
}

}  // namespace tool::web
