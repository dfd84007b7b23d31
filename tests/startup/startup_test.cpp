// SPDX-License-Identifier: MIT
// Initialize from end to end, as a host drives it: the encoder found at
// 0x94, at 0xD4 or nowhere; the record it leaves; the desktop size; the
// output format that reaches the control word; the failures on the way; and
// the position centred in the ranges of the first pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_bench.h"

namespace {

using host_bench::ChipSetup;
using host_bench::HostTest;
using host_bench::kAddressNtsc;
using host_bench::kAddressPal;
using host_bench::kRevision;
using host_bench::RecordImage;
using sim::At;
using sim::FailedAccess;
using sim::Read;
using sim::Write;
using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

using AccessMatchers = std::vector<::testing::Matcher<const sim::Access&>>;

// The last `n` accesses of the host's log.
std::vector<sim::Access> Tail(const sim::Host& host, size_t n) {
    const std::vector<sim::Access>& all = host.Accesses();
    return {all.end() - static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
}

// The record a host fills with this pattern wherever it sets nothing, so
// that a start-up value of 0 is seen to be written.
constexpr uint8_t kPattern = 0xA5;

// Writes the start-up values of every field that start-up sets, as the
// module documents them, over a copy of the record the host handed in; a
// test then states only what detection, the chip and the pass change.
void WriteStartupTable(RecordImage& image, uint32_t outputState) {
    DeviceRecord& r = *image.operator->();
    r.BusAddress = BUS_ADDRESS_IDLE;
    if (outputState == TvOn) {
        r.TvStandard = VP_TV_STANDARD_NTSC_M;
    }
    r.AvailableStandards = 0x000200FF;
    r.OverscanX = 0;
    r.OverscanY = 0;
    r.FlickerFilter = 1000;
    r.Brightness = 50;
    r.Contrast = 50;
    r.PositionX = 100;
    r.PositionY = 100;
    r.PositionXMin = 1;
    r.PositionXMax = 200;
    r.PositionYMin = 1;
    r.PositionYMax = 200;
    r.Spare1 = 50;
    r.Spare2 = 50;
    r.VideoMode = 0;
    r.Reserved = 0;
    r.DefaultStandard = VP_TV_STANDARD_NTSC_M;
    EncoderState& s = r.State;
    s.StateSize = 68;
    s.Color = 50;
    s.Sharpness = 1000;
    s.ChromaFilter = 1;
    s.LumaFilter = 1;
    s.OutputFormat = 3;
    s.EncoderOption = 0;
    s.ScanSizeX = 0;
    s.ScanSizeY = 0;
    s.Reserved = 0;
    s.ChipRevision = 0;
    s.MaxUnscaledX = 0;
    s.MaxUnscaledY = 0;
    s.LastPositionX = -1;
    s.LastPositionY = -1;
    s.LastStandard = VP_TV_STANDARD_NTSC_M;
    s.EncoderAddress = 0;
}

// ---------------------------------------------------------------------------
// Detection at the two addresses
// ---------------------------------------------------------------------------

struct DetectionCase {
    const char* name;
    std::optional<uint8_t> chipAt;  // nullopt: no encoder on the bus
    uint32_t outputState;
    uint32_t hostTvStandard;  // TvStandard as the host left it
    bool started;
    uint32_t encoderAddress;
    uint32_t defaultStandard;  // DefaultStandard and LastStandard
    uint32_t tvStandard;
    size_t unansweredProbes;  // leading accesses to an address nobody acknowledges

    friend void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }
};

class DetectionTest : public HostTest, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(DetectionTest, ProbesTheAddressesInOrderAndTakesTheStandardOfTheOneThatAnswers) {
    const DetectionCase& c = GetParam();
    ChipSetup chip;
    chip.address = c.chipAt;
    MakeDevice({.outputState = c.outputState, .fill = kPattern}, chip);
    record()->TvStandard = c.hostTvStandard;
    RecordImage expected = Image();

    EXPECT_EQ(device().Initialize(), c.started ? TR917_TRUE : TR917_FALSE);

    if (!c.started) {
        // Nothing past the two probes: the start-up values, the last
        // address tried and the standard of the start-up.
        WriteStartupTable(expected, c.outputState);
        expected->State.EncoderAddress = kAddressNtsc;
        EXPECT_THAT(RecordChanges(expected, Image()), IsEmpty());
    }

    EXPECT_EQ(state().EncoderAddress, c.encoderAddress);
    EXPECT_EQ(record()->DefaultStandard, c.defaultStandard);
    EXPECT_EQ(state().LastStandard, c.defaultStandard);
    EXPECT_EQ(record()->TvStandard, c.tvStandard);
    EXPECT_EQ(state().ChipRevision, c.started ? kRevision : 0u);
    EXPECT_EQ(state().MaxUnscaledX, c.started ? 800u : 0u);
    EXPECT_EQ(state().MaxUnscaledY, c.started ? 600u : 0u);
    EXPECT_EQ(record()->OutputState, c.outputState);

    // The candidates are tried in the order 0x94, 0xD4; each probe of an
    // address that nobody acknowledges ends at its first access.
    const std::vector<sim::Access>& accesses = host_.Accesses();
    ASSERT_GE(accesses.size(), c.unansweredProbes);
    const uint8_t candidates[] = {kAddressPal, kAddressNtsc};
    for (size_t i = 0; i < c.unansweredProbes; ++i) {
        EXPECT_THAT(accesses[i], AllOf(FailedAccess(), At(candidates[i]))) << "access " << i;
    }
    const std::vector<sim::Access> rest(accesses.begin() + static_cast<std::ptrdiff_t>(c.unansweredProbes),
                                        accesses.end());
    if (c.chipAt) {
        // Everything after the probes goes to the address that answered,
        // starting with the probe there.
        EXPECT_THAT(rest, Each(At(*c.chipAt)));
        ASSERT_THAT(rest, Not(IsEmpty()));
        EXPECT_THAT(rest.front(), Read(0x0C, 0x0000, 2));
    } else {
        // No encoder: nothing after the two probes.
        EXPECT_THAT(rest, IsEmpty());
        EXPECT_THAT(host_.Timings(), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, DetectionTest,
    ::testing::Values(
        DetectionCase{"At94InTvOn", kAddressPal, TvOn, 0, true, kAddressPal,
                      VP_TV_STANDARD_PAL_B, VP_TV_STANDARD_PAL_B, 0},
        DetectionCase{"At94InTvOffKeepsTheHostsStandard", kAddressPal, TvOff,
                      VP_TV_STANDARD_PAL_H, true, kAddressPal, VP_TV_STANDARD_PAL_B,
                      VP_TV_STANDARD_PAL_H, 0},
        DetectionCase{"OnlyAtD4InTvOn", kAddressNtsc, TvOn, 0, true, kAddressNtsc,
                      VP_TV_STANDARD_NTSC_M, VP_TV_STANDARD_NTSC_M, 1},
        DetectionCase{"OnlyAtD4InTvOffKeepsTheHostsStandard", kAddressNtsc, TvOff,
                      VP_TV_STANDARD_PAL_H, true, kAddressNtsc, VP_TV_STANDARD_NTSC_M,
                      VP_TV_STANDARD_PAL_H, 1},
        DetectionCase{"NoneInTvOn", std::nullopt, TvOn, 0, false, kAddressNtsc,
                      VP_TV_STANDARD_NTSC_M, VP_TV_STANDARD_NTSC_M, 2},
        DetectionCase{"NoneInTvBlankKeepsTheHostsStandard", std::nullopt, TvBlank,
                      VP_TV_STANDARD_PAL_H, false, kAddressNtsc, VP_TV_STANDARD_NTSC_M,
                      VP_TV_STANDARD_PAL_H, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The record after a successful start
// ---------------------------------------------------------------------------

struct RecordCase {
    const char* name;
    uint8_t chipAt;
    uint32_t outputState;
    uint32_t hostTvStandard;
    uint32_t tvStandard;
    uint32_t defaultStandard;
    int32_t positionXMax, positionYMax;  // of the first pass; the minima are 0
    int32_t positionX, positionY;        // the midpoints

    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

class StartupRecordTest : public HostTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(StartupRecordTest, HoldsEveryStartupValueAndLeavesTheHostsFieldsAlone) {
    const RecordCase& c = GetParam();
    // A host that fills its record with a pattern, and a chip that powers up
    // with its control word disabled.
    sim::DeviceSetup setup{.outputState = c.outputState, .fill = kPattern};
    MakeDevice(setup, {.address = c.chipAt, .controlWord = 0x001B});
    record()->TvStandard = c.hostTvStandard;
    RecordImage expected = Image();

    ASSERT_EQ(device().Initialize(), TR917_TRUE);

    WriteStartupTable(expected, c.outputState);
    // What detection, the chip and the pass of the start change.
    expected->TvStandard = c.tvStandard;
    expected->DesktopWidth = 800;
    expected->DesktopHeight = 600;
    expected->PositionX = c.positionX;
    expected->PositionY = c.positionY;
    expected->PositionXMin = 0;
    expected->PositionXMax = c.positionXMax;
    expected->PositionYMin = 0;
    expected->PositionYMax = c.positionYMax;
    expected->DefaultStandard = c.defaultStandard;
    EncoderState& s = expected->State;
    s.ChipRevision = kRevision;
    s.MaxUnscaledX = 800;
    s.MaxUnscaledY = 600;
    // The pass of the start-up runs with the start-up position.
    s.LastPositionX = 100;
    s.LastPositionY = 100;
    s.LastStandard = c.defaultStandard;
    s.EncoderAddress = c.chipAt;
    // BusHandle, the callbacks, DesktopWidth/Height as set, and bytes 17..19
    // keep what the host put there.
    EXPECT_THAT(RecordChanges(expected, Image()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupRecordTest,
    ::testing::Values(RecordCase{"NtscMAtD4InTvOn", kAddressNtsc, TvOn, 0x5A5A5A5A,
                                 VP_TV_STANDARD_NTSC_M, VP_TV_STANDARD_NTSC_M, 212, 140,
                                 106, 70},
                      RecordCase{"PalHAt94InTvOff", kAddressPal, TvOff, VP_TV_STANDARD_PAL_H,
                                 VP_TV_STANDARD_PAL_H, VP_TV_STANDARD_PAL_B, 204, 115, 102,
                                 57}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The desktop size
// ---------------------------------------------------------------------------

struct DesktopCase {
    uint32_t width, height;  // as the host set them
    uint32_t programmedWidth, programmedHeight;
    uint32_t reportedHeight;  // the timing's active lines (720x480 is timed with 487)
};

class DesktopSizeTest : public HostTest, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(DesktopSizeTest, AnUnsupportedSizeBecomes800x600AndTheStartSucceeds) {
    const DesktopCase& c = GetParam();
    MakeDevice({.desktopWidth = c.width, .desktopHeight = c.height});

    EXPECT_EQ(device().Initialize(), TR917_TRUE);

    EXPECT_EQ(record()->DesktopWidth, c.programmedWidth);
    EXPECT_EQ(record()->DesktopHeight, c.programmedHeight);
    ASSERT_THAT(host_.Timings(), SizeIs(1));
    EXPECT_EQ(host_.Timings()[0].report.HorizontalActive, c.programmedWidth);
    EXPECT_EQ(host_.Timings()[0].report.VerticalActive, c.reportedHeight);
}

INSTANTIATE_TEST_SUITE_P(Startup, DesktopSizeTest,
                         ::testing::Values(DesktopCase{1024, 768, 800, 600, 600},
                                           DesktopCase{801, 600, 800, 600, 600},
                                           DesktopCase{640, 480, 640, 480, 480},
                                           DesktopCase{720, 480, 720, 480, 487}));

// ---------------------------------------------------------------------------
// The stored output format reaches the control word
// ---------------------------------------------------------------------------

struct OutputFormatCase {
    const char* name;
    uint32_t storedFormat;
    uint32_t outputState;
    bool started;
    uint32_t stateAfter;
    std::vector<uint32_t> controlWrites;  // every write to 0x0C, in order

    friend void PrintTo(const OutputFormatCase& c, std::ostream* os) { *os << c.name; }
};

class StoredOutputFormatTest : public HostTest,
                               public ::testing::WithParamInterface<OutputFormatCase> {};

TEST_P(StoredOutputFormatTest, IsInPlaceBeforeTheFirstPass) {
    const OutputFormatCase& c = GetParam();
    hive_.Write(host_bench::HiveText({host_bench::Dword("OutputFormat", c.storedFormat)}));
    MakeDevice({.outputState = c.outputState});

    EXPECT_EQ(device().Initialize(), c.started ? TR917_TRUE : TR917_FALSE);

    EXPECT_EQ(state().OutputFormat, c.storedFormat);
    EXPECT_EQ(record()->OutputState, c.stateAfter);
    // 0x001B by start-up, the enable sequence, the scaler and clock groups,
    // then the output-format group and step 10 (or the fall-back).
    EXPECT_THAT(WritesTo(0x0C), ElementsAreArray(c.controlWrites));
    EXPECT_EQ(chip().Word(0x0C), c.controlWrites.back());
    if (!c.started) {
        EXPECT_EQ(record()->TvStandard, 0u);
        EXPECT_EQ(record()->PositionX, 100) << "centred although the start failed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StoredOutputFormatTest,
    ::testing::Values(
        OutputFormatCase{"Format1InTvOn", 1, TvOn, true, TvOn,
                         {0x001B, 0x0019, 0x0018, 0x0038, 0x003C, 0x0038, 0x0030, 0x0030}},
        OutputFormatCase{"Format4InTvOn", 4, TvOn, true, TvOn,
                         {0x001B, 0x0019, 0x0018, 0x0038, 0x003C, 0x0038, 0x0420, 0x0420}},
        OutputFormatCase{"Format7InTvOnEndsDisabled", 7, TvOn, false, TvDisabled,
                         {0x001B, 0x0019, 0x0018, 0x0038, 0x003C, 0x0038, 0x001B}},
        OutputFormatCase{"Format7InTvOffIsNotLookedAt", 7, TvOff, true, TvOff,
                         {0x001B, 0x0019, 0x0018, 0x0038, 0x003C, 0x0038, 0x0038}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Failures on the way
// ---------------------------------------------------------------------------

bool IsRead(const sim::Access& a, uint8_t reg) {
    return a.op == sim::Access::Op::kRead && a.reg == reg;
}
bool IsWrite(const sim::Access& a, uint8_t reg, uint32_t value) {
    return a.op == sim::Access::Op::kWrite && a.reg == reg && a.value == value;
}

struct FailureCase {
    const char* name;
    uint32_t hostOutputState;
    // The access whose take fails; empty for none.
    std::function<bool(const sim::Access&)> failing;
    uint32_t occurrence;
    AccessMatchers tail;  // the last accesses of the start
    uint32_t stateAfter;
    uint32_t tvStandardAfter;
    uint32_t chipRevision;
    uint32_t maxUnscaledX, maxUnscaledY;
    uint32_t desktopWidth, desktopHeight;  // the host set 1024x768
    uint16_t controlWord;                  // register 0x0C afterwards

    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class StartupFailureTest : public HostTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, ReturnsFalseAndStopsWhereItFailed) {
    const FailureCase& c = GetParam();
    const sim::DeviceSetup setup{.outputState = c.hostOutputState,
                                 .desktopWidth = 1024,
                                 .desktopHeight = 768,
                                 .fill = kPattern};
    if (c.failing) {
        const uint32_t take =
            host_bench::TakeOfStartupAccess(setup, ChipSetup{}, c.failing, c.occurrence);
        ASSERT_NE(take, 0u);
        host_.FailTake(take);
    }
    MakeDevice(setup);
    // Kept only when the start-up neither selects a standard nor falls back.
    record()->TvStandard = VP_TV_STANDARD_PAL_H;
    RecordImage expected = Image();

    EXPECT_EQ(device().Initialize(), TR917_FALSE);

    EXPECT_THAT(Tail(host_, c.tail.size()), ElementsAreArray(c.tail));
    EXPECT_THAT(host_.Timings(), IsEmpty());
    EXPECT_EQ(record()->OutputState, c.stateAfter);
    EXPECT_EQ(record()->TvStandard, c.tvStandardAfter);
    EXPECT_EQ(state().ChipRevision, c.chipRevision);
    EXPECT_EQ(state().MaxUnscaledX, c.maxUnscaledX);
    EXPECT_EQ(state().MaxUnscaledY, c.maxUnscaledY);
    EXPECT_EQ(record()->DesktopWidth, c.desktopWidth);
    EXPECT_EQ(record()->DesktopHeight, c.desktopHeight);
    EXPECT_EQ(chip().Word(0x0C), c.controlWord);
    // The whole record: the start-up values, the encoder found at 0xD4, and
    // what the case got as far as; no pass went through and nothing was
    // centred.
    WriteStartupTable(expected, c.hostOutputState);
    expected->OutputState = c.stateAfter;
    expected->TvStandard = c.tvStandardAfter;
    expected->DesktopWidth = c.desktopWidth;
    expected->DesktopHeight = c.desktopHeight;
    expected->State.EncoderAddress = kAddressNtsc;
    expected->State.ChipRevision = c.chipRevision;
    expected->State.MaxUnscaledX = c.maxUnscaledX;
    expected->State.MaxUnscaledY = c.maxUnscaledY;
    EXPECT_THAT(RecordChanges(expected, Image()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupFailureTest,
    ::testing::Values(
        FailureCase{"RevisionReadFails", TvOn, [](const sim::Access& a) { return IsRead(a, 0x32); },
                    1, {FailedAccess()}, TvOn, VP_TV_STANDARD_NTSC_M, 0, 0, 0, 1024, 768, 0x0000},
        // The write of 0x34 is still made; SetOutputState is not called and
        // the host's output state stays.
        FailureCase{"DisableWriteFails", TvOn,
                    [](const sim::Access& a) { return IsWrite(a, 0x0C, 0x001B); }, 1,
                    {FailedAccess(), Write(0x34, 0x8000, 2)}, TvOn, VP_TV_STANDARD_NTSC_M,
                    kRevision, 800, 600, 800, 600, 0x0000},
        FailureCase{"Register34WriteFails", TvOn,
                    [](const sim::Access& a) { return IsWrite(a, 0x34, 0x8000); }, 1,
                    {Write(0x0C, 0x001B, 2), FailedAccess()}, TvOn, VP_TV_STANDARD_NTSC_M,
                    kRevision, 800, 600, 800, 600, 0x001B},
        // The first read of SetOutputState (the second of 0x0C): it falls
        // back to TvDisabled.
        FailureCase{"OutputStateChangeFails", TvOn,
                    [](const sim::Access& a) { return IsRead(a, 0x0C); }, 2,
                    {Write(0x34, 0x8000, 2), FailedAccess(), Write(0x0C, 0x001B, 2)},
                    TvDisabled, 0, kRevision, 800, 600, 800, 600, 0x001B},
        // An output state the module does not know: refused before any
        // register is read, and the fall-back writes 0x001B.
        FailureCase{"HostLeftOutputState5", 5, {}, 0,
                    {Write(0x0C, 0x001B, 2), Write(0x34, 0x8000, 2), Write(0x0C, 0x001B, 2)},
                    TvDisabled, 0, kRevision, 800, 600, 800, 600, 0x001B}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The centred position
// ---------------------------------------------------------------------------

struct CentringCase {
    const char* name;
    uint8_t chipAt;  // decides the standard
    uint32_t width, height;
    int32_t positionXMax, positionYMax;
    int32_t positionX, positionY;
    uint32_t firstReg00;   // register 0x00 as the start-up's pass wrote it
    uint32_t secondReg00;  // and as the next full pass writes it

    friend void PrintTo(const CentringCase& c, std::ostream* os) { *os << c.name; }
};

class CentringTest : public HostTest, public ::testing::WithParamInterface<CentringCase> {};

TEST_P(CentringTest, CentresInTheRangesOfTheFirstPassAndProgramsItWithTheNextPass) {
    const CentringCase& c = GetParam();
    MakeDevice({.desktopWidth = c.width, .desktopHeight = c.height}, {.address = c.chipAt});

    ASSERT_EQ(device().Initialize(), TR917_TRUE);

    EXPECT_EQ(record()->PositionXMin, 0);
    EXPECT_EQ(record()->PositionXMax, c.positionXMax);
    EXPECT_EQ(record()->PositionYMin, 0);
    EXPECT_EQ(record()->PositionYMax, c.positionYMax);
    EXPECT_EQ(record()->PositionX, c.positionX);
    EXPECT_EQ(record()->PositionY, c.positionY);
    EXPECT_EQ(state().LastPositionX, 100);
    EXPECT_EQ(state().LastPositionY, 100);
    ASSERT_THAT(WritesTo(0x00), Not(IsEmpty()));
    EXPECT_EQ(WritesTo(0x00).back(), c.firstReg00);

    host_.ClearLogs();
    ASSERT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(WritesTo(0x00), ElementsAre(c.secondReg00));
    EXPECT_EQ(state().LastPositionX, c.positionX);
    EXPECT_EQ(state().LastPositionY, c.positionY);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, CentringTest,
    ::testing::Values(CentringCase{"NtscM640x480", kAddressNtsc, 640, 480, 213, 109, 106, 54, 107, 101},
                      CentringCase{"NtscM720x480", kAddressNtsc, 720, 480, 185, 34, 92, 17, 93, 100},
                      CentringCase{"Pal720x576", kAddressPal, 720, 576, 185, 29, 92, 14, 93, 100},
                      CentringCase{"Pal800x600", kAddressPal, 800, 600, 204, 115, 102, 57, 102, 100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
