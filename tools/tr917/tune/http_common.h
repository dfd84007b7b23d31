// SPDX-License-Identifier: MIT
// What every piece of tr917 tune's server shares: Beast's names, the
// limits of a connection, and the answers every response is made of (the
// common headers, a JSON refusal that names its field).
#ifndef TR917_TOOL_TUNE_HTTP_COMMON_H
#define TR917_TOOL_TUNE_HTTP_COMMON_H

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "tuner.h"

namespace tool::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// A request's header and body must arrive within this, and so must the next
// request on a kept-alive connection; a response must be taken within it.
inline constexpr auto kReadTimeout = std::chrono::seconds(10);
inline constexpr auto kWriteTimeout = std::chrono::seconds(30);
inline constexpr size_t kHeaderLimit = 8 * 1024;
inline constexpr size_t kBodyLimit = 64 * 1024;

// The path of a request target and one parameter of its query.
std::string_view PathOf(std::string_view target);
std::optional<std::string> QueryParam(std::string_view target, std::string_view name);
// A query parameter's decimal number; nullopt for anything else.
std::optional<size_t> Decimal(std::string_view text);

// The headers of every response: its Content-Security-Policy and the rest.
void SetCommonHeaders(http::fields& h);

Response Reply(const Request& req, http::status status, std::string body, std::string_view type);
Response Json(const Request& req, const nlohmann::ordered_json& body,
              http::status status = http::status::ok);
// {"error": ..., "field": ..., "valid": ...}
Response Refusal(const Request& req, http::status status, const ChangeError& e);
Response Refusal(const Request& req, http::status status, const std::string& field,
                 const std::string& error);

}  // namespace tool::web

#endif
