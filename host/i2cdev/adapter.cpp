// SPDX-License-Identifier: MIT
#include "i2cdev/adapter.h"

#include <cerrno>
#include <cstring>

namespace i2cdev {

// Accepts a bare bus number or a complete device path and gives back the path. Both forms must
// pass the same digit test, one to six digits, so "3" and "/dev/i2c-3" both give "/dev/i2c-3",
// while "3a" and "/dev/i2c-" give an empty string.
std::string BusPath(const std::string& text) {
    auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 6 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (digits(text)) return "/dev/i2c-" + text;
    const std::string prefix = "/dev/i2c-";
    if (text.rfind(prefix, 0) == 0 && digits(text.substr(prefix.size()))) return text;
    return "";
}

// The sign is dropped first, so a -errno result and a plain errno give the same text; a number
// without a case gets the C library's message.
std::string ErrorText(int error) {
    const int e = error < 0 ? -error : error;
    switch (e) {
        case ENXIO:
            return "ENXIO (no device acknowledged its address)";
#ifdef EREMOTEIO
        case EREMOTEIO:
            return "EREMOTEIO (the device did not acknowledge)";
#endif
        case ETIMEDOUT:
            return "ETIMEDOUT (the bus timed out)";
        case EAGAIN:
            return "EAGAIN (arbitration lost)";
        case EOPNOTSUPP:
            return "EOPNOTSUPP (the adapter does not offer this transfer)";
        case EBUSY:
            return "EBUSY (a kernel driver holds the address)";
        case ENODEV:
            return "ENODEV (no device)";
        case EIO:
            return "EIO (input/output error)";
        default:
            return std::string(std::strerror(e));
    }
}

}  // namespace i2cdev
