// SPDX-License-Identifier: MIT
// The TR917 chip model on its own: register pointer, auto-increment,
// addressing, the read-only revision, registers that do not read back, and
// the dump.
#include "sim/chip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A newline at the very end of the text adds no empty last line, because getline then finds
// nothing more to read. The row counts checked on the dump depend on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// After a start in write form the first byte sets the register pointer and the ones after it are
// data.
TEST(ChipTest, WriteStoresBytesFromThePointerOnAndIncrements) {
    sim::Chip chip(0x94);
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x40));  // register pointer
    for (uint8_t byte : {0x21, 0xF0, 0x7C, 0x1F}) {
        ASSERT_TRUE(chip.Write(byte));
    }
    chip.Stop();

    // Word puts the lowest register in the least significant byte: 0x21, 0xF0, 0x7C, 0x1F from
    // 0x40 on read as 0x1F7CF021.
    EXPECT_EQ(chip.Word(0x40, 4), 0x1F7CF021u);
    // Four data bytes move the pointer from 0x40 to 0x44, and Stop does not reset it.
    EXPECT_EQ(chip.pointer(), 0x44);
    EXPECT_THAT(chip.WrittenRegisters(), ElementsAre(0x40, 0x41, 0x42, 0x43));
}

TEST(ChipTest, RepeatedStartInReadFormReadsFromTheRegisterSent) {
    sim::Chip chip(0xD4);
    chip.SetWord(0x10, 0xF4A39281u, 4);
    ASSERT_TRUE(chip.Start(0xD4));
    ASSERT_TRUE(chip.Write(0x10));
    // There is no Stop before this second start; the pointer set to 0x10 must survive it, since a
    // read has no other way to name its register.
    ASSERT_TRUE(chip.Start(0xD5));
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(chip.Read());
    }
    EXPECT_THAT(bytes, ElementsAre(0x81, 0x92, 0xA3, 0xF4));
    // Neither SetWord nor reading counts as a write from the bus, so the list shows bus writes and
    // not test setup.
    EXPECT_THAT(chip.WrittenRegisters(), IsEmpty());
}

// The pointer is eight bits wide: 0xAA lands in 0xFF, the increment wraps to 0x00, and 0xBB lands
// there.
TEST(ChipTest, PointerWrapsAfterTheLastRegister) {
    sim::Chip chip(0x94);
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0xFF));
    ASSERT_TRUE(chip.Write(0xAA));
    ASSERT_TRUE(chip.Write(0xBB));
    EXPECT_EQ(chip.Register(0xFF), 0xAA);
    EXPECT_EQ(chip.Register(0x00), 0xBB);
}

// The revision occupies 0x32 (low byte 0x02) and 0x33 (high byte 0x01). A write to them is dropped
// but still advances the pointer, so 0x88 reaches 0x34 and the four registers from 0x31 hold 0x55,
// 0x02, 0x01, 0x88.
TEST(ChipTest, RevisionIsReadOnlyOnTheBusButSettableByTests) {
    sim::Chip chip(0x94);
    chip.SetRevision(0x0102);
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x31));
    ASSERT_TRUE(chip.Write(0x55));  // 0x31 is an ordinary register
    ASSERT_TRUE(chip.Write(0x66));  // 0x32: ignored
    ASSERT_TRUE(chip.Write(0x77));  // 0x33: ignored
    ASSERT_TRUE(chip.Write(0x88));  // 0x34
    chip.Stop();

    EXPECT_EQ(chip.revision(), 0x0102);
    EXPECT_EQ(chip.Word(0x31, 4), 0x88010255u);
    EXPECT_TRUE(chip.Written(0x32));  // the write arrived, it changed nothing
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x32));
    ASSERT_TRUE(chip.Start(0x95));
    EXPECT_EQ(chip.Read(), 0x02);
    EXPECT_EQ(chip.Read(), 0x01);
}

struct AddressCase {
    // Empty means that no chip is on the bus, so no address byte is answered.
    std::optional<uint8_t> configured;
    uint8_t sent;
    bool acknowledged;

    // Both values are turned into numbers first, because a uint8_t would be streamed as a
    // character. They print in decimal: 0x94 shows as 148.
    friend void PrintTo(const AddressCase& c, std::ostream* os) {
        *os << "chip at " << (c.configured ? std::to_string(*c.configured) : "none")
            << ", address byte " << static_cast<unsigned>(c.sent);
    }
};

class ChipAddressTest : public ::testing::TestWithParam<AddressCase> {};

// An acknowledged start is not enough for a write to be taken: after 0x95 the chip is in read
// direction, so Start succeeds and Write must still return false.
TEST_P(ChipAddressTest, AnswersOnlyAtItsAddressInEitherForm) {
    const AddressCase& c = GetParam();
    sim::Chip chip(c.configured);
    EXPECT_EQ(chip.Start(c.sent), c.acknowledged);
    // An unacknowledged start leaves the chip deaf to bytes.
    EXPECT_EQ(chip.Write(0x0C), c.acknowledged && (c.sent & 1) == 0);
}

// The pair 0x95 and 0x94 shows that bit 0 of the configured address is ignored; it selects the
// direction on the bus and is no part of the address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ChipAddressTest,
    ::testing::Values(AddressCase{0x94, 0x94, true}, AddressCase{0x94, 0x95, true},
                      AddressCase{0x94, 0xD4, false}, AddressCase{0x94, 0x00, false},
                      AddressCase{0xD4, 0xD4, true}, AddressCase{0xD4, 0xD5, true},
                      AddressCase{0xD4, 0x94, false}, AddressCase{0x95, 0x94, true},
                      AddressCase{std::nullopt, 0x94, false},
                      AddressCase{std::nullopt, 0xD4, false}));

// Covers both sides of an exchange: before any start a write is refused and a read gives the
// floating value, and after Stop the chip is deaf again although its pointer was set to 0x20.
TEST(ChipTest, BytesWithoutAStartAreNotTaken) {
    sim::Chip chip(0x94);
    EXPECT_FALSE(chip.Write(0x00));
    EXPECT_EQ(chip.Read(), sim::Chip::kFloatingBus);
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x20));
    chip.Stop();
    EXPECT_FALSE(chip.Write(0x99));
    EXPECT_THAT(chip.WrittenRegisters(), IsEmpty());
}

TEST(ChipTest, StuckProbeReadsItsFixedValueButStoresWrites) {
    sim::Chip chip(0x94);
    chip.SetProbeStuck(0xFFFF);
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x00));
    ASSERT_TRUE(chip.Write(0xA5));
    ASSERT_TRUE(chip.Write(0x05));
    // The two data bytes moved the pointer to 0x02, so register 0x00 has to be addressed anew
    // before reading back.
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x00));
    ASSERT_TRUE(chip.Start(0x95));
    EXPECT_EQ(chip.Read(), 0xFF);
    EXPECT_EQ(chip.Read(), 0xFF);
    // Word looks at the stored registers, past the stuck value that bus reads see. That is why
    // lifting the fault below brings 0xA5 and 0x05 back.
    EXPECT_EQ(chip.Word(0x00), 0x05A5u);

    chip.SetProbeStuck(std::nullopt);
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x00));
    ASSERT_TRUE(chip.Start(0x95));
    EXPECT_EQ(chip.Read(), 0xA5);
    EXPECT_EQ(chip.Read(), 0x05);
}

TEST(ChipTest, DumpShowsSixteenRowsAndMarksUntouchedRegisters) {
    sim::Chip chip(0x94);
    chip.SetWord(0x0C, 0x001B);  // set by the test: not written
    chip.SetRegister(0xFF, 0x42);
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x01));
    ASSERT_TRUE(chip.Write(0xAB));

    const std::vector<std::string> values = Lines(chip.Dump());
    ASSERT_EQ(values.size(), 17u);
    EXPECT_EQ(values[0], "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f");
    EXPECT_EQ(values[1], "00: 00 ab 00 00 00 00 00 00 00 00 00 00 1b 00 00 00");
    EXPECT_EQ(values[16], "f0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 42");

    // In this mode the values placed by SetWord and SetRegister turn into "--" as well; just 0x01,
    // written over the bus, keeps its value.
    const std::vector<std::string> written = Lines(chip.Dump(sim::Chip::DumpMode::kWrittenOnly));
    ASSERT_EQ(written.size(), 17u);
    EXPECT_EQ(written[1], "00: -- ab -- -- -- -- -- -- -- -- -- -- -- -- -- --");
    EXPECT_EQ(written[16], "f0: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --");
}

}  // namespace
