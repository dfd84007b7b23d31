// SPDX-License-Identifier: MIT
// The two private property sets: which values each accepts and how it
// stores them, the output bits, sets that refuse a value or change nothing,
// the save after every EncoderSettingSet set and none after a
// ControlRangeSet set, and the scan sizes that take over from the overscan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "params_bench.h"

namespace params_test {
namespace {

using host_bench::Dword;
using host_bench::HiveText;
using host_bench::RecordImage;
using host_bench::SettingsOf;
using host_bench::StoredSettings;
using host_bench::ValueLines;
using sim::Read;
using sim::Write;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Reads 32 bits at byte offset 4 * word, which must lie inside EncoderState. Signed fields come
// back as their bit pattern: a scan size of -1000 reads as 0xFFFFFC18, the same number that the
// cast in the case table yields.
uint32_t StateWord(const EncoderState& state, size_t word) {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&state) + 4 * word, 4);
    return value;
}

// EncoderState word numbers.
enum : size_t {
    kColor = 1,
    kSharpness = 2,
    // Chroma stands before luma here, while in ControlRangeSet luma has index 6 and chroma index
    // 7. The two orders must not be mixed up when a case is added.
    kChromaFilter = 3,
    kLumaFilter = 4,
    kOutputFormat = 5,
    kEncoderOption = 6,
    kScanSizeX = 7,
    kScanSizeY = 8,
};

// ---------------------------------------------------------------------------
// Accepted and refused values
// ---------------------------------------------------------------------------

enum class Via { kControlRange, kEncoderSetting };

// One set of a single value on a freshly started device, sent through either property set and
// checked against one word of the state.
struct ValueCase {
    // Becomes part of the test's name, so it must be made of characters that GoogleTest allows
    // there and be unique within its instantiation. Color100 may appear in both tables because
    // each has its own prefix.
    const char* name;
    Via via;
    // In the ControlRangeSet rows the mask is 1 shifted left by `index`, for example 0x008 for
    // index 3. The two have to agree, or the value lands in a descriptor that the request does not
    // select.
    uint32_t mask;
    size_t word;      // the EncoderState word; for ControlRangeSet the control's
    // Read only for Via::kControlRange; the EncoderSettingSet rows leave it at 0 and find their
    // place through `word`.
    uint32_t index;   // descriptor index
    uint32_t value;   // as sent
    bool accepted;
    // For a refused value this is what the state held before the set, such as 50 for Color, 1000
    // for Sharpness or 3 for OutputFormat.
    uint32_t stored;  // the word afterwards

    // GoogleTest finds this overload by argument-dependent lookup and prints the case's name
    // instead of its raw bytes.
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class SetValueTest : public ParamsTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SetValueTest, AcceptsTheValuesOfTheRangeAndStoresSwitchesAs0Or1) {
    const ValueCase& c = GetParam();
    // Both filter switches stored off, so that a switch turned on shows.
    hive_.Write(HiveText({Dword("ChromaFilter", 0), Dword("LumaFilter", 0)}));
    // Initialize loads the stored settings into the state, so the hive has to be filled before
    // this call.
    ASSERT_TRUE(Start());
    bool result = false;
    if (c.via == Via::kControlRange) {
        ControlRangeSetBlock set = ControlSet(c.mask);
        set->Controls[c.index].Value = c.value;
        result = Request(set);
    } else {
        // Writing by word number lets one path serve all the rows: word 1 goes to Color itself,
        // word 8 to 4 * 7 = 28 bytes behind it.
        EncoderSettingSetBlock set = SettingSet(c.mask);
        // The block's setting words mirror EncoderState words 1 to 8; the
        // other scan size of the shared bit stays at a valid 0.
        std::memcpy(set.bytes() + offsetof(EncoderSettingBlock, Color) + 4 * (c.word - 1),
                    &c.value, 4);
        result = Request(set);
    }

    EXPECT_EQ(result, c.accepted);
    EXPECT_EQ(StateWord(state(), c.word), c.stored);
    // An accepted value must reach the chip even if it equals the one in force: Sharpness1000
    // sends the value the state already holds and still has to leave events in the log.
    if (c.accepted) {
        EXPECT_THAT(host_.Events(), Not(IsEmpty()));
    } else {
        EXPECT_THAT(host_.Steps(), IsEmpty()) << "a set with a refused value runs no pass";
    }
}

// The rows sit on both sides of each limit. 0xFFFFFFFF would be -1 as a signed number, which a
// check of the upper limit alone would let through. The filter switches take any nonzero value and
// store 1; 0x80000000 shows that neither the low bits alone nor a signed "greater than 0" decides
// this.
INSTANTIATE_TEST_SUITE_P(
    ControlRangeSet, SetValueTest,
    ::testing::Values(
        ValueCase{"Sharpness0", Via::kControlRange, 0x001, kSharpness, 0, 0, true, 0},
        ValueCase{"Sharpness1000", Via::kControlRange, 0x001, kSharpness, 0, 1000, true, 1000},
        ValueCase{"Sharpness1001", Via::kControlRange, 0x001, kSharpness, 0, 1001, false, 1000},
        ValueCase{"SharpnessAllOnes", Via::kControlRange, 0x001, kSharpness, 0, 0xFFFFFFFF, false,
                  1000},
        ValueCase{"Color100", Via::kControlRange, 0x008, kColor, 3, 100, true, 100},
        ValueCase{"Color101", Via::kControlRange, 0x008, kColor, 3, 101, false, 50},
        ValueCase{"ColorAllOnes", Via::kControlRange, 0x008, kColor, 3, 0xFFFFFFFF, false, 50},
        ValueCase{"LumaFilter7", Via::kControlRange, 0x040, kLumaFilter, 6, 7, true, 1},
        ValueCase{"ChromaFilterTopBit", Via::kControlRange, 0x080, kChromaFilter, 7, 0x80000000,
                  true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// OutputFormat accepts 1 to 4, so 0 and 5 leave the initial 3 in place. The scan sizes are signed
// with limits of -1000 and 1000; a refused one leaves the initial 0. EncoderOption is stored like
// a switch, 5 becoming 1.
INSTANTIATE_TEST_SUITE_P(
    EncoderSettingSet, SetValueTest,
    ::testing::Values(
        ValueCase{"Color100", Via::kEncoderSetting, SETTING_COLOR, kColor, 0, 100, true, 100},
        ValueCase{"Color101", Via::kEncoderSetting, SETTING_COLOR, kColor, 0, 101, false, 50},
        ValueCase{"ColorAllOnes", Via::kEncoderSetting, SETTING_COLOR, kColor, 0, 0xFFFFFFFF,
                  false, 50},
        ValueCase{"Sharpness0", Via::kEncoderSetting, SETTING_SHARPNESS, kSharpness, 0, 0, true,
                  0},
        ValueCase{"Sharpness1001", Via::kEncoderSetting, SETTING_SHARPNESS, kSharpness, 0, 1001,
                  false, 1000},
        ValueCase{"ChromaFilter7", Via::kEncoderSetting, SETTING_CHROMA_FILTER, kChromaFilter, 0,
                  7, true, 1},
        ValueCase{"LumaFilter7", Via::kEncoderSetting, SETTING_LUMA_FILTER, kLumaFilter, 0, 7,
                  true, 1},
        ValueCase{"OutputFormat0", Via::kEncoderSetting, SETTING_OUTPUT_FORMAT, kOutputFormat, 0,
                  0, false, 3},
        ValueCase{"OutputFormat1", Via::kEncoderSetting, SETTING_OUTPUT_FORMAT, kOutputFormat, 0,
                  1, true, 1},
        ValueCase{"OutputFormat4", Via::kEncoderSetting, SETTING_OUTPUT_FORMAT, kOutputFormat, 0,
                  4, true, 4},
        ValueCase{"OutputFormat5", Via::kEncoderSetting, SETTING_OUTPUT_FORMAT, kOutputFormat, 0,
                  5, false, 3},
        ValueCase{"EncoderOption5", Via::kEncoderSetting, SETTING_ENCODER_OPTION, kEncoderOption,
                  0, 5, true, 1},
        ValueCase{"ScanSizeXMinus1000", Via::kEncoderSetting, SETTING_SCAN_SIZE, kScanSizeX, 0,
                  static_cast<uint32_t>(-1000), true, static_cast<uint32_t>(-1000)},
        ValueCase{"ScanSizeXMinus1001", Via::kEncoderSetting, SETTING_SCAN_SIZE, kScanSizeX, 0,
                  static_cast<uint32_t>(-1001), false, 0},
        ValueCase{"ScanSizeY1000", Via::kEncoderSetting, SETTING_SCAN_SIZE, kScanSizeY, 0, 1000,
                  true, 1000},
        ValueCase{"ScanSizeY1001", Via::kEncoderSetting, SETTING_SCAN_SIZE, kScanSizeY, 0, 1001,
                  false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The output bits of ControlRangeSet
// ---------------------------------------------------------------------------

class OutputBitsTest : public ParamsTest {};

TEST_F(OutputBitsTest, AsOneSetChangeFormat3To4WithOneOutputFormatPass) {
    ASSERT_TRUE(Start());
    // 0x700 is 0x100 + 0x200 + 0x400, the mask bits of OutputBit4, OutputBit2 and OutputBit1.
    ControlRangeSetBlock set = ControlSet(0x700);
    set->Controls[CONTROL_OUTPUT_BIT4].Value = 1;
    set->Controls[CONTROL_OUTPUT_BIT2].Value = 0;
    set->Controls[CONTROL_OUTPUT_BIT1].Value = 0;

    EXPECT_TRUE(Request(set));

    EXPECT_EQ(state().OutputFormat, 4u);
    // Format 3 is binary 011 and becomes 100. A single read and write shows that the pass runs
    // once, after all three bits are merged; 0x0400 is added to the register and the 0x0020
    // already there is kept.
    EXPECT_THAT(host_.Events(), ElementsAre(Read(0x0C, 0x0020, 2), Write(0x0C, 0x0420, 2)));
}

struct BitStepsCase {
    const char* name;
    uint32_t outputState;
    bool results[3];  // of the sets of OutputBit4, OutputBit2, OutputBit1
    // The complete log of each step, in order; an empty list means that the step must log nothing
    // at all.
    Events events[3];

    friend void PrintTo(const BitStepsCase& c, std::ostream* os) { *os << c.name; }
};

class OutputBitStepsTest : public ParamsTest, public ::testing::WithParamInterface<BitStepsCase> {};

TEST_P(OutputBitStepsTest, PassThroughTheInvalidFormats7And5) {
    const BitStepsCase& c = GetParam();
    ASSERT_TRUE(Start(c.outputState));
    struct Step {
        uint32_t mask, index, value, formatAfter;
    };
    // Each step changes one bit of the format left by the step before: 3 (011) gains bit 4 and is
    // 7 (111), loses bit 2 and is 5 (101), loses bit 1 and is 4 (100). The steps therefore cannot
    // be reordered without new expected values.
    const Step steps[] = {{0x100, CONTROL_OUTPUT_BIT4, 1, 7},
                          {0x200, CONTROL_OUTPUT_BIT2, 0, 5},
                          {0x400, CONTROL_OUTPUT_BIT1, 0, 4}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "set " << i + 1);
        // events[i] describes one step only, so the log of the previous step has to go first.
        host_.ClearLogs();
        ControlRangeSetBlock set = ControlSet(steps[i].mask);
        set->Controls[steps[i].index].Value = steps[i].value;

        EXPECT_EQ(Request(set), c.results[i]);

        // The invalid 7 and 5 stay in the state even when the request returns false, since the
        // next step builds on them. EncoderSettingSet differs: it refuses a format of 5 and keeps
        // the old one.
        EXPECT_EQ(state().OutputFormat, steps[i].formatAfter);
        EXPECT_EQ(record()->OutputState, c.outputState) << "a failed pass changes no state";
        EXPECT_THAT(host_.Events(), ElementsAreArray(c.events[i]));
    }
}

// The same three sets give different results by output state. In TvOn the formats 7 and 5 make the
// pass fail after the read; in TvOff no step looks at the format, so all three sets return true.
INSTANTIATE_TEST_SUITE_P(
    ControlRangeSet, OutputBitStepsTest,
    ::testing::Values(
        // The output-format group reads 0x0C and writes nothing for 7 and 5.
        BitStepsCase{"InTvOn",
                     TvOn,
                     {false, false, true},
                     {{ReadOf(0x0C, 2)},
                      {ReadOf(0x0C, 2)},
                      {Read(0x0C, 0x0020, 2), Write(0x0C, 0x0420, 2)}}},
        // No output-format group in TvOff.
        BitStepsCase{"InTvOff", TvOff, {true, true, true}, {{}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Refused values in a set of several
// ---------------------------------------------------------------------------

class RefusedValueTest : public ParamsTest {};

TEST_F(RefusedValueTest, ControlRangeSetStoresTheAcceptedRowsAndRunsNoPass) {
    ASSERT_TRUE(Start());
    // 0x009 selects Sharpness (0x001) and Color (0x008), one to be refused and one to be accepted.
    ControlRangeSetBlock set = ControlSet(0x009);
    set->Controls[CONTROL_SHARPNESS].Value = 2000;
    set->Controls[CONTROL_COLOR].Value = 30;
    const std::optional<std::string> hiveBefore = hive_.Read();

    EXPECT_FALSE(Request(set));

    // Rows are judged one by one: the refused sharpness makes the whole request return false and
    // keeps the pass from running, yet the color beside it is stored.
    EXPECT_EQ(state().Color, 30);
    EXPECT_EQ(state().Sharpness, 1000);
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_EQ(hive_.Read(), hiveBefore);
}

TEST_F(RefusedValueTest, EncoderSettingSetJudgesTheTwoScanSizesOneByOneAndSaves) {
    ASSERT_TRUE(Start());
    // Nonzero overscan values are put in place first, since a reset to 0 could not be seen from a
    // start at 0.
    VideoParametersBlock overscan = VideoSet(VP_FLAGS_OVERSCAN);
    overscan->dwOverScanX = 10;
    overscan->dwOverScanY = 20;
    ASSERT_TRUE(Request(overscan));
    // Drops what the overscan request logged, so that the check for no steps covers the scan-size
    // set alone.
    host_.ClearLogs();
    EncoderSettingSetBlock set = SettingSet(SETTING_SCAN_SIZE);
    set->ScanSizeX = 1200;
    set->ScanSizeY = 500;

    EXPECT_FALSE(Request(set));

    // 1200 is above the limit of 1000, so the old 0 stays, while the 500 sent with it is taken.
    EXPECT_EQ(state().ScanSizeX, 0);
    EXPECT_EQ(state().ScanSizeY, 500);
    // One accepted scan size is enough to reset both overscan values, including the one for the
    // axis whose size was refused.
    EXPECT_EQ(record()->OverscanX, 0);
    EXPECT_EQ(record()->OverscanY, 0);
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines({.scanSizeY = 500})));
}

TEST_F(RefusedValueTest, EncoderSettingSetKeepsTheFormatAndSaves) {
    ASSERT_TRUE(Start());
    EncoderSettingSetBlock set = SettingSet(SETTING_OUTPUT_FORMAT);
    set->OutputFormat = 5;

    EXPECT_FALSE(Request(set));

    EXPECT_EQ(state().OutputFormat, 3u);
    EXPECT_THAT(host_.Steps(), IsEmpty());
    // The save does not depend on an accepted value: the settings are written here although the
    // request failed and changed none of them.
    EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines({})));
}

// ---------------------------------------------------------------------------
// Sets that change nothing
// ---------------------------------------------------------------------------

class NoChangeTest : public ParamsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(NoChangeTest, ControlRangeSetWithoutSupportedBitsReturnsTrueAndDoesNothing) {
    ASSERT_TRUE(Start());
    ControlRangeSetBlock set = ControlSet(GetParam());
    // 0 is a value that controls such as Sharpness accept, so a control taken in spite of its mask
    // bit would show up as a change in the record.
    for (ControlRange& c : set->Controls) {
        c.Value = 0;
    }
    const RecordImage before = Image();
    const std::optional<std::string> hiveBefore = hive_.Read();

    EXPECT_TRUE(Request(set));

    EXPECT_THAT(RecordChanges(before, Image()), IsEmpty());
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_EQ(hive_.Read(), hiveBefore);
}

// No bit; the bits of the four unsupported controls; every bit but the
// seven supported ones.
INSTANTIATE_TEST_SUITE_P(ControlRangeSet, NoChangeTest,
                         ::testing::Values(0x000u, 0x036u, ~CONTROL_MASK_SUPPORTED));

TEST_F(RefusedValueTest, EncoderSettingSetWithMask0SavesAndRunsNoPass) {
    ASSERT_TRUE(Start());
    EncoderSettingSetBlock set = SettingSet(0);
    // Both values would be accepted if their bits were set; with mask 0 they must be ignored.
    set->Color = 10;
    set->OutputFormat = 1;
    const RecordImage before = Image();

    EXPECT_TRUE(Request(set));

    EXPECT_THAT(RecordChanges(before, Image()), IsEmpty());
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines({})));
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

class SaveTest : public ParamsTest {};

// The steps run on one device and build on each other, so `saved` is the running total and not the
// effect of one step: the color of 30 from the second step is still expected in the fifth.
TEST_F(SaveTest, EveryEncoderSettingSetSetSavesTheSevenInOrder) {
    ASSERT_TRUE(Start());
    // Starting with no stored settings proves that the first step, with mask 0, writes them by
    // itself.
    ASSERT_THAT(hive_.SettingsValues(), IsEmpty());
    struct Step {
        const char* what;
        uint32_t mask;
        EncoderSettingBlock values;  // the setting words of the block
        bool result;
        StoredSettings saved;
    };
    const auto block = [](uint32_t color, uint32_t sharpness, uint32_t chroma, uint32_t luma,
                          uint32_t format, uint32_t option, int32_t x, int32_t y) {
        // Only the words from Color on are used later, so whatever lies before them can stay zero.
        EncoderSettingBlock b{};
        b.Color = color;
        b.Sharpness = sharpness;
        b.ChromaFilter = chroma;
        b.LumaFilter = luma;
        b.OutputFormat = format;
        b.EncoderOption = option;
        b.ScanSizeX = x;
        b.ScanSizeY = y;
        return b;
    };
    // The blocks carry eight setting words but StoredSettings has seven, as EncoderOption is not
    // saved. In the last step Color, Sharpness and both filters go to 0, which shows that 0 is
    // saved as a value of its own.
    const Step steps[] = {
        {"mask 0", 0, block(1, 2, 0, 0, 1, 1, 3, 4), true, {}},
        {"Color 30", SETTING_COLOR, block(30, 0, 0, 0, 0, 0, 0, 0), true, {.color = 30}},
        {"OutputFormat 5, refused", SETTING_OUTPUT_FORMAT, block(0, 0, 0, 0, 5, 0, 0, 0), false,
         {.color = 30}},
        {"ScanSizeX 1200 refused, ScanSizeY -5", SETTING_SCAN_SIZE,
         block(0, 0, 0, 0, 0, 0, 1200, -5), false, {.color = 30, .scanSizeY = -5}},
        {"EncoderOption 1, not stored", SETTING_ENCODER_OPTION, block(0, 0, 0, 0, 0, 1, 0, 0),
         true, {.color = 30, .scanSizeY = -5}},
        {"all seven and the option", SETTING_MASK_ALL, block(0, 0, 0, 0, 1, 0, 1000, -1000), true,
         {0, 0, 0, 0, 1, 1000, -1000}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EncoderSettingSetBlock set = SettingSet(step.mask);
        // The copy starts at Color so that the front of the block, as SettingSet built it for this
        // mask, is not overwritten.
        std::memcpy(set.bytes() + offsetof(EncoderSettingBlock, Color),
                    reinterpret_cast<const uint8_t*>(&step.values) +
                        offsetof(EncoderSettingBlock, Color),
                    sizeof(EncoderSettingBlock) - offsetof(EncoderSettingBlock, Color));

        EXPECT_EQ(Request(set), step.result);

        // State and hive are compared with the same values, so a setting that is stored but not
        // saved, or saved but not stored, fails the step.
        EXPECT_EQ(SettingsOf(state()), step.saved);
        EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines(step.saved)));
    }
}

TEST_F(SaveTest, AFailedPassStillLeavesTheSetSaved) {
    ASSERT_TRUE(Start());
    EncoderSettingSetBlock set = SettingSet(SETTING_COLOR);
    set->Color = 30;
    host_.FailTake(1);  // the first write of the level group

    // The false comes from the failed pass and not from the value, since 30 is within the range of
    // Color. The state keeps it and the save still happens.
    EXPECT_FALSE(Request(set));

    EXPECT_EQ(state().Color, 30);
    EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines({.color = 30})));
}

TEST_F(SaveTest, AControlRangeSetChangeIsLostAtTheNextStart) {
    ASSERT_TRUE(Start());
    ControlRangeSetBlock set = ControlSet(0x008);
    set->Controls[CONTROL_COLOR].Value = 30;
    ASSERT_TRUE(Request(set));
    ASSERT_EQ(state().Color, 30);
    EXPECT_THAT(hive_.SettingsValues(), IsEmpty());

    // A second Initialize on the same device stands for the next start: it loads the settings
    // again, and as nothing was saved the color returns to 50.
    ASSERT_EQ(device().Initialize(), TR917_TRUE);

    EXPECT_EQ(state().Color, 50);
}

TEST_F(SaveTest, AControlRangeSetChangeIsSavedByTheNextEncoderSettingSetSet) {
    ASSERT_TRUE(Start());
    ControlRangeSetBlock control = ControlSet(0x008);
    control->Controls[CONTROL_COLOR].Value = 30;
    ASSERT_TRUE(Request(control));
    // A set with mask 0 is enough, because the save writes the settings as they stand in the state
    // and not just the ones named in the request.
    EncoderSettingSetBlock nothing = SettingSet(0);
    ASSERT_TRUE(Request(nothing));
    EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines({.color = 30})));

    ASSERT_EQ(device().Initialize(), TR917_TRUE);

    EXPECT_EQ(state().Color, 30);
}

// ---------------------------------------------------------------------------
// The scan sizes take over from the overscan
// ---------------------------------------------------------------------------

class ScanSizeTest : public ParamsTest {};

TEST_F(ScanSizeTest, ASetResetsTheOverscanAndTheFullPassUsesTheScanSizes) {
    ASSERT_TRUE(Start());
    // Both overscan values at 1000: the pass uses the fixed sizes 400 and
    // 600 (horizontal scale -21, vertical total 715 on 800x600 NTSC-M).
    VideoParametersBlock overscan = VideoSet(VP_FLAGS_OVERSCAN);
    overscan->dwOverScanX = 1000;
    overscan->dwOverScanY = 1000;
    ASSERT_TRUE(Request(overscan));
    // The register holds the negative scale as a two's-complement byte: -21 is 256 - 21 = 235, or
    // 0xEB.
    EXPECT_THAT(WritesTo(0x08), ElementsAre(0x00EBu));
    // This has to be an ASSERT, as the next line indexes the list and must not run when it is
    // empty.
    ASSERT_THAT(host_.Timings(), SizeIs(1));
    EXPECT_EQ(host_.Timings()[0].report.VerticalTotal, 715u);
    // Without this the log would hold the events of two full passes, and the checks for exactly
    // one pass below would fail.
    host_.ClearLogs();

    EncoderSettingSetBlock set = SettingSet(SETTING_SCAN_SIZE);
    set->ScanSizeX = -1000;
    set->ScanSizeY = 0;

    EXPECT_TRUE(Request(set));

    // With both back at 0 the overscan no longer decides the sizes, and the pass takes the scan
    // sizes from the state.
    EXPECT_EQ(record()->OverscanX, 0);
    EXPECT_EQ(record()->OverscanY, 0);
    EXPECT_EQ(state().ScanSizeX, -1000);
    EXPECT_EQ(state().ScanSizeY, 0);
    // ScanSizeX -1000 and ScanSizeY 0: scale -42, vertical total 760.
    EXPECT_THAT(host_.Events(), ElementsAreArray(FullPass(TvOn)));
    // -42 as a byte is 256 - 42 = 214, or 0xD6. It differs from the 0xEB of the first pass, so the
    // new size has really been used.
    EXPECT_THAT(WritesTo(0x08), ElementsAre(0x00D6u));
    ASSERT_THAT(host_.Timings(), SizeIs(1));
    EXPECT_EQ(host_.Timings()[0].report.VerticalTotal, 760u);
    EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines({.scanSizeX = -1000})));
}

// ---------------------------------------------------------------------------
// The video mode
// ---------------------------------------------------------------------------

TEST_F(ScanSizeTest, OnlyAnAcceptedValueResetsTheVideoMode) {
    // The order matters: the two requests that must keep the mode come first, on the same device,
    // and the one that resets it comes last.
    ASSERT_TRUE(Start());
    VideoParametersBlock mode = VideoSet(VP_FLAGS_TV_MODE);
    mode->dwMode = 9;
    ASSERT_TRUE(Request(mode));

    ControlRangeSetBlock refused = ControlSet(0x001);
    refused->Controls[CONTROL_SHARPNESS].Value = 2000;
    EXPECT_FALSE(Request(refused));
    EncoderSettingSetBlock nothing = SettingSet(0);
    EXPECT_TRUE(Request(nothing));
    // Neither a refused value nor an empty mask touches the mode, although the second request
    // returns true, so success alone is not what resets it.
    EXPECT_EQ(record()->VideoMode, 9u);

    EncoderSettingSetBlock color = SettingSet(SETTING_COLOR);
    color->Color = 30;
    EXPECT_TRUE(Request(color));
    // One accepted color is enough to take the mode from 9 back to 0.
    EXPECT_EQ(record()->VideoMode, 0u);
}

}  // namespace
}  // namespace params_test
