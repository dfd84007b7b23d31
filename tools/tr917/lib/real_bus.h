// SPDX-License-Identifier: MIT
// The tool on a real bus: --bus /dev/i2c-N (or N), with the conventions of
// i2c-tools: a run that writes asks for confirmation unless -y is given, an
// address that a kernel driver holds is refused unless --force, and the
// adapter's functionality is checked before anything is sent.
#ifndef TR917_TOOL_REAL_BUS_H
#define TR917_TOOL_REAL_BUS_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "i2cdev/adapter.h"
#include "i2cdev/bus.h"
#include "device_lock.h"
#include "interface/device.h"

namespace tool {

struct BusOptions {
    std::optional<std::string> bus;
    bool yes = false;
    bool force = false;
};

// --bus, -y/--yes, --force.
void AddBusOptions(CLI::App& app, BusOptions& options);

// The module's two encoder addresses (write form) and their 7-bit forms.
inline constexpr uint8_t kCandidates[] = {tr917::kAddressPal, tr917::kAddressNtsc};

struct RealBus {
    std::string device;  // "/dev/i2c-0"
    std::unique_ptr<i2cdev::Adapter> adapter;
    i2cdev::Path path = i2cdev::Path::kPlainI2c;
    std::unique_ptr<i2cdev::Bus> bus;

    // "/dev/i2c-0 (SMBus I2C-block transfers)"
    std::string Text() const;
};

// Opens the bus (where the system has one, os.h: else a UsageError), chooses the path by the adapter's functionality, refuses a
// held candidate address unless forced, and, when `writes` and not -y, asks
// on the terminal. Throws UsageError (no such bus) or RunError (permission
// denied, missing functionality, a held address, not confirmed).
std::unique_ptr<RealBus> OpenRealBus(const BusOptions& options, const std::string& command,
                                     bool writes);

// The device lock of `addresses` on the bus, for one pass; while another
// process holds it, says so on standard error as `command` and waits.
// Throws RunError when the lock file cannot be made.
std::unique_ptr<DeviceLock> LockDevice(const RealBus& bus, const std::vector<uint8_t>& addresses,
                                       const std::string& command);

// Reads `count` registers from `reg` on, straight from the kernel (no module
// involved): block reads of at most 32 bytes. False with *error (the
// kernel's answer) when a read is refused.
bool ReadRegisters(RealBus& bus, uint8_t address7, uint8_t reg, size_t count,
                   std::vector<uint8_t>* values, int* error);

}  // namespace tool

#endif
