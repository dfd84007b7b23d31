// The HTTP side of tr917 tune: one page and its API on 127.0.0.1, for the
// holder of a random token only. Every response carries a strict
// Content-Security-Policy; a request whose Host is not this loopback address
// and port, or a state-changing request whose Origin is not the page's own,
// is refused before it is looked at.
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

// Binds 127.0.0.1:`port` and serves until `stop` is set (checked often) or
// the process is interrupted. `ready` is called once listening, with the
// address to open. Throws RunError when the port cannot be bound.
void Serve(Tuner& tuner, int port, const std::string& token,
           const std::function<void(const std::string& address)>& ready);

}  // namespace tool

#endif
