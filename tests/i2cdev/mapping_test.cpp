// SPDX-License-Identifier: MIT
// The module's own ReadRegister and WriteRegister on the real-bus backend,
// with a fake adapter in place of the kernel: which kernel requests each
// access becomes on either path, and how a refused request fails the access.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <map>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "i2cdev/bus.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using i2cdev::Path;

// A chip of 256 byte registers behind a kernel that logs every request as a
// short text and refuses the request numbered in `refuse` with its errno.
class FakeAdapter : public i2cdev::Adapter {
public:
    // Tests seed this to give a read known content, or inspect it after a write.
    std::array<uint8_t, 256> registers{};
    // Refused requests are logged too, because Answer appends the text before it looks for a
    // refusal.
    std::vector<std::string> log;
    std::map<size_t, int> refuse;  // request index (0-based) -> errno
    size_t shortRead = 0;          // a block read returns at most this many bytes (0: all)

    // Reports an empty function mask. The tests on this adapter name their Path themselves, and
    // this call is not logged, so it takes up no index in `refuse`.
    int Functionality(unsigned long* functions) override {
        *functions = 0;
        return 0;
    }
    // The address arrives in 7-bit form, without the direction bit: a device at write-form address
    // 0x94 is logged as "slave 4a", since 0x94 >> 1 is 0x4a.
    int SetAddress(uint8_t address, bool force) override {
        return Answer(fmt::format("{} {:02x}", force ? "force" : "slave", address));
    }
    // Logs all messages of the transfer as one request, then plays them on the registers. A write
    // shows its bytes and a read only its length: "rdwr w4a:10 r4a:2" writes register number 0x10
    // and then reads two bytes.
    int Transfer(std::vector<i2cdev::Message>& messages) override {
        std::string text = "rdwr";
        for (const auto& m : messages) {
            text += m.read ? fmt::format(" r{:02x}:{}", m.address, m.bytes.size())
                           : fmt::format(" w{:02x}:{}", m.address, Hex(m.bytes));
        }
        // A refusal returns before the second loop, so it changes neither the registers nor the
        // buffers of the read messages.
        if (const int r = Answer(text); r < 0) return r;
        // The pointer is shared by the messages of one transfer, which lets a read continue at the
        // register named by the write before it. It does not outlive the call, so a transfer that
        // began with a read would start at register 0. Being 8 bits wide, it wraps from 0xFF to
        // 0x00 and stays inside the array.
        uint8_t pointer = 0;
        for (auto& m : messages) {
            for (size_t i = 0; i < m.bytes.size(); ++i) {
                if (m.read) {
                    m.bytes[i] = registers[pointer++];
                } else if (i == 0) {
                    // The first byte of a write message selects the register; only the bytes after
                    // it are stored.
                    pointer = m.bytes[0];
                } else {
                    registers[pointer++] = m.bytes[i];
                }
            }
        }
        return 0;
    }
    // The register number travels apart from the data here, so data[0] is already content. The
    // mask wraps the index, because reg + i is wider than 8 bits.
    int BlockWrite(uint8_t reg, const std::vector<uint8_t>& data) override {
        if (const int r = Answer(fmt::format("bw {:02x}:{}", reg, Hex(data))); r < 0) return r;
        for (size_t i = 0; i < data.size(); ++i) registers[(reg + i) & 0xFF] = data[i];
        return 0;
    }
    // The size of `data` is the length asked for, and the return value is the number of bytes
    // delivered, or a negative errno. Callers must go by that count: bytes of `data` beyond it
    // keep their old content.
    int BlockRead(uint8_t reg, std::vector<uint8_t>& data) override {
        if (const int r = Answer(fmt::format("br {:02x}:{}", reg, data.size())); r < 0) return r;
        // With shortRead at 1, a request for two bytes yields one. A limit equal to or above the
        // request has no effect.
        const size_t n = shortRead != 0 && shortRead < data.size() ? shortRead : data.size();
        for (size_t i = 0; i < n; ++i) data[i] = registers[(reg + i) & 0xFF];
        return static_cast<int>(n);
    }

private:
    // The separator goes in front of a byte only once there is text, so {0x1b, 0x00} becomes "1b
    // 00" and an empty vector gives an empty string.
    static std::string Hex(const std::vector<uint8_t>& bytes) {
        std::string text;
        for (uint8_t b : bytes) text += fmt::format("{}{:02x}", text.empty() ? "" : " ", b);
        return text;
    }
    // The entry is appended first, so its index is log.size() - 1, the number that `refuse` is
    // keyed by. Requests of different kinds share this one count. The errno is returned negated,
    // and 0 means accepted.
    int Answer(std::string text) {
        log.push_back(std::move(text));
        auto it = refuse.find(log.size() - 1);
        return it == refuse.end() ? 0 : -it->second;
    }
};

// A DeviceRecord on the backend, and the module's register access on it.
struct Fixture {
    // Must stay declared before `bus`: members are built in declaration order and destroyed in
    // reverse, and the bus is constructed on this adapter.
    FakeAdapter kernel;
    i2cdev::Bus bus;
    DeviceRecord record{};

    // The handle ties the record to this one bus, since the two callbacks are free of any object.
    // `address` is the 8-bit write form that the module works with, whereas the kernel log shows
    // it shifted right by one.
    Fixture(Path path, uint8_t address) : bus(kernel, path, false) {
        record.BusHandle = bus.busHandle();
        record.BusLock = i2cdev::BusLock;
        record.BusTransfer = i2cdev::BusTransfer;
        record.State.EncoderAddress = address;
    }
    bool Write(uint8_t reg, uint32_t value, uint32_t width) {
        return tr917::WriteRegister(&record, reg, value, width);
    }
    bool Read(uint8_t reg, uint32_t* value, uint32_t width) {
        return tr917::ReadRegister(&record, reg, value, width);
    }
};

// `address` is in 8-bit write form, but the addresses inside `requests` are in 7-bit form: 0xD4
// appears as 6a and 0x94 as 4a.
struct WriteCase {
    const char* name;
    Path path;
    uint8_t address;
    uint8_t reg;
    uint32_t value;
    uint32_t width;
    std::vector<std::string> requests;
};

class WriteMapping : public ::testing::TestWithParam<WriteCase> {};

// The module sends a write byte by byte, yet the kernel must see a single data request holding
// them all. On the SMBus path a fresh bus makes one more request before it, to set the slave
// address.
TEST_P(WriteMapping, IsOneTransferMadeByTheLastByte) {
    const WriteCase& c = GetParam();
    Fixture f(c.path, c.address);
    ASSERT_TRUE(f.Write(c.reg, c.value, c.width));
    EXPECT_THAT(f.kernel.log, ElementsAreArray(c.requests));
    // Values are stored low byte first: 0x1F7CF021 at 0x40 puts 0x21 in 0x40, 0xF0 in 0x41, 0x7C
    // in 0x42 and 0x1F in 0x43.
    for (uint32_t i = 0; i < c.width; ++i) {
        EXPECT_EQ(f.kernel.registers[c.reg + i], (c.value >> (8 * i)) & 0xFF) << i;
    }
    ASSERT_EQ(f.bus.Accesses().size(), 1u);
    // The recorded value is cut to the width: one byte of 0x1F7CF021 is recorded as 0x21. Width 4
    // needs its own branch because shifting a 32-bit one by 32 is undefined.
    EXPECT_EQ(f.bus.Accesses()[0], (sim::Access{sim::Access::Op::kWrite, c.address, c.reg,
                                                c.value & (c.width == 4 ? ~0u : (1u << (8 * c.width)) - 1),
                                                c.width, true}));
}

// Both paths carry the same bytes for the same write; they differ in where the register number
// goes. It is the first data byte of the plain message and a separate argument of the block write.
INSTANTIATE_TEST_SUITE_P(
    Paths, WriteMapping,
    ::testing::Values(
        WriteCase{"plain_two_bytes_at_0xD4", Path::kPlainI2c, 0xD4, 0x0C, 0x001B, 2,
                  {"rdwr w6a:0c 1b 00"}},
        WriteCase{"plain_one_byte", Path::kPlainI2c, 0x94, 0x7E, 1, 1, {"rdwr w4a:7e 01"}},
        WriteCase{"plain_four_bytes", Path::kPlainI2c, 0xD4, 0x40, 0x1F7CF021, 4,
                  {"rdwr w6a:40 21 f0 7c 1f"}},
        WriteCase{"plain_one_byte_of_a_wide_value", Path::kPlainI2c, 0x94, 0x40, 0x1F7CF021, 1,
                  {"rdwr w4a:40 21"}},
        WriteCase{"smbus_two_bytes", Path::kSmbusBlock, 0x94, 0x0C, 0x001B, 2,
                  {"slave 4a", "bw 0c:1b 00"}},
        WriteCase{"smbus_one_byte", Path::kSmbusBlock, 0xD4, 0x7E, 1, 1,
                  {"slave 6a", "bw 7e:01"}},
        WriteCase{"smbus_four_bytes", Path::kSmbusBlock, 0x94, 0x40, 0x1F7CF021, 4,
                  {"slave 4a", "bw 40:21 f0 7c 1f"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    Path path;
    uint32_t width;
    std::vector<std::string> requests;
};

class ReadMapping : public ::testing::TestWithParam<ReadCase> {};

// A four-byte read becomes two kernel reads of two bytes, the second at register + 2, so reading
// 0x10 also asks at 0x12. On the SMBus path the slave address is set once for both halves.
TEST_P(ReadMapping, AsksForTwoBytesAtATimeAndHandsThemBackInOrder) {
    const ReadCase& c = GetParam();
    Fixture f(c.path, 0x94);
    // Low byte first, these four registers read as 0x1F7C05A5, and the first two alone as 0x05A5.
    f.kernel.registers[0x10] = 0xA5;
    f.kernel.registers[0x11] = 0x05;
    f.kernel.registers[0x12] = 0x7C;
    f.kernel.registers[0x13] = 0x1F;
    // A non-zero start shows that a two-byte read replaces the whole word: the expected 0x05A5 has
    // no trace of 0xDEAD in its upper half.
    uint32_t value = 0xDEADBEEF;
    ASSERT_TRUE(f.Read(0x10, &value, c.width));
    EXPECT_EQ(value, c.width == 4 ? 0x1F7C05A5u : 0x05A5u);
    EXPECT_THAT(f.kernel.log, ElementsAreArray(c.requests));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadMapping,
    ::testing::Values(ReadCase{"plain_two", Path::kPlainI2c, 2, {"rdwr w4a:10 r4a:2"}},
                      ReadCase{"plain_four", Path::kPlainI2c, 4,
                               {"rdwr w4a:10 r4a:2", "rdwr w4a:12 r4a:2"}},
                      ReadCase{"smbus_two", Path::kSmbusBlock, 2, {"slave 4a", "br 10:2"}},
                      ReadCase{"smbus_four", Path::kSmbusBlock, 4,
                               {"slave 4a", "br 10:2", "br 12:2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The bus remembers the slave address between accesses, so the read after the first write adds no
// "slave" request. A new one appears only when the third access goes to another address.
TEST(SmbusPath, SetsTheAddressOnlyWhenItChanges) {
    Fixture f(Path::kSmbusBlock, 0x94);
    uint32_t value = 0;
    ASSERT_TRUE(f.Write(0x0C, 0x0019, 2));
    ASSERT_TRUE(f.Read(0x0C, &value, 2));
    // Changing the record is enough to redirect the next access, with no call on the bus.
    f.record.State.EncoderAddress = 0xD4;
    ASSERT_TRUE(f.Write(0x0C, 0x0018, 2));
    EXPECT_THAT(f.kernel.log,
                ElementsAre("slave 4a", "bw 0c:19 00", "br 0c:2", "slave 6a", "bw 0c:18 00"));
}

// The first block read returns only register 0x32, so a second one starts at 0x33. It asks for two
// bytes again, not for the single byte still owed, and the two parts join to 0x0201.
TEST(SmbusPath, AShortBlockReadIsContinuedFromWhereItStopped) {
    Fixture f(Path::kSmbusBlock, 0x94);
    f.kernel.shortRead = 1;
    f.kernel.registers[0x32] = 0x01;
    f.kernel.registers[0x33] = 0x02;
    uint32_t value = 0;
    ASSERT_TRUE(f.Read(0x32, &value, 2));
    EXPECT_EQ(value, 0x0201u);
    EXPECT_THAT(f.kernel.log, ElementsAre("slave 4a", "br 32:2", "br 33:2"));
}

// A refused kernel request fails the step that made it: the module sends
// nothing more, releases the bus, and the access returns FALSE.
struct RefusalCase {
    const char* name;
    Path path;
    bool read;
    // On the SMBus path index 0 is the request that sets the slave address, so the first data
    // request has index 1. On the plain path it has index 0.
    size_t refused;  // index of the refused kernel request
    int error;
    sim::Step failedStep;  // the step that reports the failure
    size_t requests;       // kernel requests made in all
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Besides the failed result, this checks that the caller's value is left alone, that no later
// kernel request follows, and that the release still comes last.
TEST_P(Refusal, FailsTheStepThatMadeTheRequest) {
    const RefusalCase& c = GetParam();
    Fixture f(c.path, 0x94);
    f.kernel.refuse[c.refused] = c.error;
    uint32_t value = 0x12345678;
    // Both accesses are four bytes wide, so a read makes two data requests and either half can be
    // refused. The write ends with the byte 0x1F, which is the step its failures are expected at.
    const bool ok = c.read ? f.Read(0x0C, &value, 4) : f.Write(0x40, 0x1F7CF021, 4);
    EXPECT_FALSE(ok);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(f.kernel.log.size(), c.requests);
    // lastError holds the positive errno, not the negative value that the adapter returned.
    EXPECT_EQ(f.bus.lastError(), c.error);
    const std::vector<sim::Step>& steps = f.bus.Steps();
    // Guards the unsigned index below, which would wrap around if fewer than two steps had been
    // recorded.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[steps.size() - 2], sim::Failed(c.failedStep));
    EXPECT_EQ(steps.back(), sim::Release());
    // Steps made before the kernel request were accepted at once, even though nothing had reached
    // the kernel yet. Writing i + 2 on the left avoids an unsigned subtraction.
    for (size_t i = 0; i + 2 < steps.size(); ++i) EXPECT_TRUE(steps[i].ok) << i;
    ASSERT_EQ(f.bus.Accesses().size(), 1u);
    EXPECT_FALSE(f.bus.Accesses()[0].ok);
    // The record starts zeroed, so 0xEA was put there by the access itself: a failed access resets
    // BusAddress too.
    EXPECT_EQ(f.record.BusAddress, 0xEAu);
}

// Writes fail at their last byte, the step that triggers the kernel request, even when it is the
// slave address that is refused. Reads fail at the first byte of the two being fetched, hence the
// flags 0x10 and not the 0x22 of a last byte. In smbus_read_timeout_second_half, request 0 sets
// the address, 1 fetches the first half and 2 is refused, which makes three requests.
INSTANTIATE_TEST_SUITE_P(
    Errors, Refusal,
    ::testing::Values(
        RefusalCase{"plain_write_no_ack", Path::kPlainI2c, false, 0, ENXIO,
                    sim::Send(0x1F, 0x12), 1},
        RefusalCase{"plain_write_data_nack", Path::kPlainI2c, false, 0, EREMOTEIO,
                    sim::Send(0x1F, 0x12), 1},
        RefusalCase{"plain_write_timeout", Path::kPlainI2c, false, 0, ETIMEDOUT,
                    sim::Send(0x1F, 0x12), 1},
        RefusalCase{"plain_read_arbitration_lost", Path::kPlainI2c, true, 0, EAGAIN,
                    sim::Receive(i2cdev::Bus::kFailedReceiveData, 0x10), 1},
        RefusalCase{"plain_read_second_half", Path::kPlainI2c, true, 1, EREMOTEIO,
                    sim::Receive(i2cdev::Bus::kFailedReceiveData, 0x10), 2},
        RefusalCase{"smbus_busy_address", Path::kSmbusBlock, false, 0, EBUSY,
                    sim::Send(0x1F, 0x12), 1},
        RefusalCase{"smbus_write_no_ack", Path::kSmbusBlock, false, 1, ENXIO,
                    sim::Send(0x1F, 0x12), 2},
        RefusalCase{"smbus_read_unsupported", Path::kSmbusBlock, true, 1, EOPNOTSUPP,
                    sim::Receive(i2cdev::Bus::kFailedReceiveData, 0x10), 2},
        RefusalCase{"smbus_read_timeout_second_half", Path::kSmbusBlock, true, 2, ETIMEDOUT,
                    sim::Receive(i2cdev::Bus::kFailedReceiveData, 0x10), 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused slave address must not be remembered as set. If it were, the second write would skip
// "slave 4a" and send its data without a selected slave.
TEST(Refusal, TheNextAccessStartsAfresh) {
    Fixture f(Path::kSmbusBlock, 0x94);
    // Only index 0 is refused, so the repeated address request, which has index 1, goes through.
    f.kernel.refuse[0] = EBUSY;
    EXPECT_FALSE(f.Write(0x0C, 0x0019, 2));
    EXPECT_TRUE(f.Write(0x0C, 0x0019, 2));
    EXPECT_THAT(f.kernel.log, ElementsAre("slave 4a", "slave 4a", "bw 0c:19 00"));
}

// Steps that no access of the module makes are refused, not guessed at.
TEST(Steps, ThatTheModuleNeverMakesFailAndAreNamed) {
    FakeAdapter kernel;
    i2cdev::Bus bus(kernel, Path::kPlainI2c, false);
    BusRequest request{};
    // Reuses one request for the successive steps and returns its Status, where 0 means the step
    // was accepted.
    auto step = [&](uint32_t command, uint8_t data, uint32_t flags) {
        request.Command = command;
        request.Data = data;
        request.Flags = flags;
        bus.OnBusTransfer(&request);
        return request.Status;
    };
    bus.OnBusLock(1, &request);
    EXPECT_EQ(step(BUS_COMMAND_SEND, 0x94, 0x11), 0u);
    EXPECT_EQ(step(BUS_COMMAND_SEND, 0x00, 0x20), 0u);
    EXPECT_NE(step(BUS_COMMAND_RECEIVE, 0, 0x10), 0u);  // no read-form address yet
    bus.OnBusLock(0, &request);
    // The release and the new take end the failed sequence, so the next step is judged as the
    // start of a transfer.
    bus.OnBusLock(1, &request);
    EXPECT_NE(step(BUS_COMMAND_SEND, 0x95, 0x11), 0u);  // starts in read form
    bus.OnBusLock(0, &request);
    // Both sequences were rejected before a kernel request was made, so no half-formed transfer
    // reaches the adapter.
    EXPECT_TRUE(kernel.log.empty());
    EXPECT_THAT(bus.Problems(), ElementsAre(::testing::HasSubstr("before the read-form address"),
                                            ::testing::HasSubstr("starts with the read form")));
}

// The hook reports transfers as plain I2C messages even on the SMBus path: the register number is
// the first byte of the write message, and a read is a write of the register followed by a read
// message. Setting the slave address produces no report.
TEST(WireHook, SeesEachTransferAsTheBusCarriedIt) {
    Fixture f(Path::kSmbusBlock, 0xD4);
    std::vector<i2cdev::WireTransfer> wire;
    f.bus.SetWireHook([&](const i2cdev::WireTransfer& t) { wire.push_back(t); });
    f.kernel.registers[0x0C] = 0x1B;
    // Counted over the whole test: request 0 sets the address, 1 is the block write and 2 is the
    // block read that fails.
    f.kernel.refuse[2] = ENXIO;
    uint32_t value = 0;
    ASSERT_TRUE(f.Write(0x0C, 0x0019, 2));
    ASSERT_FALSE(f.Read(0x0C, &value, 2));
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_THAT(wire[0].messages, ElementsAre(i2cdev::Message{0x6A, false, {0x0C, 0x19, 0x00}}));
    EXPECT_EQ(wire[0].error, 0);
    // A failed read is reported with its full length, but its two bytes are zero although the
    // register holds 0x19 by then.
    EXPECT_THAT(wire[1].messages, ElementsAre(i2cdev::Message{0x6A, false, {0x0C}},
                                              i2cdev::Message{0x6A, true, {0x00, 0x00}}));
    EXPECT_EQ(wire[1].error, ENXIO);
}

// `path` is compared only for usable masks and `missing` only for the others, so the unused one of
// the two is a filler.
struct FunctionCase {
    unsigned long bits;
    bool usable;
    Path path;
    const char* missing;  // a name the error must contain
};

// Plain I2C wins when both are offered. The SMBus path needs block read and block write together,
// so having just one of them is an error that names the other.
TEST(Functionality, ChoosesAPathOrNamesWhatIsMissing) {
    const FunctionCase cases[] = {
        {0x00000001u /* I2C_FUNC_I2C */, true, Path::kPlainI2c, ""},
        {0x0c000000u /* read and write I2C block */, true, Path::kSmbusBlock, ""},
        {0x0c000001u, true, Path::kPlainI2c, ""},
        {0x04000000u /* block read only */, false, Path::kPlainI2c, "lacks I2C_FUNC_SMBUS_WRITE"},
        {0x08000000u /* block write only */, false, Path::kPlainI2c, "lacks I2C_FUNC_SMBUS_READ"},
        {0x00000000u, false, Path::kPlainI2c, "I2C_FUNC_I2C"},
    };
    for (const FunctionCase& c : cases) {
        Path path = Path::kPlainI2c;
        std::string missing;
        EXPECT_EQ(i2cdev::ChoosePath(i2cdev::DecodeFunctions(c.bits), &path, &missing), c.usable)
            << std::hex << c.bits;
        if (c.usable) {
            EXPECT_EQ(path, c.path) << std::hex << c.bits;
        } else {
            EXPECT_THAT(missing, ::testing::HasSubstr(c.missing)) << std::hex << c.bits;
        }
    }
}

// Accepts a bare decimal number or the full device path and returns the path. Other text,
// including a sign, a hex number or a path without its number, gives an empty string.
TEST(BusPath, TakesANumberOrTheDevicePath) {
    EXPECT_EQ(i2cdev::BusPath("0"), "/dev/i2c-0");
    EXPECT_EQ(i2cdev::BusPath("12"), "/dev/i2c-12");
    EXPECT_EQ(i2cdev::BusPath("/dev/i2c-3"), "/dev/i2c-3");
    for (const char* bad : {"", "-1", "i2c-1", "/dev/i2c-", "/dev/i2c-x", "/dev/sda", "0x1"}) {
        EXPECT_EQ(i2cdev::BusPath(bad), "") << bad;
    }
}

}  // namespace
