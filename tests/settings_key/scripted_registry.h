// SPDX-License-Identifier: MIT
// A kernel registry that answers from a script and writes down every call:
// the five services the stored settings use, with the statuses a test sets
// per key path, and no hive behind them.
#ifndef TR917_TESTS_SETTINGS_KEY_SCRIPTED_REGISTRY_H
#define TR917_TESTS_SETTINGS_KEY_SCRIPTED_REGISTRY_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel/registry.h"

namespace scripted {

// One call, as the test compares it: "create \Registry\...\TR917",
// "query Color", "set Color 40", "close \Registry\...\TR917".
struct Call {
    std::string text;
    tr917::ACCESS_MASK access = 0;   // of a create
    tr917::ULONG attributes = 0;     // of a create: OBJECT_ATTRIBUTES.Attributes
    tr917::ULONG options = 0;        // of a create
    bool operator==(const Call&) const = default;
};

// Every service first checks its arguments as the kernel reads them
// (platform/kernel_inputs.h); a refused call is written down as "refused
// create" (query, set) and answers the kernel's status.
//
// Starts a script: each create of a path answers the next of the statuses
// given for it, and STATUS_SUCCESS when they are used up; every query finds
// a REG_DWORD of the value set for its name (or answers
// STATUS_OBJECT_NAME_NOT_FOUND); every set and close succeeds.
void Reset();
void ScriptCreates(const std::string& path, std::vector<tr917::NTSTATUS> statuses);
void SetValue(const std::string& name, uint32_t value);
const std::vector<Call>& Calls();
std::vector<std::string> CallTexts();
// Handles given out and not closed.
size_t OpenHandles();

}  // namespace scripted

#endif
