// SPDX-License-Identifier: MIT
// Who may ask tr917 tune's server what: the holder of its token, through
// its own loopback address, and for a change or a WebSocket from its own
// page only.
#ifndef TR917_TOOL_TUNE_ADMISSION_H
#define TR917_TOOL_TUNE_ADMISSION_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_common.h"

namespace tool::web {

class Admission {
public:
    Admission(int port, std::string token);

    // The address the tool prints: the page, with the token.
    std::string Address() const;

    // Every request's first checks: each header that decides who asks or
    // how the body is read given once, the Host (DNS rebinding), the token
    // where one is needed, then the Origin of a change or a WebSocket. A
    // refusal, or nothing when the request may go on.
    std::optional<Response> Check(const Request& req, bool needsToken) const;

    // The token as ?token= or Authorization: Bearer.
    bool HasToken(const Request& req) const;
    bool IsToken(std::string_view token) const;

private:
    int port_;
    std::string token_;
    std::vector<std::string> hosts_;
};

}  // namespace tool::web

#endif
