// SPDX-License-Identifier: MIT
#include "i2cdev/adapter.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <i2c/smbus.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
}

namespace i2cdev {

std::unique_ptr<LinuxAdapter> LinuxAdapter::Open(const std::string& path, int* error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = -errno;
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<LinuxAdapter>(new LinuxAdapter(fd));
}

LinuxAdapter::~LinuxAdapter() { ::close(fd_); }

int LinuxAdapter::Functionality(unsigned long* functions) {
    return ::ioctl(fd_, I2C_FUNCS, functions) < 0 ? -errno : 0;
}

int LinuxAdapter::SetAddress(uint8_t address, bool force) {
    const unsigned long request = force ? I2C_SLAVE_FORCE : I2C_SLAVE;
    return ::ioctl(fd_, request, static_cast<unsigned long>(address)) < 0 ? -errno : 0;
}

int LinuxAdapter::Transfer(std::vector<Message>& messages) {
    std::vector<i2c_msg> kernel(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        kernel[i].addr = messages[i].address;
        kernel[i].flags = messages[i].read ? I2C_M_RD : 0;
        kernel[i].len = static_cast<__u16>(messages[i].bytes.size());
        kernel[i].buf = messages[i].bytes.data();
    }
    i2c_rdwr_ioctl_data data{kernel.data(), static_cast<__u32>(kernel.size())};
    return ::ioctl(fd_, I2C_RDWR, &data) < 0 ? -errno : 0;
}

int LinuxAdapter::BlockWrite(uint8_t reg, const std::vector<uint8_t>& data) {
    const __s32 r = i2c_smbus_write_i2c_block_data(fd_, reg, static_cast<__u8>(data.size()),
                                                   data.data());
    return r < 0 ? -errno : 0;
}

int LinuxAdapter::BlockRead(uint8_t reg, std::vector<uint8_t>& data) {
    const __s32 r = i2c_smbus_read_i2c_block_data(fd_, reg, static_cast<__u8>(data.size()),
                                                  data.data());
    return r < 0 ? -errno : r;
}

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

std::string ErrorText(int error) {
    const int e = error < 0 ? -error : error;
    switch (e) {
        case ENXIO:
            return "ENXIO (no device acknowledged its address)";
        case EREMOTEIO:
            return "EREMOTEIO (the device did not acknowledge)";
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
