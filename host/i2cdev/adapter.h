// SPDX-License-Identifier: MIT
// The kernel side of a real bus: one opened /dev/i2c-N and the few requests
// the TR917 backend makes of it. Adapter is the seam that the transfer
// mapping's tests replace with a fake; LinuxAdapter is the real one, built
// on the kernel's i2c-dev ioctls and i2c-tools' libi2c.
//
// Every request returns 0 (or a byte count) on success and -errno when the
// kernel refused it, as libi2c's calls do.
#ifndef TR917_I2CDEV_ADAPTER_H
#define TR917_I2CDEV_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace i2cdev {

// One message of a plain I2C transfer (struct i2c_msg, without the kernel's
// layout): `address` is the 7-bit address, `read` the direction; `bytes`
// carries what is written, or receives what is read (its size is the length
// asked for).
struct Message {
    uint8_t address = 0;
    bool read = false;
    std::vector<uint8_t> bytes;

    friend bool operator==(const Message&, const Message&) = default;
};

// The functionality bits that I2C_FUNCS reports and the backend looks at,
// numbered as the kernel's <linux/i2c.h> numbers them.
inline constexpr unsigned long kFuncI2c = 0x00000001;
inline constexpr unsigned long kFuncSmbusReadI2cBlock = 0x04000000;
inline constexpr unsigned long kFuncSmbusWriteI2cBlock = 0x08000000;

class Adapter {
public:
    virtual ~Adapter() = default;
    // I2C_FUNCS: the adapter's functionality bits (I2C_FUNC_*).
    virtual int Functionality(unsigned long* functions) = 0;
    // I2C_SLAVE, or I2C_SLAVE_FORCE with `force`: the 7-bit address that
    // SMBus requests go to. -EBUSY when a kernel driver holds the address.
    virtual int SetAddress(uint8_t address, bool force) = 0;
    // I2C_RDWR: the messages as one transfer, each after a repeated START;
    // read messages are filled in.
    virtual int Transfer(std::vector<Message>& messages) = 0;
    // I2C_SMBUS I2C-block write of `data` (1..32 bytes) from register `reg`.
    virtual int BlockWrite(uint8_t reg, const std::vector<uint8_t>& data) = 0;
    // I2C_SMBUS I2C-block read of data.size() bytes (1..32) from `reg`;
    // returns the number of bytes read.
    virtual int BlockRead(uint8_t reg, std::vector<uint8_t>& data) = 0;
};

// /dev/i2c-N opened read-write. Open returns null with -errno in *error
// (-ENOENT no such bus, -EACCES permission denied).
class LinuxAdapter final : public Adapter {
public:
    static std::unique_ptr<LinuxAdapter> Open(const std::string& path, int* error);
    ~LinuxAdapter() override;
    LinuxAdapter(const LinuxAdapter&) = delete;
    LinuxAdapter& operator=(const LinuxAdapter&) = delete;

    int Functionality(unsigned long* functions) override;
    int SetAddress(uint8_t address, bool force) override;
    int Transfer(std::vector<Message>& messages) override;
    int BlockWrite(uint8_t reg, const std::vector<uint8_t>& data) override;
    int BlockRead(uint8_t reg, std::vector<uint8_t>& data) override;

    int fd() const { return fd_; }

private:
    explicit LinuxAdapter(int fd) : fd_(fd) {}
    int fd_;
};

// "/dev/i2c-3" for "3" or "/dev/i2c-3"; empty for anything else.
std::string BusPath(const std::string& text);

// The errno's name and meaning on an I2C bus: "ENXIO (no acknowledge)".
std::string ErrorText(int error);

}  // namespace i2cdev

#endif
