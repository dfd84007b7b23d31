// SPDX-License-Identifier: MIT
// The standard and mode lookups, and CheckMode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "interface/device.h"
#include "setup/setup.h"
#include "tr917.h"

namespace tr917 {
namespace {

// A standard word with one bit set and the StandardIndex expected for it. The index does not
// follow bit order: 0x2 maps to 2 and 0x4 to 1.
struct StandardCase {
    uint32_t Bit;
    int32_t Index;
};

TEST(LookupStandard, MapsEachStandardBitToItsFamily) {
    const StandardCase cases[] = {
        {0x00000001, 0},  // NTSC-M
        {0x00000002, 2},  // NTSC-J
        {0x00000004, 1},  // PAL-B
        {0x00000008, 1},  // PAL-D
        {0x00000010, 1},  // PAL-H
        {0x00000020, 1},  // PAL-I
        {0x00020000, 1},  // PAL-G
        {0x00000040, 3},  // PAL-M
        {0x00000080, 4},  // PAL-N
    };
    for (const StandardCase& c : cases) {
        EXPECT_EQ(LookupStandard(c.Bit), c.Index) << std::hex << c.Bit;
    }
}

TEST(LookupStandard, RejectsWordsOutsideTheMap) {
    // The lookup must match a whole word, not test for a bit: 0x5 joins NTSC-M and PAL-B, each
    // accepted alone, and is still refused with -1.
    const uint32_t rejected[] = {
        0x00000000,  // no standard
        0x00000100,  // SECAM-B
        0x00008000,  // WIN-VGA
        0x00000005,  // two standards at once
        0x000200FF,  // every available standard
        0xFFFFFFFF,
    };
    for (uint32_t word : rejected) {
        EXPECT_EQ(LookupStandard(word), -1) << std::hex << word;
    }
}

// The map holds exactly the bits of the available-standards mask.
TEST(LookupStandard, AcceptsExactlyTheAvailableStandardBits) {
    // Ties the lookup to the mask in both directions, so a standard added to one but not to the
    // other fails here.
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t word = 1u << bit;
        const bool available = (word & TR917_AVAILABLE_STANDARDS) != 0;
        EXPECT_EQ(LookupStandard(word) >= 0, available) << "bit " << bit;
    }
}

TEST(LinesPerFrame, SplitsTheStandardsIntoTwoLineFamilies) {
    // Indexed by StandardIndex. PAL-M, index 3, belongs with the 525-line standards despite its
    // name. Is625Line is checked against the same list, so the two functions cannot drift apart.
    const int32_t lines[kStandardCount] = {525, 625, 525, 525, 625};
    for (int32_t s = 0; s < kStandardCount; ++s) {
        EXPECT_EQ(LinesPerFrameOf(s), lines[s]) << "standard " << s;
        EXPECT_EQ(Is625Line(s), lines[s] == 625) << "standard " << s;
    }
}

struct ModeCase {
    // Sizes are unsigned: 0xFFFFFFFF has to count as too large, where a signed comparison would
    // see -1 and let it under the upper limit.
    uint32_t Width;
    uint32_t Height;
    // -1 marks a refused size; CheckModeTest relies on its sign to choose between TRUE and FALSE.
    int32_t Mode;
};

const ModeCase kModeCases[] = {
    {640, 480, 0},
    {720, 480, 1},
    {720, 576, 2},
    {800, 600, 3},
    // Any other size up to 800x600 is shown as mode 3.
    {640, 400, 3},
    {720, 400, 3},
    {640, 576, 3},
    {800, 480, 3},
    {512, 384, 3},
    {1, 1, 3},
    {800, 1, 3},
    {1, 600, 3},
    // Nothing larger, and no empty size.
    {801, 600, -1},
    {800, 601, -1},
    {0, 480, -1},
    {640, 0, -1},
    {0, 0, -1},
    {1024, 768, -1},
    {1152, 864, -1},
    {1280, 1024, -1},
    {1024, 480, -1},
    {0xFFFFFFFF, 480, -1},
    {640, 0xFFFFFFFF, -1},
    {0x80000000, 0x80000000, -1},
};

TEST(LookupMode, GivesTheModeOfEachDesktopSize) {
    for (const ModeCase& c : kModeCases) {
        EXPECT_EQ(LookupMode(0, c.Width, c.Height), c.Mode)
            << c.Width << "x" << c.Height;
    }
}

TEST(LookupMode, DoesNotDependOnTheChipRevision) {
    const uint32_t revisions[] = {1, 2, 0x1234, 0xFFFFFFFF};
    // Repeats the full table for each revision, refused sizes included, so a revision can neither
    // change a mode nor admit a larger size.
    for (uint32_t revision : revisions) {
        for (const ModeCase& c : kModeCases) {
            EXPECT_EQ(LookupMode(revision, c.Width, c.Height), c.Mode)
                << c.Width << "x" << c.Height << " revision " << revision;
        }
    }
}

class CheckModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-zero fill makes a stray write of zero visible in the later comparison.
        std::memset(&device_, 0xA5, sizeof(device_));
        device_.State.ChipRevision = 3;
        // The snapshot must come after the revision is set. Copying raw bytes also carries over
        // any padding, which the memcmp in DeviceUnchanged compares too.
        std::memcpy(&before_, &device_, sizeof(device_));
    }

    bool DeviceUnchanged() const {
        return std::memcmp(&before_, &device_, sizeof(device_)) == 0;
    }

    DeviceRecord device_;
    DeviceRecord before_;
};

// Whatever the answer, the host reads back the largest size, and nothing
// else changes.
TEST_F(CheckModeTest, AnswersForTheSizeAndHandsBack800x600) {
    for (const ModeCase& c : kModeCases) {
        // The third word is a guard behind the two that CheckMode may write.
        uint32_t size[3] = {c.Width, c.Height, 0xC0FFEE};
        const Tr917Bool result = CheckMode(&device_, size);
        EXPECT_EQ(result, c.Mode >= 0 ? TR917_TRUE : TR917_FALSE)
            << c.Width << "x" << c.Height;
        EXPECT_EQ(size[0], 800u) << c.Width << "x" << c.Height;
        EXPECT_EQ(size[1], 600u) << c.Width << "x" << c.Height;
        EXPECT_EQ(size[2], 0xC0FFEEu) << "wrote past the two words";
        // The snapshot is not renewed between cases, so a change made by one call keeps failing in
        // the cases after it; the first size reported is the one to look at.
        EXPECT_TRUE(DeviceUnchanged()) << c.Width << "x" << c.Height;
    }
}

}  // namespace
}  // namespace tr917
