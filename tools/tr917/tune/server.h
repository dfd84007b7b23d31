// SPDX-License-Identifier: MIT
// The HTTP side of tr917 tune: one page and its API on 127.0.0.1, for the
// holder of a random token only, on one event loop (Boost.Asio and
// Boost.Beast): every connection is asynchronous and has its time-outs, so
// that idle, slow or half-sent connections cost no thread and delay no other
// request. The Tuner is called on a worker of its own, one call at a time;
// every open page follows every change over a WebSocket. Its pieces:
// listener.h, http_session.h, push_session.h, shared_state.h, admission.h
// and routes.h.
//
// The token comes in the address the tool prints; the page then sends it in
// an Authorization header (and in the first WebSocket message), never in a
// cookie, which a browser would send to every port of the host. Every
// response carries a strict Content-Security-Policy; a request whose Host is
// not this loopback address and port, or a state-changing request whose
// Origin is not the page's own, is refused before it is looked at.
#ifndef TR917_TOOL_TUNE_SERVER_H
#define TR917_TOOL_TUNE_SERVER_H

#include <cstdint>
#include <functional>
#include <string>

#include "tuner.h"

namespace tool {

inline constexpr int kDefaultTunePort = 9170;

// A token of 128 random bits, as 32 hex digits.
std::string NewToken();

// Binds 127.0.0.1:`port` and serves until the process is interrupted
// (SIGINT or SIGTERM). `ready` is called once listening, with the address to
// open. Throws RunError when the port cannot be bound.
void Serve(Tuner& tuner, int port, const std::string& token,
           const std::function<void(const std::string& address)>& ready);

// The checks of a change's body before it is parsed: the content type is
// application/json (parameters allowed), no byte-order mark, arrays and
// objects nested at most `kMaxDepth` deep. The refusal's field and text, or
// nothing when the body may be parsed.
inline constexpr int kMaxBodyDepth = 8;
std::optional<ChangeError> CheckBody(const std::string& contentType, const std::string& body);

// A checked body parsed into `parsed`, strictly: a key given twice in one
// object is refused, at any depth (a reader would keep one of the two, and
// which is not the sender's to choose), and so is a body that is not JSON,
// whose refusal says what the endpoint takes (`takes`, such as
// `{"index": N}`). The refusal, or nothing when `parsed` holds the body.
// `sent`, when given, gets the body's numbers that are no exact integer as
// they were sent.
std::optional<ChangeError> ParseBody(const std::string& body, std::string_view takes,
                                     nlohmann::json& parsed, SentNumbers* sent = nullptr);

}  // namespace tool

#endif
