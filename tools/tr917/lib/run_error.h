// SPDX-License-Identifier: MIT
// The error that ends a run: what the run itself and the bus it opens throw.
#ifndef TR917_TOOL_RUN_ERROR_H
#define TR917_TOOL_RUN_ERROR_H

#include <stdexcept>

namespace tool {

// A run that could not go on (module or hive unusable): one line, exit 1.
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tool

#endif
