// SPDX-License-Identifier: MIT
// Which register groups a programming pass writes for each change flag and
// each output state, and what every pass does whatever it writes:
// the mode fall-back, the scan sizes that reach the computations, the
// position ranges, the value encodings.
//
// ProgramEncoder is called directly here, as a parameter request calls it,
// on a device started with Initialize in the output state of the case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "expected.h"
#include "setup/setup.h"

namespace program_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The record's four range words hold the ranges of `t`.
void ExpectRanges(const DeviceRecord* record, const TimingValues& t) {
    EXPECT_EQ(record->PositionXMin, t.positionXMin);
    EXPECT_EQ(record->PositionXMax, t.positionXMax);
    EXPECT_EQ(record->PositionYMin, t.positionYMin);
    EXPECT_EQ(record->PositionYMax, t.positionYMax);
}

void SpoilRanges(DeviceRecord* record) {
    record->PositionXMin = -5;
    record->PositionXMax = -5;
    record->PositionYMin = -5;
    record->PositionYMax = -5;
}

// ---------------------------------------------------------------------------
// Group selection: every change flag in every output state
// ---------------------------------------------------------------------------

// 800x600 NTSC-M with the defaults, position at the midpoints (the pass after
// Initialize). After Initialize the control word holds 0x0020 in TvOn and
// TvBlank, 0x0038 in TvOff and 0x001B in TvDisabled (OutputFormat 3).
Sequence Scaler(uint32_t control) { return ScalerGroup(kNtscM800x600.scaler, control, control); }
Sequence Clock(uint32_t control) {
    return ClockGroup(kNtscM800x600.framePixels, kNtscM800x600.frameClocks, control);
}
Sequence Format() { return OutputFormatGroup(0x0020, 0x0020); }
Sequence Video() { return VideoGroup(kNtscMLevels, kRevision); }
Sequence Filter() { return FilterGroup(kNtscMLevels, kRevision); }
Sequence Level() { return LevelGroup(kNtscMLevels, kRevision); }
Sequence Report() { return {TimingCallback()}; }
Sequence Strobes() { return ClosingStrobes(); }
Sequence Nothing() { return {}; }

Sequence FullInTvOn() {
    return Scaler(0x0020) + Clock(0x0020) + Format() + Video() + Filter() + Level() + Report() +
           Strobes();
}
// While blanked, the video and level groups keep 0x4B, 0x4C and the white
// level as the blanking left them.
Sequence BlankVideo() { return VideoGroup(Blanked(kNtscMLevels), kRevision); }
Sequence BlankLevel() { return LevelGroup(Blanked(kNtscMLevels), kRevision); }
Sequence FullInTvBlank() {
    return Scaler(0x0020) + Clock(0x0020) + Format() + BlankVideo() + Filter() + BlankLevel() +
           Strobes();
}
Sequence FullInTvOff() { return Scaler(0x0038) + Clock(0x0038) + Filter() + Level() + Strobes(); }
Sequence FullInTvDisabled() { return Filter() + Level(); }

struct GroupCase {
    const char* name;
    uint32_t state;
    tr917::ChangeFlags flags;
    Sequence (*expected)();

    friend void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }
};

class GroupSelectionTest : public ProgramTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupSelectionTest, WritesTheSelectedGroupsAndRefreshesTheRanges) {
    const GroupCase& c = GetParam();
    ASSERT_TRUE(Initialize({.outputState = c.state}));
    SpoilRanges(record());

    EXPECT_TRUE(Program(c.flags));
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(c.expected())));
    ExpectRanges(record(), kNtscM800x600);
    EXPECT_EQ(record()->OutputState, c.state);
}

constexpr tr917::ChangeFlags kAll = tr917::kChangeAll;

INSTANTIATE_TEST_SUITE_P(
    TvOn, GroupSelectionTest,
    ::testing::Values(
        GroupCase{"NoFlag", TvOn, 0, Nothing},
        GroupCase{"MaxUnscaled", TvOn, VP_FLAGS_MAX_UNSCALED, Nothing},
        GroupCase{"Flicker", TvOn, VP_FLAGS_FLICKER, Filter},
        GroupCase{"Brightness", TvOn, VP_FLAGS_BRIGHTNESS, Level},
        GroupCase{"Contrast", TvOn, VP_FLAGS_CONTRAST, Level},
        GroupCase{"BrightnessAndContrast", TvOn, VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST, Level},
        GroupCase{"FlickerAndBrightness", TvOn, VP_FLAGS_FLICKER | VP_FLAGS_BRIGHTNESS,
                  [] { return Filter() + Level(); }},
        GroupCase{"ChangeOutputFormat", TvOn, CHANGE_OUTPUT_FORMAT, Format},
        GroupCase{"TvMode", TvOn, VP_FLAGS_TV_MODE, FullInTvOn},
        GroupCase{"TvStandard", TvOn, VP_FLAGS_TV_STANDARD, FullInTvOn},
        GroupCase{"Overscan", TvOn, VP_FLAGS_OVERSCAN, FullInTvOn},
        GroupCase{"All", TvOn, kAll, FullInTvOn}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TvBlank, GroupSelectionTest,
    ::testing::Values(GroupCase{"NoFlag", TvBlank, 0, Nothing},
                      GroupCase{"MaxUnscaled", TvBlank, VP_FLAGS_MAX_UNSCALED, Nothing},
                      GroupCase{"Flicker", TvBlank, VP_FLAGS_FLICKER, Filter},
                      GroupCase{"Brightness", TvBlank, VP_FLAGS_BRIGHTNESS, BlankLevel},
                      GroupCase{"Contrast", TvBlank, VP_FLAGS_CONTRAST, BlankLevel},
                      GroupCase{"ChangeOutputFormat", TvBlank, CHANGE_OUTPUT_FORMAT, Format},
                      // Every group and the strobes, but no TimingCallback.
                      GroupCase{"TvMode", TvBlank, VP_FLAGS_TV_MODE, FullInTvBlank},
                      GroupCase{"All", TvBlank, kAll, FullInTvBlank}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TvOff, GroupSelectionTest,
    ::testing::Values(GroupCase{"NoFlag", TvOff, 0, Nothing},
                      GroupCase{"MaxUnscaled", TvOff, VP_FLAGS_MAX_UNSCALED, Nothing},
                      GroupCase{"Flicker", TvOff, VP_FLAGS_FLICKER, Filter},
                      GroupCase{"Brightness", TvOff, VP_FLAGS_BRIGHTNESS, Level},
                      GroupCase{"Contrast", TvOff, VP_FLAGS_CONTRAST, Level},
                      // The output-format group does not run in TvOff.
                      GroupCase{"ChangeOutputFormat", TvOff, CHANGE_OUTPUT_FORMAT, Nothing},
                      // Scaler, clock, filter, level and strobes; no output-format or
                      // video group, no TimingCallback.
                      GroupCase{"TvStandard", TvOff, VP_FLAGS_TV_STANDARD, FullInTvOff},
                      GroupCase{"All", TvOff, kAll, FullInTvOff}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TvDisabled, GroupSelectionTest,
    ::testing::Values(GroupCase{"NoFlag", TvDisabled, 0, Nothing},
                      GroupCase{"MaxUnscaled", TvDisabled, VP_FLAGS_MAX_UNSCALED, Nothing},
                      GroupCase{"Flicker", TvDisabled, VP_FLAGS_FLICKER, Filter},
                      GroupCase{"Brightness", TvDisabled, VP_FLAGS_BRIGHTNESS, Level},
                      GroupCase{"Contrast", TvDisabled, VP_FLAGS_CONTRAST, Level},
                      GroupCase{"ChangeOutputFormat", TvDisabled, CHANGE_OUTPUT_FORMAT, Nothing},
                      // Only the filter and level groups, even on a full pass.
                      GroupCase{"Overscan", TvDisabled, VP_FLAGS_OVERSCAN, FullInTvDisabled},
                      GroupCase{"All", TvDisabled, kAll, FullInTvDisabled}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What the output states leave besides the register writes
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, FullPassInTvDisabledStillUpdatesTheLastProgrammedPosition) {
    ASSERT_TRUE(Initialize({.outputState = TvDisabled}));
    // Initialize's pass ran with 100/100 and then centred the position.
    ASSERT_EQ(state().LastPositionX, 100);
    ASSERT_EQ(record()->PositionX, 106);
    ASSERT_EQ(record()->PositionY, 70);

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(FullInTvDisabled())));
    EXPECT_EQ(state().LastPositionX, 106);
    EXPECT_EQ(state().LastPositionY, 70);
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

TEST_F(ProgramTest, FullPassInTvOffLeavesTheScalerLatchAt1AndReportsNoTiming) {
    ASSERT_TRUE(Initialize({.outputState = TvOff}));
    chip().SetRegister(0x7E, 0x00);

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(FullInTvOff())));
    EXPECT_EQ(chip().Register(0x7E), 1);
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

TEST_F(ProgramTest, FullPassInTvBlankReportsNoTiming) {
    ASSERT_TRUE(Initialize({.outputState = TvBlank}));

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(FullInTvBlank())));
    EXPECT_EQ(chip().Register(0x7E), 0);
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

TEST_F(ProgramTest, ChangeOutputFormatRewritesOnlyTheOutputBits) {
    ASSERT_TRUE(Initialize());
    state().OutputFormat = 1;

    EXPECT_TRUE(Program(CHANGE_OUTPUT_FORMAT));
    // 0x0020 read; 0x0418 cleared, 0x0010 set.
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(OutputFormatGroup(0x0020, 0x0030))));
}

// ---------------------------------------------------------------------------
// VP_FLAGS_POSITION
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, PositionUnchangedSinceTheLastFullPassWritesNothing) {
    ASSERT_TRUE(Initialize());
    ASSERT_EQ(device().ApplySettings(), TR917_TRUE);  // last programmed: 106/70
    host_.ClearLogs();
    SpoilRanges(record());

    EXPECT_TRUE(Program(VP_FLAGS_POSITION));
    EXPECT_THAT(host_.Events(), IsEmpty());
    ExpectRanges(record(), kNtscM800x600);
}

struct PositionCase {
    const char* name;
    int32_t positionX, positionY;
    // Position 100 is the first-pass column (Reg00 106, Reg04 856
    // for X; VSyncStart 634 for Y), the midpoints the second-pass one.
    uint32_t reg00, reg04, vSyncStart;

    friend void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }
};

class PositionChangedTest : public ProgramTest,
                            public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionChangedTest, MakesAFullPassAndRecordsTheNewPosition) {
    const PositionCase& c = GetParam();
    ASSERT_TRUE(Initialize());
    ASSERT_EQ(device().ApplySettings(), TR917_TRUE);  // last programmed: 106/70
    host_.ClearLogs();
    record()->PositionX = c.positionX;
    record()->PositionY = c.positionY;

    EXPECT_TRUE(Program(VP_FLAGS_POSITION));
    TimingValues timing = kNtscM800x600;
    timing.scaler.reg00 = c.reg00;
    timing.scaler.reg04 = c.reg04;
    timing.report.VerticalSyncStart = c.vSyncStart;
    timing.report.VerticalSyncEnd = c.vSyncStart + 2;
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(FullPassInTvOn(
                    timing, kNtscMLevels, {0x0020, 0x0020, 0x0020, 0x0020}, kRevision))));
    EXPECT_THAT(host_.Timings(), ElementsAre(sim::TimingCall{record(), timing.report, 8}));
    EXPECT_EQ(state().LastPositionX, c.positionX);
    EXPECT_EQ(state().LastPositionY, c.positionY);
}

INSTANTIATE_TEST_SUITE_P(OneCoordinate, PositionChangedTest,
                         ::testing::Values(PositionCase{"XChanged", 100, 70, 106, 856, 664},
                                           PositionCase{"YChanged", 106, 100, 100, 862, 634}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Overscan: the scan sizes that reach the computations
// ---------------------------------------------------------------------------

struct OverscanCase {
    const char* name;
    int32_t overscanX, overscanY;
    int32_t scanSizeX, scanSizeY;  // the EncoderState's
    const TimingValues* programmed;

    friend void PrintTo(const OverscanCase& c, std::ostream* os) { *os << c.name; }
};

class OverscanTest : public ProgramTest, public ::testing::WithParamInterface<OverscanCase> {};

TEST_P(OverscanTest, ProgramsTheScanSizesOfTheRule) {
    const OverscanCase& c = GetParam();
    ASSERT_TRUE(Initialize({.desktopWidth = 640, .desktopHeight = 480}));
    record()->OverscanX = c.overscanX;
    record()->OverscanY = c.overscanY;
    state().ScanSizeX = c.scanSizeX;
    state().ScanSizeY = c.scanSizeY;
    // The documented cases are computed with the first-pass position.
    record()->PositionX = 100;
    record()->PositionY = 100;

    EXPECT_TRUE(Program(VP_FLAGS_OVERSCAN));
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(FullPassInTvOn(
                    *c.programmed, kNtscMLevels, {0x0020, 0x0020, 0x0020, 0x0020}, kRevision))));
    EXPECT_THAT(host_.Timings(), ElementsAre(sim::TimingCall{record(), c.programmed->report, 8}));
    ExpectRanges(record(), *c.programmed);
    // The stored settings are not touched.
    EXPECT_EQ(state().ScanSizeX, c.scanSizeX);
    EXPECT_EQ(state().ScanSizeY, c.scanSizeY);
}

INSTANTIATE_TEST_SUITE_P(
    NtscM640x480, OverscanTest,
    ::testing::Values(
        // Both overscan values 1000: 400 and 600, whatever the EncoderState holds.
        OverscanCase{"Both1000Stored1000", 1000, 1000, 1000, 1000, &kNtscM640x480Scan400x600},
        OverscanCase{"Both1000StoredMinus1000And0", 1000, 1000, -1000, 0,
                     &kNtscM640x480Scan400x600},
        // Any other combination: the EncoderState's scan sizes.
        OverscanCase{"1000And999", 1000, 999, 1000, 1000, &kNtscM640x480Scan1000x1000},
        OverscanCase{"999And1000", 999, 1000, 1000, 1000, &kNtscM640x480Scan1000x1000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// An unsupported desktop size
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, UnsupportedDesktopSizeBecomes800x600AndThatModeIsProgrammed) {
    ASSERT_TRUE(Initialize());
    record()->DesktopWidth = 1024;
    record()->DesktopHeight = 768;

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_EQ(record()->DesktopWidth, 800u);
    EXPECT_EQ(record()->DesktopHeight, 600u);
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(FullPassInTvOn(
                    kNtscM800x600, kNtscMLevels, {0x0020, 0x0020, 0x0020, 0x0020}, kRevision))));
    EXPECT_THAT(host_.Timings(), ElementsAre(sim::TimingCall{record(), kNtscM800x600.report, 8}));
}

TEST_F(ProgramTest, UnsupportedDesktopSizeFallsBackEvenOnAPassThatWritesNothing) {
    ASSERT_TRUE(Initialize({.desktopWidth = 640, .desktopHeight = 480}));
    record()->DesktopWidth = 1280;
    record()->DesktopHeight = 1024;
    SpoilRanges(record());

    EXPECT_TRUE(Program(0));
    EXPECT_EQ(record()->DesktopWidth, 800u);
    EXPECT_EQ(record()->DesktopHeight, 600u);
    EXPECT_THAT(host_.Events(), IsEmpty());
    ExpectRanges(record(), kNtscM800x600);  // the 800x600 ranges
}

// ---------------------------------------------------------------------------
// The ranges and the TimingCallback
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, RangesChangedByTheTimingCallbackAreStoredAgain) {
    ASSERT_TRUE(Initialize());
    SpoilRanges(record());
    std::vector<int32_t> seenByHost;
    host_.SetTimingHook([&](DeviceRecord* device, TimingReport*, uint32_t) {
        seenByHost = {device->PositionXMin, device->PositionXMax, device->PositionYMin,
                      device->PositionYMax};
        device->PositionXMin = 7;
        device->PositionXMax = 8;
        device->PositionYMin = 9;
        device->PositionYMax = 10;
    });

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    // Stored before the callback (step 4), and again after it.
    EXPECT_THAT(seenByHost, ElementsAre(0, 212, 0, 140));
    ExpectRanges(record(), kNtscM800x600);
    // The pass goes on with its strobes.
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(FullInTvOn())));
}

// Each of the four words alone: the module must notice any one of them.
struct RangeWordCase {
    const char* name;
    int32_t DeviceRecord::*word;

    friend void PrintTo(const RangeWordCase& c, std::ostream* os) { *os << c.name; }
};

class OneRangeWordTest : public ProgramTest, public ::testing::WithParamInterface<RangeWordCase> {};

TEST_P(OneRangeWordTest, ChangedByTheTimingCallbackIsStoredAgain) {
    ASSERT_TRUE(Initialize());
    int32_t DeviceRecord::*word = GetParam().word;
    host_.SetTimingHook(
        [word](DeviceRecord* device, TimingReport*, uint32_t) { device->*word = 1000; });

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    ExpectRanges(record(), kNtscM800x600);
}

INSTANTIATE_TEST_SUITE_P(Words, OneRangeWordTest,
                         ::testing::Values(RangeWordCase{"XMin", &DeviceRecord::PositionXMin},
                                           RangeWordCase{"XMax", &DeviceRecord::PositionXMax},
                                           RangeWordCase{"YMin", &DeviceRecord::PositionYMin},
                                           RangeWordCase{"YMax", &DeviceRecord::PositionYMax}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Value encodings
// ---------------------------------------------------------------------------

struct Reg08Case {
    const char* name;
    int32_t scanSizeX;  // chosen to give `reg08` on 640x480 NTSC-M
    int32_t reg08;
    uint32_t written;
    uint8_t reg08Byte, reg09Byte;

    friend void PrintTo(const Reg08Case& c, std::ostream* os) { *os << c.name; }
};

class Reg08EncodingTest : public ProgramTest, public ::testing::WithParamInterface<Reg08Case> {};

TEST_P(Reg08EncodingTest, UsesTheSignedEncoding) {
    const Reg08Case& c = GetParam();
    // The computation gives the Reg08 wanted.
    tr917::SetupParams p{};
    p.StandardIndex = tr917::kStdNtscM;
    p.ModeIndex = 0;
    p.PositionX = 100;
    p.PositionY = 100;
    p.ScanSizeX = c.scanSizeX;
    ASSERT_TRUE(tr917::ComputeTiming(&p));
    ASSERT_EQ(p.Reg08, c.reg08);

    ASSERT_TRUE(Initialize({.desktopWidth = 640, .desktopHeight = 480}));
    state().ScanSizeX = c.scanSizeX;
    // Initialize's pass left 0xFE (Reg08 -2) in 0x08; mark 0x09 as well.
    chip().SetWord(0x08, 0xA5A5);

    EXPECT_TRUE(Program(VP_FLAGS_OVERSCAN));
    const std::vector<sim::Event>& events = host_.Events();
    ASSERT_GT(events.size(), 9u);
    // The ninth write of the scaler group, after 0x7E, the control word,
    // 0x34, 0x0A and the four scaler words.
    EXPECT_THAT(events[9], sim::Write(0x08, c.written, 2));
    EXPECT_EQ(chip().Register(0x08), c.reg08Byte);
    EXPECT_EQ(chip().Register(0x09), c.reg09Byte);
}

INSTANTIATE_TEST_SUITE_P(Values, Reg08EncodingTest,
                         ::testing::Values(Reg08Case{"Positive5", 400, 5, 0x0500, 0x00, 0x05},
                                           Reg08Case{"Zero", 100, 0, 0x0000, 0x00, 0x00},
                                           Reg08Case{"NegativeMinus3", -50, -3, 0x00FD, 0xFD,
                                                     0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, WhiteLevel823IsWrittenAs03CD) {
    ASSERT_TRUE(Initialize());  // NTSC-M, defaults: WhiteLevel 823
    chip().SetWord(0x5E, 0x0000);

    EXPECT_TRUE(Program(VP_FLAGS_BRIGHTNESS));
    EXPECT_THAT(host_.Events(),
                ElementsAre(sim::Write(0x4E, 0x0047, 2), sim::Write(0x5E, 0x03CD, 2),
                            sim::Write(0x60, 0x80, 1), sim::Write(0x62, 0x80, 1)));
    EXPECT_EQ(chip().Register(0x5E), 0xCD);  // bits 9..2
    EXPECT_EQ(chip().Register(0x5F), 0x03);  // bits 1..0
}

}  // namespace
}  // namespace program_test
