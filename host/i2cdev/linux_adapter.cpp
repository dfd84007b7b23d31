// SPDX-License-Identifier: MIT
#include "i2cdev/adapter.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <i2c/smbus.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
}

namespace i2cdev {

// The functionality bits of adapter.h are the kernel's.
static_assert(kFuncI2c == I2C_FUNC_I2C);
static_assert(kFuncSmbusReadI2cBlock == I2C_FUNC_SMBUS_READ_I2C_BLOCK);
static_assert(kFuncSmbusWriteI2cBlock == I2C_FUNC_SMBUS_WRITE_I2C_BLOCK);

// *error is set on both outcomes, 0 on success. The constructor is private, which rules out
// make_unique, so the object is created with new here.
std::unique_ptr<LinuxAdapter> LinuxAdapter::Open(const std::string& path, int* error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = -errno;
        return nullptr;
    }
    *error = 0;
    return std::unique_ptr<LinuxAdapter>(new LinuxAdapter(fd));
}

// The adapter is the only owner of the descriptor, which is why copying is deleted: a copy would
// close it twice.
LinuxAdapter::~LinuxAdapter() { ::close(fd_); }

int LinuxAdapter::Functionality(unsigned long* functions) {
    return ::ioctl(fd_, I2C_FUNCS, functions) < 0 ? -errno : 0;
}

int LinuxAdapter::SetAddress(uint8_t address, bool force) {
    const unsigned long request = force ? I2C_SLAVE_FORCE : I2C_SLAVE;
    // These requests take the address itself as the argument, not a pointer to it.
    return ::ioctl(fd_, request, static_cast<unsigned long>(address)) < 0 ? -errno : 0;
}

// The kernel structures point straight into each message's own buffer, so read bytes land in the
// caller's vectors without a copy. The vectors must already have the wanted size.
int LinuxAdapter::Transfer(std::vector<Message>& messages) {
    std::vector<i2c_msg> kernel(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        kernel[i].addr = messages[i].address;
        kernel[i].flags = messages[i].read ? I2C_M_RD : 0;
        kernel[i].len = static_cast<__u16>(messages[i].bytes.size());
        kernel[i].buf = messages[i].bytes.data();
    }
    i2c_rdwr_ioctl_data data{kernel.data(), static_cast<__u32>(kernel.size())};
    // On success the ioctl returns the number of messages; that is reduced to 0.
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
    // The count is passed on because it can be below data.size(); the vector itself is not
    // shortened here, so the caller has to use the count.
    return r < 0 ? -errno : r;
}

}  // namespace i2cdev
