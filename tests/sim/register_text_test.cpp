// SPDX-License-Identifier: MIT
// The register map as text: the fields that the trace prints beside the raw
// bytes, the fields in which two values differ, and the chip's registers by
// name.
#include "sim/register_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chip.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Case {
    uint8_t reg;
    uint32_t value;
    uint32_t width;
    const char* text;
};

template <size_t N>
void ExpectTexts(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        EXPECT_EQ(sim::DescribeFields(c.reg, c.value, c.width), c.text)
            << "register " << int{c.reg} << " value " << c.value << " width " << c.width;
    }
}

TEST(RegisterTextTest, FieldsOfTheControlWordAndTheStrobe) {
    const Case cases[] = {
        {0x0C, 0x001B, 2, "disable=3 output=format-1|format-2"},
        {0x0C, 0x0019, 2, "disable=1 output=format-1|format-2"},
        {0x0C, 0x0018, 2, "output=format-1|format-2"},
        {0x0C, 0x0038, 2, "output=format-1|format-2 active"},
        {0x0C, 0x013C, 2, "clock output=format-1|format-2 active lines625"},
        {0x0C, 0x0120, 2, "active lines625"},
        {0x0C, 0x0420, 2, "output=format-4 active"},
        {0x0C, 0x0030, 2, "output=format-1 active"},
        {0x0C, 0x0028, 2, "output=format-2 active"},
        {0x0C, 0x0000, 2, "clear"},
        {0x34, 0x8000, 2, "start"},
        {0x34, 0x0020, 2, "clock-start"},
        {0x34, 0x0400, 2, "pulse"},
        {0x34, 0x0000, 2, "clear"},
    };
    ExpectTexts(cases);
}

TEST(RegisterTextTest, NumbersByTheRegistersEncoding) {
    const Case cases[] = {
        // split 10-bit levels: bits 9..2 in the first byte, 1..0 in the second
        {0x5E, 0x03CD, 2, "white-level=823"},
        {0x4E, 0x0047, 2, "black-level=284"},
        {0x57, 0x0183, 2, "lines=525"},
        {0x57, 0x019C, 2, "lines=625"},
        // the signed scaler word
        {0x08, 0x0500, 2, "scaler-08=5"},
        {0x08, 0x0000, 2, "scaler-08=0"},
        {0x08, 0x00FD, 2, "scaler-08=-3"},
        // a low byte of 1 or 0xFF is a number, not the empty low byte of a
        // stretch
        {0x08, 0x0001, 2, "scaler-08=1"},
        {0x08, 0x00FF, 2, "scaler-08=-1"},
        {0x08, 0x0100, 2, "scaler-08=1"},
        // plain words, unsigned
        {0x40, 0xCB8A092Au, 4, "subcarrier=3414821162"},
        {0x32, 0x0001, 2, "revision=1"},
        {0x7E, 0x01, 1, "scaler-latch=1"},
        {0x8D, 0x1A, 1, "luma-filter=26"},
    };
    ExpectTexts(cases);
}

TEST(RegisterTextTest, NoTextForOtherWidthsOrRegistersOutsideTheMap) {
    const Case cases[] = {
        {0x40, 0x21, 1, ""},    // a 4-byte word cut short
        {0x0C, 0x1B, 1, ""},    // the control word's first byte alone
        {0x0D, 0x00, 1, ""},    // the control word's second register
        {0x90, 0x00, 1, ""},    // beyond the module's registers
        {0x4F, 0x03, 1, ""},    // inside a split level
    };
    ExpectTexts(cases);
}

TEST(RegisterTextTest, ChangesNameEachFieldThatDiffersWithBothValues) {
    struct ChangeCase {
        uint8_t reg;
        uint32_t expected, captured, width;
        std::vector<std::vector<std::string>> changes;  // field, expected, captured
    };
    const ChangeCase cases[] = {
        {0x5E, 0x01CD, 0x01CE, 2, {{"white-level", "821", "825"}}},
        {0x08, 0x00E5, 0x0500, 2, {{"scaler-08", "-27", "5"}}},
        {0x0C, 0x0038, 0x0018, 2, {{"active", "set", "clear"}}},
        // A later bit of a group alone differs: the group is named once.
        {0x0C, 0x0020, 0x0420, 2, {{"output", "none", "format-4"}}},
        {0x0C, 0x001B, 0x0121, 2,
         {{"disable", "3", "1"}, {"output", "format-1|format-2", "none"},
          {"active", "clear", "set"}, {"lines625", "clear", "set"}}},
        {0x0C, 0x0020, 0x0060, 2, {{"bits outside the fields", "0x0000", "0x0040"}}},
        {0x5E, 0x01CD, 0x01CD, 2, {}},  // equal
        {0x5E, 0xCD, 0xCE, 1, {}},      // not the register's width
        {0x30, 0x01, 0x02, 1, {}},      // not in the map
    };
    for (const ChangeCase& c : cases) {
        std::vector<std::vector<std::string>> got;
        for (const sim::FieldChange& f : sim::FieldChanges(c.reg, c.expected, c.captured, c.width)) {
            got.push_back({f.field, f.expected, f.captured});
        }
        EXPECT_EQ(got, c.changes) << "register " << int{c.reg} << ": " << c.expected << " vs "
                                  << c.captured;
    }
}

TEST(RegisterTextTest, ChipDescribesItsRegistersByName) {
    sim::Chip chip(0x94);
    chip.SetWord(0x0C, 0x0120);
    chip.SetWord(0x5E, 0x03CD);
    const std::string all = chip.Describe();
    EXPECT_THAT(all, HasSubstr("0x0C control         0x0120  active lines625\n"));
    EXPECT_THAT(all, HasSubstr("0x5E white-level     0x03CD  white-level=823\n"));
    EXPECT_THAT(all, HasSubstr("0x40 subcarrier      0x00000000  subcarrier=0\n"));

    // Only written registers: a bus write of 0x0C marks it.
    ASSERT_TRUE(chip.Start(0x94));
    ASSERT_TRUE(chip.Write(0x0C));
    ASSERT_TRUE(chip.Write(0x1B));
    ASSERT_TRUE(chip.Write(0x00));
    chip.Stop();
    const std::string written = chip.Describe(sim::Chip::DumpMode::kWrittenOnly);
    EXPECT_EQ(written, "0x0C control         0x001B  disable=3 output=format-1|format-2\n");
    EXPECT_THAT(written, Not(HasSubstr("white-level")));
}

}  // namespace
