// SPDX-License-Identifier: MIT
// VIDEOPARAMETERS sets: what each flag stores, and how the change is made to
// take effect (Reapply for a standard or a mode, otherwise a pass limited to
// what the flags name). Every block is 80 bytes long: the module must touch
// nothing past dwContrast.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "params_bench.h"

namespace params_test {
namespace {

using host_bench::RecordImage;
using sim::Read;
using sim::Write;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// ---------------------------------------------------------------------------
// The TV standard
// ---------------------------------------------------------------------------

struct StandardCase {
    const char* name;
    uint32_t startState;
    uint32_t standard;  // dwTVStandard
    // What the request returns. FALSE does not mean that nothing happened: the fields below are
    // checked in either case, and the failing rows expect the device to end in TvDisabled.
    bool result;
    uint32_t stateAfter;
    uint32_t tvStandardAfter;
    // Kept apart from tvStandardAfter because the two can part: standard 0 clears TvStandard but
    // leaves LastStandard alone, and a standard that cannot be resolved is still remembered here
    // while TvStandard goes to 0.
    uint32_t lastStandardAfter;
    // The complete bus log, in order, for the switch or for the fallback.
    Events events;

    friend void PrintTo(const StandardCase& c, std::ostream* os) { *os << c.name; }
};

class StandardSetTest : public ParamsTest, public ::testing::WithParamInterface<StandardCase> {};

// The standard alone decides the state that follows: a resolvable one leads to TvOn even from
// TvOff, 0 leads to TvOff, and one that cannot be resolved leads to TvDisabled.
TEST_P(StandardSetTest, SelectsTheOutputStateAndReapplies) {
    const StandardCase& c = GetParam();
    ASSERT_TRUE(Start(c.startState));
    VideoParametersBlock set = VideoSet(VP_FLAGS_TV_STANDARD);
    set->dwTVStandard = c.standard;

    // Compared with the row's result instead of asserted true, since the fallback rows expect
    // FALSE and their record is checked afterwards.
    EXPECT_EQ(Request(set), c.result);

    EXPECT_EQ(record()->OutputState, c.stateAfter);
    EXPECT_EQ(record()->TvStandard, c.tvStandardAfter);
    EXPECT_EQ(state().LastStandard, c.lastStandardAfter);
    // The default standard is not part of this request. It stays NTSC-M whichever standard is
    // sent, even when the output falls back.
    EXPECT_EQ(record()->DefaultStandard, VP_TV_STANDARD_NTSC_M);
    EXPECT_THAT(host_.Events(), ElementsAreArray(c.events));
}

// The output falls back to TvDisabled: the pass cannot resolve the
// standard and writes nothing, then 0x001B goes to the control word.
Events Fallback() { return Events{ReadOf(0x0C, 2), Write(0x0C, 0x001B, 2)}; }

// TwoBitsFromTvOn joins two standards that are each valid alone. The combination matches neither,
// so it takes the same path as WinVgaFromTvOff, and LastStandard keeps both bits.
INSTANTIATE_TEST_SUITE_P(
    Set, StandardSetTest,
    ::testing::Values(
        StandardCase{"PalBFromTvOff", TvOff, VP_TV_STANDARD_PAL_B, true, TvOn,
                     VP_TV_STANDARD_PAL_B, VP_TV_STANDARD_PAL_B, OutputStateChange(TvOn)},
        StandardCase{"NtscJFromTvOn", TvOn, VP_TV_STANDARD_NTSC_M_J, true, TvOn,
                     VP_TV_STANDARD_NTSC_M_J, VP_TV_STANDARD_NTSC_M_J, OutputStateChange(TvOn)},
        StandardCase{"ZeroFromTvOn", TvOn, 0, true, TvOff, 0, VP_TV_STANDARD_NTSC_M,
                     OutputStateChange(TvOff)},
        StandardCase{"WinVgaFromTvOff", TvOff, VP_TV_STANDARD_WIN_VGA, false, TvDisabled, 0,
                     VP_TV_STANDARD_WIN_VGA, Fallback()},
        StandardCase{"TwoBitsFromTvOn", TvOn, VP_TV_STANDARD_NTSC_M | VP_TV_STANDARD_PAL_B,
                     false, TvDisabled, 0, VP_TV_STANDARD_NTSC_M | VP_TV_STANDARD_PAL_B,
                     Fallback()}),
    [](const auto& info) { return std::string(info.param.name); });

// A fixture without parameters for what the table above does not look at: the timing handed to the
// host, and a sequence of several requests.
class StandardSetTimingTest : public ParamsTest {};

TEST_F(StandardSetTimingTest, PalBFromTvOffReportsThePalTimingToTheHost) {
    ASSERT_TRUE(Start(TvOff));
    VideoParametersBlock set = VideoSet(VP_FLAGS_TV_STANDARD);
    set->dwTVStandard = VP_TV_STANDARD_PAL_B;

    ASSERT_TRUE(Request(set));

    // An assertion, because the next line indexes the list and would read past its end if no
    // timing had been reported. It also rules out a second report for one switch.
    ASSERT_THAT(host_.Timings(), SizeIs(1));
    const sim::TimingCall& call = host_.Timings()[0];
    // The host receives the device's own record as the identity of the caller, so the pointers
    // themselves are compared.
    EXPECT_EQ(call.device, record());
    EXPECT_EQ(call.eight, 8u);
    // 800x600 on PAL-B/D/G/H/I with the position centred by start-up
    // (PositionY 70 in the vertical span 0..115).
    const TimingReport& r = call.report;
    // Blanking starts where the active area ends and lasts to the total: 800 to 1056 across and
    // 600 to 735 down. Sync lies inside it, 64 wide (898 to 962) and 2 lines high (629 to 631).
    // The order of the fields here has to match the expected list.
    EXPECT_THAT((std::vector<uint32_t>{r.HorizontalTotal, r.HorizontalActive, r.HorizontalBlankStart,
                                       r.HorizontalBlankEnd, r.HorizontalSyncStart,
                                       r.HorizontalSyncEnd, r.VerticalTotal, r.VerticalActive,
                                       r.VerticalBlankStart, r.VerticalBlankEnd, r.VerticalSyncStart,
                                       r.VerticalSyncEnd, r.TimingFlags}),
                ElementsAre(1056, 800, 800, 1056, 898, 962, 735, 600, 600, 735, 629, 631, 0x85));
    // The 625-line bit in the control word.
    EXPECT_EQ(chip().Word(0x0C), 0x0120u);
}

// Switching off through standard 0 must not lose the choice made before it: LastStandard is what a
// later switch to TvOn takes the standard from.
TEST_F(StandardSetTimingTest, Standard0KeepsLastStandardForTheNextSwitchToTvOn) {
    ASSERT_TRUE(Start());
    VideoParametersBlock palI = VideoSet(VP_FLAGS_TV_STANDARD);
    palI->dwTVStandard = VP_TV_STANDARD_PAL_I;
    ASSERT_TRUE(Request(palI));
    VideoParametersBlock off = VideoSet(VP_FLAGS_TV_STANDARD);
    off->dwTVStandard = 0;
    ASSERT_TRUE(Request(off));
    // The precondition of the test: output off and no current standard, so that PAL-I can come
    // back only from LastStandard.
    ASSERT_EQ(record()->OutputState, static_cast<uint32_t>(TvOff));
    ASSERT_EQ(record()->TvStandard, 0u);
    // Drops the timings and events of the two requests above, so that the single timing expected
    // below belongs to the switch to TvOn.
    host_.ClearLogs();

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_TRUE);

    EXPECT_EQ(record()->TvStandard, VP_TV_STANDARD_PAL_I);
    ASSERT_THAT(host_.Timings(), SizeIs(1));
    // 735 is the vertical total of the PAL timing checked in the test above, so the switch really
    // ran on PAL and did not just store the standard.
    EXPECT_EQ(host_.Timings()[0].report.VerticalTotal, 735u);
}

// ---------------------------------------------------------------------------
// The video mode
// ---------------------------------------------------------------------------

struct ModeCase {
    const char* name;
    uint32_t startState;
    uint32_t flags;
    // 5 when the sent mode survives, 0 when another flag of the same request clears it afterwards.
    uint32_t videoModeAfter;
    // 1000 is the value from before the request: 500 is sent in every case but stored just when
    // the flicker flag is set.
    int32_t flickerAfter;

    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class ModeSetTest : public ParamsTest, public ::testing::WithParamInterface<ModeCase> {};

// A mode alone must reprogram the device without moving it to another state, so a device in TvOff
// stays there although its registers are written again.
TEST_P(ModeSetTest, ReappliesInTheCurrentState) {
    const ModeCase& c = GetParam();
    ASSERT_TRUE(Start(c.startState));
    VideoParametersBlock set = VideoSet(c.flags);
    set->dwMode = 5;
    // Filled in for every row, so a row without the flicker flag shows that the field is ignored.
    set->dwFlickerFilter = 500;

    EXPECT_TRUE(Request(set));

    EXPECT_EQ(record()->VideoMode, c.videoModeAfter);
    EXPECT_EQ(record()->FlickerFilter, c.flickerAfter);
    EXPECT_EQ(record()->OutputState, c.startState);
    // A complete reprogramming, not the filter group alone.
    EXPECT_THAT(host_.Events(), ElementsAreArray(OutputStateChange(c.startState)));
}

INSTANTIATE_TEST_SUITE_P(
    Set, ModeSetTest,
    ::testing::Values(ModeCase{"ModeInTvOn", TvOn, VP_FLAGS_TV_MODE, 5, 1000},
                      ModeCase{"ModeInTvOff", TvOff, VP_FLAGS_TV_MODE, 5, 1000},
                      // The flicker row comes after the mode row and resets it.
                      ModeCase{"ModeAndFlicker", TvOn, VP_FLAGS_TV_MODE | VP_FLAGS_FLICKER, 0,
                               500}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The position
// ---------------------------------------------------------------------------

struct PositionCase {
    const char* name;
    // Unsigned as in the block, while the record holds signed values: 0xFFFFFFFF is sent for -1
    // and 0x80000000 for the lowest 32-bit number. Both are stored as 0.
    uint32_t sentX, sentY;
    int32_t storedX, storedY;
    bool fullPass;
    // A row with fullPass set must give a value here, since the test dereferences it without a
    // check; a row without a pass leaves it empty.
    std::optional<uint32_t> reg00;  // the scaler's input offset, on a full pass

    friend void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }
};

class PositionSetTest : public ParamsTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(PositionSetTest, StoresANegativePositionAs0AndReprogramsOnlyWhenItMoved) {
    const PositionCase& c = GetParam();
    ASSERT_TRUE(Start());
    VideoParametersBlock set = VideoSet(VP_FLAGS_POSITION);
    set->dwPositionX = c.sentX;
    set->dwPositionY = c.sentY;

    EXPECT_TRUE(Request(set));

    EXPECT_EQ(record()->PositionX, c.storedX);
    EXPECT_EQ(record()->PositionY, c.storedY);
    // Storing a position also drops the video mode, even when the position did not move and
    // nothing is written.
    EXPECT_EQ(record()->VideoMode, 0u);
    if (c.fullPass) {
        EXPECT_THAT(host_.Events(), ElementsAreArray(FullPass(TvOn)));
        // The last programmed position follows the stored one once a pass has run. The next
        // position request is compared with it to decide whether anything moved.
        EXPECT_EQ(state().LastPositionX, c.storedX);
        EXPECT_EQ(state().LastPositionY, c.storedY);
        EXPECT_THAT(WritesTo(0x00), ElementsAre(*c.reg00));
    } else {
        // Storing and programming are separate: the record takes the new position above, yet the
        // bus stays silent because the chip already has it.
        EXPECT_THAT(host_.Events(), IsEmpty());
    }
}

// BothNegative puts the lowest 32-bit number in X, where merely flipping the sign would overflow;
// it too has to end at 0. There is no matching upper limit, as the 5000 shows.
INSTANTIATE_TEST_SUITE_P(
    Set, PositionSetTest,
    ::testing::Values(
        PositionCase{"NegativeX", 0xFFFFFFFF, 20, 0, 20, true, 0},
        PositionCase{"BothNegative", 0x80000000, 0xFFFFFFFE, 0, 0, true, 0},
        PositionCase{"AboveTheRangeIsStoredAsSent", 150, 5000, 150, 5000, true, 53},
        // Start-up programmed 100, 100 and then centred the position without
        // programming it: moving back to 100, 100 is no move.
        PositionCase{"TheLastProgrammedPosition", 100, 100, 100, 100, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Brightness and contrast
// ---------------------------------------------------------------------------

struct LevelCase {
    const char* name;
    uint32_t flags;
    uint32_t brightness, contrast;  // as sent
    // A value whose flag is missing keeps its start value of 50, whatever was sent. 0xFFFFFFEC
    // comes back as -20: it is stored with its sign and is limited just for the registers.
    int32_t storedBrightness, storedContrast;
    // The encoding puts the level divided by 4 in the low byte and the remainder in the two bits
    // above it. Level 630 is 157 * 4 + 2, hence 0x029D; level 603 is 150 * 4 + 3, hence 0x0396.
    uint32_t black, white;  // 0x4E and 0x5E in the split encoding

    friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class LevelSetTest : public ParamsTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelSetTest, StoresTheValueAsSentAndWritesOnlyTheLevelGroup) {
    const LevelCase& c = GetParam();
    ASSERT_TRUE(Start());
    VideoParametersBlock set = VideoSet(c.flags);
    set->dwBrightness = c.brightness;
    set->dwContrast = c.contrast;

    EXPECT_TRUE(Request(set));

    EXPECT_EQ(record()->Brightness, c.storedBrightness);
    EXPECT_EQ(record()->Contrast, c.storedContrast);
    // 0x60 and 0x62 belong to the same group and are expected at 0x80 in every row, so a level
    // change must leave the colour gain as it was.
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(LevelGroup({{0x4E, c.black}, {0x5E, c.white}, {0x60, 0x80},
                                             {0x62, 0x80}})));

    // Reads the values back through a get: the caller must see what it sent, such as 150, and not
    // the limited 100 that was programmed.
    VideoParametersBlock get = VideoGet();
    ASSERT_TRUE(Request(get));
    EXPECT_EQ(get->dwBrightness, static_cast<uint32_t>(c.storedBrightness));
    EXPECT_EQ(get->dwContrast, static_cast<uint32_t>(c.storedContrast));
}

// NTSC-M levels: brightness 100 gives black 504, white 1023; brightness 0
// black 240 (the blank level), white 603; contrast 0 black 240, white 617;
// both 100 black 630, white 1023.
INSTANTIATE_TEST_SUITE_P(
    Set, LevelSetTest,
    ::testing::Values(
        LevelCase{"Brightness150ProgramsBrightness100", VP_FLAGS_BRIGHTNESS, 150, 0, 150, 50,
                  0x007E, 0x03FF},
        LevelCase{"NegativeBrightnessProgramsBrightness0", VP_FLAGS_BRIGHTNESS, 0xFFFFFFEC, 0, -20,
                  50, 0x003C, 0x0396},
        LevelCase{"Contrast0", VP_FLAGS_CONTRAST, 0, 0, 50, 0, 0x003C, 0x019A},
        LevelCase{"BothAt100", VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST, 100, 100, 100, 100,
                  0x029D, 0x03FF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Flags that store nothing
// ---------------------------------------------------------------------------

struct NothingStoredCase {
    const char* name;
    uint32_t startState;
    uint32_t flags;
    uint16_t controlWord;  // register 0x0C before the set
    // Empty for all but the output-format bit in TvOn: a pass that has nothing to write must not
    // even read a register.
    Events events;

    friend void PrintTo(const NothingStoredCase& c, std::ostream* os) { *os << c.name; }
};

class NothingStoredTest : public ParamsTest,
                          public ::testing::WithParamInterface<NothingStoredCase> {};

TEST_P(NothingStoredTest, RunsThePassWithTheFlagsAsSent) {
    const NothingStoredCase& c = GetParam();
    ASSERT_TRUE(Start(c.startState));
    // Sets the control word behind the module's back, so the one read in the log has a known value
    // and stale output bits are there to be cleared: 0x0438 becomes 0x0020.
    chip().SetWord(0x0C, c.controlWord);
    VideoParametersBlock set = VideoSet(c.flags);
    // From here on each field gets a value that the started device does not hold, so a field
    // stored without its flag shows up in the record comparison.
    set->dwMode = 9;
    set->dwTVStandard = VP_TV_STANDARD_PAL_B;
    set->dwFlickerFilter = 1;
    set->dwOverScanX = 2;
    set->dwOverScanY = 3;
    set->dwMaxUnscaledX = 640;
    set->dwMaxUnscaledY = 480;
    set->dwPositionX = 4;
    set->dwPositionY = 5;
    set->dwBrightness = 6;
    set->dwContrast = 7;
    // Taken before the two ranges below are spoiled. The record matches it again only if the pass
    // has recomputed both.
    const RecordImage expected = Image();
    // The pass refreshes the position ranges even when it writes nothing.
    record()->PositionXMin = -5;
    record()->PositionYMax = 999;

    EXPECT_TRUE(Request(set));

    EXPECT_THAT(RecordChanges(expected, Image()), IsEmpty());
    EXPECT_THAT(host_.Events(), ElementsAreArray(c.events));
}

// OutputFormatBitInTvOff sends the same flag as the row before it, but in TvOff the pass leaves
// the control word alone, so 0x0038 stays and no event is logged.
INSTANTIATE_TEST_SUITE_P(
    Set, NothingStoredTest,
    ::testing::Values(
        NothingStoredCase{"NoFlags", TvOn, 0, 0x0020, {}},
        NothingStoredCase{"MaxUnscaled", TvOn, VP_FLAGS_MAX_UNSCALED, 0x0020, {}},
        NothingStoredCase{"AnUnknownBit", TvOn, 0x00000100, 0x0020, {}},
        // The output-format bit of the pass: the output bits are rewritten
        // from OutputFormat 3 (none set).
        NothingStoredCase{"OutputFormatBitInTvOn", TvOn, CHANGE_OUTPUT_FORMAT, 0x0438,
                          {Read(0x0C, 0x0438, 2), Write(0x0C, 0x0020, 2)}},
        NothingStoredCase{"OutputFormatBitInTvOff", TvOff, CHANGE_OUTPUT_FORMAT, 0x0038, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace params_test
