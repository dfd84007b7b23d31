// SPDX-License-Identifier: MIT
// tr917 tune's routes: the page's files, and a table of the API's method,
// path and handler, each handler a short function that answers on the
// session its request came from.
#ifndef TR917_TOOL_TUNE_ROUTES_H
#define TR917_TOOL_TUNE_ROUTES_H

#include <memory>

#include "http_common.h"
#include "shared_state.h"

namespace tool::web {

class HttpSession;

// Admits `req` (the page's files and icon without the token, everything
// else with it) and answers it through its route, or with 404.
void Dispatch(SharedState& state, const std::shared_ptr<HttpSession>& session, Request req);

}  // namespace tool::web

#endif
