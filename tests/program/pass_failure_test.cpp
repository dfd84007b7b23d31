// SPDX-License-Identifier: MIT
// Failures inside a programming pass: a failed access fails the
// pass, the rest of its group is still written (except where a group says
// otherwise), the later groups are skipped, and nothing is undone.
//
// Each failure is injected at a chosen byte step of the known sequence of
// ApplySettings after start-up (800x600, NTSC-M or PAL, control word 0x0020
// or 0x0120): the step number is counted from the expected accesses before
// it, StepsOf() giving 2 + width steps for a write and 3 + width for a read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "expected.h"

namespace program_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Steps within one access.
constexpr uint32_t kRegisterStep = 2;    // address, then the register byte
constexpr uint32_t kFirstWriteData = 3;  // address, register, data byte 0
constexpr uint32_t kFirstReadData = 4;   // address, register, read address, byte 0

Sequence NtscScaler() { return ScalerGroup(kNtscM800x600.scaler, 0x0020, 0x0020); }
Sequence NtscClock() {
    return ClockGroup(kNtscM800x600.framePixels, kNtscM800x600.frameClocks, 0x0020);
}
Sequence NtscFormat() { return OutputFormatGroup(0x0020, 0x0020); }
Sequence NtscVideo() { return VideoGroup(kNtscMLevels, kRevision); }
Sequence NtscFilter() { return FilterGroup(kNtscMLevels, kRevision); }
Sequence NtscLevel() { return LevelGroup(kNtscMLevels, kRevision); }

// `s` with its entry `index` replaced by `failed`.
Sequence WithFailure(Sequence s, size_t index, const Expected& failed) {
    s[index] = failed;
    return s;
}

// ---------------------------------------------------------------------------
// The scaler group's read of the control word
// ---------------------------------------------------------------------------

struct ScalerReadCase {
    const char* name;
    uint8_t address;
    const TimingValues* timing;
    uint32_t fallback;  // written to 0x0C when the read fails
    uint32_t failAt;    // step within the read

    friend void PrintTo(const ScalerReadCase& c, std::ostream* os) { *os << c.name; }
};

class ScalerReadFailsTest : public ProgramTest,
                            public ::testing::WithParamInterface<ScalerReadCase> {};

TEST_P(ScalerReadFailsTest, WritesTheFallbackAndTheRestOfTheGroupThenStops) {
    const ScalerReadCase& c = GetParam();
    ASSERT_TRUE(Initialize({.address = c.address}));
    host_.FailStep(StepsOf({W(0x7E, 1, 1)}) + c.failAt);

    EXPECT_EQ(device().ApplySettings(), TR917_FALSE);
    // Taken as 0x0018: (0x0018 & 0x0418) | 0x0020, | 0x0100 for 625 lines.
    const ScalerWords& s = c.timing->scaler;
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(
                    {W(0x7E, 1, 1), FailedR(0x0C), W(0x0C, c.fallback, 2), W(0x34, 0, 2),
                     W(0x0A, 0, 2), W(0x00, s.reg00, 2), W(0x02, s.reg02, 2), W(0x04, s.reg04, 2),
                     W(0x06, s.reg06, 2), W(0x08, s.reg08, 2), W(0x38, s.reg38, 2)})));
    EXPECT_EQ(chip().Word(0x0C), c.fallback);
    EXPECT_EQ(chip().Register(0x7E), 1);  // the video group never reset it
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Standards, ScalerReadFailsTest,
                         ::testing::Values(ScalerReadCase{"NtscMAtTheRegisterByte", kAddressNtscM,
                                                          &kNtscM800x600, 0x0038, kRegisterStep},
                                           ScalerReadCase{"NtscMAtTheFirstDataByte", kAddressNtscM,
                                                          &kNtscM800x600, 0x0038, kFirstReadData},
                                           ScalerReadCase{"PalAtTheRegisterByte", kAddressPal,
                                                          &kPal800x600, 0x0138, kRegisterStep},
                                           ScalerReadCase{"PalAtTheFirstDataByte", kAddressPal,
                                                          &kPal800x600, 0x0138, kFirstReadData}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A failed write inside the video group
// ---------------------------------------------------------------------------

class VideoWriteFailsTest : public ProgramTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(VideoWriteFailsTest, TheGroupIsFinishedAndTheLaterGroupsSkipped) {
    const size_t failing = GetParam();  // index in the video group
    ASSERT_TRUE(Initialize());
    const Sequence video = NtscVideo();
    ASSERT_LT(failing, video.size());
    const Sequence before = NtscScaler() + NtscClock() + NtscFormat() +
                            Sequence(video.begin(), video.begin() + failing);
    host_.FailStep(StepsOf(before) + kFirstWriteData);

    EXPECT_EQ(device().ApplySettings(), TR917_FALSE);
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(NtscScaler() + NtscClock() + NtscFormat() +
                                 WithFailure(video, failing, FailedW(video[failing].reg)))));
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

// The first (0x40, 4 bytes), one in the middle (0x44) and the last (0x7E).
INSTANTIATE_TEST_SUITE_P(Writes, VideoWriteFailsTest, ::testing::Values(0u, 1u, 22u),
                         [](const auto& info) { return "Write" + std::to_string(info.param); });

TEST_F(ProgramTest, FailedFilterWriteSkipsTheLevelGroupTheTimingAndTheStrobes) {
    ASSERT_TRUE(Initialize());
    const Sequence before = NtscScaler() + NtscClock() + NtscFormat() + NtscVideo();
    host_.FailStep(StepsOf(before) + kFirstWriteData);  // 0x24, the first filter write

    EXPECT_EQ(device().ApplySettings(), TR917_FALSE);
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(before + WithFailure(NtscFilter(), 0, FailedW(0x24)))));
}

TEST_F(ProgramTest, FailedClockWriteFinishesTheClockGroupAndStops) {
    ASSERT_TRUE(Initialize());
    host_.FailStep(StepsOf(NtscScaler()) + kFirstWriteData);  // 0x34 <- 0x0020

    EXPECT_EQ(device().ApplySettings(), TR917_FALSE);
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(NtscScaler() + WithFailure(NtscClock(), 0, FailedW(0x34)))));
}

TEST_F(ProgramTest, FailedReadInTheOutputFormatGroupWritesNothingInIt) {
    ASSERT_TRUE(Initialize());
    const Sequence before = NtscScaler() + NtscClock();
    host_.FailStep(StepsOf(before) + kFirstReadData);

    EXPECT_EQ(device().ApplySettings(), TR917_FALSE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(before + Sequence{FailedR(0x0C)})));
}

// ---------------------------------------------------------------------------
// The closing strobes
// ---------------------------------------------------------------------------

struct StrobeCase {
    const char* name;
    uint32_t pairsBefore;  // complete pairs before the failure
    bool secondOfPair;     // the 0x0000 write fails, not the 0x0400 one

    friend void PrintTo(const StrobeCase& c, std::ostream* os) { *os << c.name; }
};

class StrobeFailsTest : public ProgramTest, public ::testing::WithParamInterface<StrobeCase> {};

TEST_P(StrobeFailsTest, EndsTheStrobesAtOnce) {
    const StrobeCase& c = GetParam();
    ASSERT_TRUE(Initialize());
    Sequence before = NtscScaler() + NtscClock() + NtscFormat() + NtscVideo() + NtscFilter() +
                      NtscLevel() + Sequence{TimingCallback()} + ClosingStrobes(c.pairsBefore);
    if (c.secondOfPair) {
        before += {W(0x34, 0x0400, 2)};
    }
    host_.FailStep(StepsOf(before) + kFirstWriteData);

    EXPECT_EQ(device().ApplySettings(), TR917_FALSE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(before + Sequence{FailedW(0x34)})));
}

INSTANTIATE_TEST_SUITE_P(Pairs, StrobeFailsTest,
                         ::testing::Values(StrobeCase{"FirstWrite", 0, false},
                                           StrobeCase{"SecondWrite", 0, true},
                                           StrobeCase{"ThirdPairSecondWrite", 2, true},
                                           StrobeCase{"LastPairFirstWrite", 49, false},
                                           StrobeCase{"LastWrite", 49, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An OutputFormat outside 1..4
// ---------------------------------------------------------------------------

class BadOutputFormatTest : public ProgramTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BadOutputFormatTest, FailsInTheOutputFormatGroupInTvOn) {
    ASSERT_TRUE(Initialize());
    state().OutputFormat = GetParam();

    EXPECT_EQ(device().ApplySettings(), TR917_FALSE);
    // The group reads 0x0C and writes nothing; the groups after it are skipped.
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(NtscScaler() + NtscClock() +
                                                         Sequence{R(0x0C, 0x0020, 2)})));
}

TEST_P(BadOutputFormatTest, DoesNotMatterInTvOff) {
    ASSERT_TRUE(Initialize({.outputState = TvOff}));
    state().OutputFormat = GetParam();

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
}

INSTANTIATE_TEST_SUITE_P(Values, BadOutputFormatTest, ::testing::Values(0u, 5u, 7u, 0xFFFFFFFFu));

}  // namespace
}  // namespace program_test
