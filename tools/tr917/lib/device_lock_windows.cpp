// SPDX-License-Identifier: MIT
// DeviceLock on Windows: tr917.exe drives no real bus (os.h refuses --bus
// before any lock is asked for), so there is no chip to lock; a Take that
// comes here all the same fails with the reason.
#include <fmt/format.h>

#include "device_lock.h"

namespace tool {

std::unique_ptr<DeviceLock> DeviceLock::Take(
    const std::string& bus, std::vector<uint8_t>,
    const std::function<void(uint8_t, const std::string&)>&, std::string* error) {
    *error = fmt::format("{}: tr917.exe drives no real bus, so it locks no device on one", bus);
    return nullptr;
}

DeviceLock::~DeviceLock() = default;

}  // namespace tool
