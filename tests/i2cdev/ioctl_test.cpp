// SPDX-License-Identifier: MIT
// LinuxAdapter down to the ioctl calls: this program defines ioctl() itself,
// so that LinuxAdapter's own calls and those of i2c-tools' libi2c reach the
// fake below instead of the kernel. It checks what each request puts into
// the kernel's structures (struct i2c_msg, struct i2c_smbus_ioctl_data), how
// answers come back, and that a refusal becomes -errno.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>
#include <vector>

extern "C" {
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
}

#include "i2cdev/adapter.h"

namespace {

// What the fake kernel saw of the last request, and how it answers.
struct Kernel {
    int fd = -1;               // the adapter's descriptor; others go to the real ioctl
    int refuse = 0;            // errno to answer with, 0 to succeed
    unsigned long request = 0;
    unsigned long argument = 0;              // I2C_SLAVE's address
    std::vector<i2c_msg> messages;           // I2C_RDWR, copied
    std::vector<std::vector<uint8_t>> sent;  // the write messages' bytes
    i2c_smbus_ioctl_data smbus{};
    std::vector<uint8_t> block;              // I2C_SMBUS: block[0..] as handed over
    std::vector<uint8_t> answer;             // bytes a read receives
};
Kernel kernel;

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    const unsigned long argument = va_arg(args, unsigned long);
    va_end(args);
    if (fd != kernel.fd) return static_cast<int>(syscall(SYS_ioctl, fd, request, argument));
    kernel.request = request;
    kernel.argument = argument;
    if (request == I2C_RDWR) {
        auto* data = reinterpret_cast<i2c_rdwr_ioctl_data*>(argument);
        kernel.messages.assign(data->msgs, data->msgs + data->nmsgs);
        kernel.sent.clear();
        for (const i2c_msg& m : kernel.messages) {
            if (!(m.flags & I2C_M_RD)) kernel.sent.emplace_back(m.buf, m.buf + m.len);
        }
        if (kernel.refuse == 0) {
            for (i2c_msg& m : kernel.messages) {
                if (m.flags & I2C_M_RD) {
                    for (size_t i = 0; i < m.len && i < kernel.answer.size(); ++i) {
                        m.buf[i] = kernel.answer[i];
                    }
                }
            }
        }
    } else if (request == I2C_SMBUS) {
        auto* data = reinterpret_cast<i2c_smbus_ioctl_data*>(argument);
        kernel.smbus = *data;
        kernel.block.assign(data->data->block, data->data->block + data->data->block[0] + 1);
        if (kernel.refuse == 0 && data->read_write == I2C_SMBUS_READ) {
            const size_t n = std::min<size_t>(data->data->block[0], kernel.answer.size());
            data->data->block[0] = static_cast<uint8_t>(n);
            for (size_t i = 0; i < n; ++i) data->data->block[1 + i] = kernel.answer[i];
        }
    } else if (request == I2C_FUNCS && kernel.refuse == 0) {
        *reinterpret_cast<unsigned long*>(argument) = I2C_FUNC_I2C | I2C_FUNC_SMBUS_I2C_BLOCK;
    }
    if (kernel.refuse != 0) {
        errno = kernel.refuse;
        return -1;
    }
    return 0;
}

namespace {

using ::testing::ElementsAre;

class LinuxAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        int error = 0;
        adapter = i2cdev::LinuxAdapter::Open("/dev/null", &error);
        ASSERT_NE(adapter, nullptr) << error;
        kernel = Kernel{};
        kernel.fd = adapter->fd();
    }
    void TearDown() override { adapter.reset(); }
    std::unique_ptr<i2cdev::LinuxAdapter> adapter;
};

TEST_F(LinuxAdapterTest, TransferHandsTheMessagesToI2cRdwrAndFillsTheReads) {
    kernel.answer = {0xA5, 0x05};
    std::vector<i2cdev::Message> messages = {{0x4A, false, {0x00}}, {0x4A, true, {0, 0}}};
    EXPECT_EQ(adapter->Transfer(messages), 0);
    EXPECT_EQ(kernel.request, static_cast<unsigned long>(I2C_RDWR));
    ASSERT_EQ(kernel.messages.size(), 2u);
    EXPECT_EQ(kernel.messages[0].addr, 0x4A);
    EXPECT_EQ(kernel.messages[0].flags, 0);
    EXPECT_EQ(kernel.messages[0].len, 1);
    EXPECT_EQ(kernel.messages[1].addr, 0x4A);
    EXPECT_EQ(kernel.messages[1].flags, I2C_M_RD);
    EXPECT_EQ(kernel.messages[1].len, 2);
    EXPECT_THAT(kernel.sent, ElementsAre(std::vector<uint8_t>{0x00}));
    EXPECT_THAT(messages[1].bytes, ElementsAre(0xA5, 0x05));
}

TEST_F(LinuxAdapterTest, BlockWriteIsAnI2cBlockWriteFromTheRegister) {
    EXPECT_EQ(adapter->BlockWrite(0x40, {0x21, 0xF0, 0x7C, 0x1F}), 0);
    EXPECT_EQ(kernel.request, static_cast<unsigned long>(I2C_SMBUS));
    EXPECT_EQ(kernel.smbus.read_write, I2C_SMBUS_WRITE);
    EXPECT_EQ(kernel.smbus.command, 0x40);
    // libi2c sends I2C-block writes as I2C_SMBUS_I2C_BLOCK_BROKEN, which the
    // kernel carries as I2C_SMBUS_I2C_BLOCK_DATA.
    EXPECT_THAT(kernel.smbus.size, ::testing::AnyOf(I2C_SMBUS_I2C_BLOCK_DATA,
                                                    I2C_SMBUS_I2C_BLOCK_BROKEN));
    EXPECT_THAT(kernel.block, ElementsAre(4, 0x21, 0xF0, 0x7C, 0x1F));
}

TEST_F(LinuxAdapterTest, BlockReadReturnsTheBytesTheKernelGave) {
    kernel.answer = {0x18};  // a short read: one byte of two
    std::vector<uint8_t> data(2, 0);
    EXPECT_EQ(adapter->BlockRead(0x0C, data), 1);
    EXPECT_EQ(kernel.smbus.read_write, I2C_SMBUS_READ);
    EXPECT_EQ(kernel.smbus.command, 0x0C);
    EXPECT_EQ(kernel.block.front(), 2);  // the length asked for
    EXPECT_EQ(data[0], 0x18);
}

TEST_F(LinuxAdapterTest, FunctionalityIsI2cFuncs) {
    unsigned long bits = 0;
    EXPECT_EQ(adapter->Functionality(&bits), 0);
    EXPECT_EQ(kernel.request, static_cast<unsigned long>(I2C_FUNCS));
    EXPECT_EQ(bits, static_cast<unsigned long>(I2C_FUNC_I2C | I2C_FUNC_SMBUS_I2C_BLOCK));
}

TEST_F(LinuxAdapterTest, SetAddressUsesForceOnlyWhenAsked) {
    EXPECT_EQ(adapter->SetAddress(0x4A, false), 0);
    EXPECT_EQ(kernel.request, static_cast<unsigned long>(I2C_SLAVE));
    EXPECT_EQ(kernel.argument, 0x4Au);
    EXPECT_EQ(adapter->SetAddress(0x6A, true), 0);
    EXPECT_EQ(kernel.request, static_cast<unsigned long>(I2C_SLAVE_FORCE));
    EXPECT_EQ(kernel.argument, 0x6Au);
}

TEST_F(LinuxAdapterTest, EveryRefusalComesBackAsMinusErrno) {
    for (int error : {ENXIO, EREMOTEIO, ETIMEDOUT, EAGAIN, EOPNOTSUPP, EBUSY}) {
        kernel.refuse = error;
        std::vector<i2cdev::Message> messages = {{0x4A, false, {0x0C, 0x1B, 0x00}}};
        std::vector<uint8_t> data(2, 0);
        EXPECT_EQ(adapter->Transfer(messages), -error);
        EXPECT_EQ(adapter->BlockWrite(0x0C, {0x1B, 0x00}), -error);
        EXPECT_EQ(adapter->BlockRead(0x0C, data), -error);
        EXPECT_EQ(adapter->SetAddress(0x4A, false), -error);
    }
}

TEST(LinuxAdapterOpen, ReportsWhyTheBusCannotBeOpened) {
    int error = 0;
    EXPECT_EQ(i2cdev::LinuxAdapter::Open("/dev/i2c-no-such-bus", &error), nullptr);
    EXPECT_EQ(error, -ENOENT);
}

}  // namespace
