// SPDX-License-Identifier: MIT
// What the tool needs of the operating system, with a Linux side (os_linux)
// and a Windows side (os_windows, for tr917.exe); the rest of the tool is the
// same source on both. What Windows cannot do (a real bus) is refused here in
// one line, which the callers turn into a usage error.
#ifndef TR917_TOOL_OS_H
#define TR917_TOOL_OS_H

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i2cdev/adapter.h"

namespace tool::os {

// The folder that holds the running program; empty when it cannot be told.
std::string ExecutableFolder();

// A new, empty folder below `base` whose name begins with `stem`; empty, with
// *error, when none can be made.
std::string MakeTemporaryFolder(const std::filesystem::path& base, const std::string& stem,
                                std::string* error);

// The process's environment variable `name` set to `value`, or removed.
void SetVariable(const char* name, const std::string& value);
void UnsetVariable(const char* name);

// The program `name` on PATH, or empty.
std::string FindProgram(const std::string& name);

struct ProgramOutput {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};
// Runs `program` with `args` and waits for it; nothing, with *error, when it
// cannot be started.
std::optional<ProgramOutput> RunProgram(const std::string& program,
                                        const std::vector<std::string>& args, std::string* error);

// The version that the loaded image holding `address` carries, or empty.
std::string ModuleVersion(const void* address);

// Why --bus cannot be used on this system, or empty where it can.
std::string RealBusRefusal();
// The adapter of the I2C bus `device` ("/dev/i2c-1"); null with -errno in
// *error.
std::unique_ptr<i2cdev::Adapter> OpenBusAdapter(const std::string& device, int* error);

}  // namespace tool::os

#endif
