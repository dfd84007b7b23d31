// SPDX-License-Identifier: MIT
#include "admission.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tool::web {
namespace {

// ORs the XOR of each byte pair into diff and looks at the result only after the loop, so with
// equal lengths the time taken does not tell where the first mismatch lies. The length test comes
// first because b[i] is read for every index of a.
bool SameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

Admission::Admission(int port, std::string token)
    : port_(port),
      token_(std::move(token)),
      hosts_{fmt::format("127.0.0.1:{}", port), fmt::format("localhost:{}", port)} {}

// The token goes into the query as it is and QueryParam decodes nothing, so it may hold only
// characters that a URL carries unchanged, and no '&'.
std::string Admission::Address() const {
    return fmt::format("http://127.0.0.1:{}/?token={}", port_, token_);
}

// The first failed test gives the answer. The count of headers has to come first, since the later
// lookups by field read a single value and would pass over a second one.
std::optional<Response> Admission::Check(const Request& req, bool needsToken) const {
    // A header that decides who may ask, or how the body is read, once:
    // of two, a proxy or a browser may take the one this server did not.
    for (const http::field field : {http::field::host, http::field::origin,
                                    http::field::content_length, http::field::content_type,
                                    http::field::authorization, http::field::proxy_authorization}) {
        if (req.count(field) > 1) {
            const std::string name(http::to_string(field));
            return Refusal(req, http::status::bad_request, name,
                           fmt::format("the request has {} {} headers; send one", req.count(field),
                                       name));
        }
    }
    // Content-Length: 5, 5 is two lengths in one header.
    const std::string_view length = req[http::field::content_length];
    // all_of holds for an empty text, so a request without the header goes on; "+5" fails at its
    // sign.
    if (!std::all_of(length.begin(), length.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return Refusal(req, http::status::bad_request, "Content-Length",
                       fmt::format("Content-Length '{}' is refused; give one decimal length",
                                   length));
    }
    // A missing Host reads as empty and matches neither entry. Entries include the port, so
    // "localhost" alone is refused too.
    const std::string host(req[http::field::host]);
    if (std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end()) {
        return Refusal(req, http::status::forbidden, "Host",
                       fmt::format("Host '{}' is refused; this server answers to {} only", host,
                                   fmt::join(hosts_, " or ")));
    }
    if (needsToken && !HasToken(req)) {
        return Refusal(req, http::status::forbidden, "token",
                       "no valid token; open the address that tr917 tune printed, with its "
                       "token, or send it as ?token= or Authorization: Bearer");
    }
    // Any method but GET and HEAD counts as a change. A WebSocket handshake is a GET, hence its
    // own test below.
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

bool Admission::HasToken(const Request& req) const {
    const std::optional<std::string> param = QueryParam(req.target(), "token");
    // A wrong ?token= does not end the search; the Authorization header may still hold the right
    // one.
    if (param && SameToken(*param, token_)) return true;
    const std::string_view auth = req[http::field::authorization];
    constexpr std::string_view kBearer = "Bearer ";
    // A short header makes the first substr shorter, not an error, and the second runs only once
    // the prefix has matched, so its start is in range.
    return auth.substr(0, kBearer.size()) == kBearer &&
           SameToken(auth.substr(kBearer.size()), token_);
}

bool Admission::IsToken(std::string_view token) const { return SameToken(token, token_); }

}  // namespace tool::web
