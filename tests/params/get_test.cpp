// SPDX-License-Identifier: MIT
// The get of each block: the reply, word for word, after start-up and after
// changes; the words a get leaves as sent; and a get that works in every
// output state and after a start that found no encoder, touching neither
// the bus nor the record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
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
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------
// VIDEOPARAMETERS
// ---------------------------------------------------------------------------

struct Reply {
    // The expected words that can differ between cases or are worth stating per case. The cases
    // fill them by position, so a field added or moved here shifts the numbers in each initialiser
    // below.
    uint32_t tvStandard, availableStandards;
    uint32_t flicker, overscanX, overscanY;
    uint32_t maxUnscaledX, maxUnscaledY;
    uint32_t positionX, positionY;
    uint32_t brightness, contrast;
};

// What start-up at 0xD4 in TvOn leaves, position centred in 0..212, 0..140.
constexpr Reply kStartupReply{1, 0x000200FF, 1000, 0, 0, 800, 600, 106, 70, 50, 50};

struct VideoGetCase {
    const char* name;
    // Runs after a successful start and before the logs are cleared and the record is copied, so
    // its own bus traffic and record changes do not count against the get. Null means that the get
    // follows start-up directly.
    void (*prepare)(sim::Device&);  // requests made before the get
    Reply reply;

    friend void PrintTo(const VideoGetCase& c, std::ostream* os) { *os << c.name; }
};

class VideoParametersGetTest : public ParamsTest,
                               public ::testing::WithParamInterface<VideoGetCase> {};

TEST_P(VideoParametersGetTest, WritesTheReplyAndLeavesOffsetModeAndCommandAsSent) {
    const VideoGetCase& c = GetParam();
    ASSERT_TRUE(Start());
    if (c.prepare != nullptr) {
        c.prepare(device());
    }
    host_.ClearLogs();
    VideoParametersBlock get = VideoGet();
    get->dwOffset = 0x11111111;
    get->dwFlags = VP_FLAGS_TV_MODE;  // overwritten, not combined
    get->dwMode = 0x22222222;
    // Every reply word, from dwTVStandard to dwContrast.
    std::memset(get.bytes() + offsetof(VIDEOPARAMETERS, dwTVStandard), 0xEE,
                VideoParametersBlock::kSize - offsetof(VIDEOPARAMETERS, dwTVStandard));
    // Built from a fresh get block, so the words that identify the request must come back as they
    // were sent. The comparison is over the bytes of the whole block and catches a stray write to
    // a word that no line here names.
    VideoParametersBlock expected = VideoGet();
    expected->dwOffset = 0x11111111;
    expected->dwFlags = 0xFE;
    expected->dwMode = 0x22222222;
    expected->dwTVStandard = c.reply.tvStandard;
    // Zero has to be written like the other reply words: one that the get skipped would still hold
    // 0xEEEEEEEE from the fill above.
    expected->dwAvailableModes = 0;
    expected->dwAvailableTVStandard = c.reply.availableStandards;
    expected->dwFlickerFilter = c.reply.flicker;
    expected->dwOverScanX = c.reply.overscanX;
    expected->dwOverScanY = c.reply.overscanY;
    expected->dwMaxUnscaledX = c.reply.maxUnscaledX;
    expected->dwMaxUnscaledY = c.reply.maxUnscaledY;
    expected->dwPositionX = c.reply.positionX;
    expected->dwPositionY = c.reply.positionY;
    expected->dwBrightness = c.reply.brightness;
    expected->dwContrast = c.reply.contrast;
    // The copy must follow the preparing requests, which do change the record; from here on
    // nothing in it may change.
    const RecordImage before = Image();

    EXPECT_TRUE(Request(get));

    EXPECT_THAT(get.Bytes(), ElementsAreArray(expected.Bytes()));
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_THAT(RecordChanges(before, Image()), IsEmpty());
}

// The result of the request is not checked here; the reply of the following get shows which
// standard took effect. A standard of 4 is reported as 4, while 0 is reported as 0x8000.
void SetStandard(sim::Device& device, uint32_t standard) {
    VideoParametersBlock set = VideoSet(VP_FLAGS_TV_STANDARD);
    set->dwTVStandard = standard;
    device.ParameterRequest(set.get());
}

// A standard of 0 and the TvDisabled state give the same reply: the standard reads 0x8000 and that
// bit joins the available ones, 0x000200FF | 0x8000 = 0x000280FF. The remaining words keep their
// start-up values.
INSTANTIATE_TEST_SUITE_P(
    Get, VideoParametersGetTest,
    ::testing::Values(
        VideoGetCase{"AfterStartup", nullptr, kStartupReply},
        VideoGetCase{"AfterStandardPalB", [](sim::Device& d) { SetStandard(d, 4); },
                     Reply{4, 0x000200FF, 1000, 0, 0, 800, 600, 106, 70, 50, 50}},
        VideoGetCase{"AfterStandard0", [](sim::Device& d) { SetStandard(d, 0); },
                     Reply{0x8000, 0x000280FF, 1000, 0, 0, 800, 600, 106, 70, 50, 50}},
        VideoGetCase{"InTvDisabled", [](sim::Device& d) { d.SetOutputState(TvDisabled); },
                     Reply{0x8000, 0x000280FF, 1000, 0, 0, 800, 600, 106, 70, 50, 50}},
        VideoGetCase{"AfterModeSet",
                     [](sim::Device& d) {
                         // A mode set leaves the whole reply as it was after start-up. The 7 does
                         // not show up in dwMode either, because the get leaves that word as the
                         // caller sent it.
                         VideoParametersBlock set = VideoSet(VP_FLAGS_TV_MODE);
                         set->dwMode = 7;
                         d.ParameterRequest(set.get());
                     },
                     kStartupReply},
        // Reported as stored, not as the computations clamp them; only a
        // negative position became 0.
        VideoGetCase{"AfterSetsOutsideTheRanges",
                     [](sim::Device& d) {
                         VideoParametersBlock set =
                             VideoSet(VP_FLAGS_FLICKER | VP_FLAGS_OVERSCAN | VP_FLAGS_POSITION |
                                      VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST);
                         // Read as signed numbers, 0xFFFFFFFB is -5, 0xFFFFFFF6 is -10 and
                         // 0xFFFFFFFF is -1. The overscan and the brightness come back unchanged,
                         // and just the position of -1 is reported as 0. The vertical position of
                         // 5000 stays, although the centred range ends at 140.
                         set->dwFlickerFilter = 2000;
                         set->dwOverScanX = 0xFFFFFFFB;
                         set->dwOverScanY = 7;
                         set->dwPositionX = 0xFFFFFFFF;
                         set->dwPositionY = 5000;
                         set->dwBrightness = 0xFFFFFFF6;
                         set->dwContrast = 300;
                         d.ParameterRequest(set.get());
                     },
                     Reply{1, 0x000200FF, 2000, 0xFFFFFFFB, 7, 800, 600, 0, 5000, 0xFFFFFFF6,
                           300}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// ControlRangeSet
// ---------------------------------------------------------------------------

struct ControlGetCase {
    const char* name;
    std::vector<std::string> hive;  // stored value lines; empty: no values
    // The state in which the device starts. It matters for stored formats, because a start in
    // TvOff accepts a format of 7 without looking at it.
    uint32_t outputState;
    // The Value words of the seven controls, in descriptor order
    // (Sharpness, Color, LumaFilter, ChromaFilter, OutputBit4, 2, 1).
    uint32_t values[7];

    friend void PrintTo(const ControlGetCase& c, std::ostream* os) { *os << c.name; }
};

class ControlRangeGetTest : public ParamsTest,
                            public ::testing::WithParamInterface<ControlGetCase> {};

TEST_P(ControlRangeGetTest, DescribesTheSevenControlsAndLeavesTheOthersAsSent) {
    const ControlGetCase& c = GetParam();
    // The stored values have to be in place before Start, which reads them. The lines are appended
    // to a text made without values, each ended by a carriage return and line feed; a case without
    // lines leaves the fixture's hive as it is.
    if (!c.hive.empty()) {
        std::string text = HiveText({});
        for (const std::string& line : c.hive) {
            text += line + "\r\n";
        }
        hive_.Write(text);
    }
    ASSERT_TRUE(Start(c.outputState));
    ControlRangeSetBlock get = ControlGet();
    get->ControlMask = 0x12345678;
    // Each control gets a filler of its own, such as 0xC0C0C0C2 for index 2, so an entry that was
    // overwritten or copied to another index shows up in the byte comparison.
    for (uint32_t k = 0; k < CONTROL_RANGE_COUNT; ++k) {
        const uint32_t pattern = 0xC0C0C0C0u + k;
        get->Controls[k] = {pattern, pattern, pattern, pattern, pattern};
    }
    ControlRangeSetBlock expected = ControlGet();
    // The copy of the sent block must come before the assignments below: it makes each control
    // that they do not name an expectation of its own, namely that the filler survives.
    std::memcpy(expected.bytes(), get.bytes(), ControlRangeSetBlock::kSize);
    // The mask replaces the 0x12345678 that was sent. 0x7C9 has bits 0, 3, 6, 7, 8, 9 and 10 set,
    // seven in all, as many as the controls described below.
    expected->ControlMask = 0x7C9;
    // Just the first word, the current value, depends on the case. The second is the same in each
    // case and equals what a start without stored values reports as current, for example 1000 here
    // and 50 for Color.
    expected->Controls[CONTROL_SHARPNESS] = {c.values[0], 1000, 0, 1000, 100};
    expected->Controls[CONTROL_COLOR] = {c.values[1], 50, 0, 100, 10};
    expected->Controls[CONTROL_LUMA_FILTER] = {c.values[2], 1, 0, 0, 0};
    expected->Controls[CONTROL_CHROMA_FILTER] = {c.values[3], 1, 0, 0, 0};
    // The output format is reported as three separate switches. The start-up format 3 is 2 + 1 and
    // gives 0, 1, 1 for the bits 4, 2 and 1; a stored 4 gives 1, 0, 0 and a stored 7 gives 1, 1,
    // 1.
    expected->Controls[CONTROL_OUTPUT_BIT4] = {c.values[4], 0, 0, 0, 0};
    expected->Controls[CONTROL_OUTPUT_BIT2] = {c.values[5], 1, 0, 0, 0};
    expected->Controls[CONTROL_OUTPUT_BIT1] = {c.values[6], 1, 0, 0, 0};
    const RecordImage before = Image();

    EXPECT_TRUE(Request(get));

    EXPECT_THAT(get.Bytes(), ElementsAreArray(expected.Bytes()));
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_THAT(RecordChanges(before, Image()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Get, ControlRangeGetTest,
    ::testing::Values(
        ControlGetCase{"AfterStartup", {}, TvOn, {1000, 50, 1, 1, 0, 1, 1}},
        ControlGetCase{"StoredFormat4",
                       {Dword("Sharpness", 300), Dword("Color", 30), Dword("LumaFilter", 0),
                        Dword("OutputFormat", 4)},
                       TvOn,
                       {300, 30, 0, 1, 1, 0, 0}},
        ControlGetCase{"StoredFormat1", {Dword("ChromaFilter", 0), Dword("OutputFormat", 1)},
                       TvOn, {1000, 50, 1, 0, 0, 0, 1}},
        // A format that only the bit switches can make shows all three bits
        // (a start in TvOff does not look at it).
        ControlGetCase{"StoredFormat7", {Dword("OutputFormat", 7)}, TvOff,
                       {1000, 50, 1, 1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// EncoderSettingSet
// ---------------------------------------------------------------------------

class EncoderSettingGetTest : public ParamsTest {};

TEST_F(EncoderSettingGetTest, ReportsTheEightWordsAsStored) {
    // The hive holds unsigned words, so the negative scan size is stored in two's complement:
    // 0xFFFFFF9C is reported as -100.
    hive_.Write(HiveText({Dword("Color", 30), Dword("Sharpness", 500), Dword("ChromaFilter", 0),
                          Dword("LumaFilter", 0), Dword("OutputFormat", 2),
                          Dword("ScanSizeX", 0xFFFFFF9C), Dword("ScanSizeY", 100)}));
    ASSERT_TRUE(Start());
    // The encoder option is set by a request after start-up instead of by a stored value. Its
    // success is asserted, because the get below expects the 1, and the log is cleared afterwards
    // so that only the get is judged.
    EncoderSettingSetBlock option = SettingSet(SETTING_ENCODER_OPTION);
    option->EncoderOption = 1;
    ASSERT_TRUE(Request(option));
    host_.ClearLogs();
    EncoderSettingSetBlock get = SettingGet();
    // A request mask of one bit must not limit the reply: all eight words are still filled in and
    // the mask comes back as 0x7F. The fillers differ from the expected values, so a skipped word
    // is noticed.
    get->SettingMask = 0x01;
    get->Color = get->Sharpness = get->ChromaFilter = get->LumaFilter = 0xEEEEEEEE;
    get->OutputFormat = get->EncoderOption = 0xEEEEEEEE;
    get->ScanSizeX = get->ScanSizeY = -7;
    EncoderSettingSetBlock expected = SettingGet();
    expected->SettingMask = 0x7F;
    expected->Color = 30;
    expected->Sharpness = 500;
    expected->ChromaFilter = 0;
    expected->LumaFilter = 0;
    expected->OutputFormat = 2;
    expected->EncoderOption = 1;
    expected->ScanSizeX = -100;
    expected->ScanSizeY = 100;
    const RecordImage before = Image();

    EXPECT_TRUE(Request(get));

    EXPECT_THAT(get.Bytes(), ElementsAreArray(expected.Bytes()));
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_THAT(RecordChanges(before, Image()), IsEmpty());
}

// ---------------------------------------------------------------------------
// Every output state, and no encoder
// ---------------------------------------------------------------------------

struct StateCase {
    const char* name;
    uint32_t outputState;
    // Whether a chip answers on the bus. Without one Initialize returns TR917_FALSE, yet the three
    // gets must still succeed on the record it leaves behind.
    bool encoder;
    uint32_t tvStandard;    // dwTVStandard of the reply
    uint32_t maxUnscaledX;  // 800 once the encoder has been found
    uint32_t positionX;     // centred only after a successful start

    friend void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }
};

class GetInEveryStateTest : public ParamsTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(GetInEveryStateTest, AnswersEachBlockWithoutTouchingTheBusOrTheRecord) {
    const StateCase& c = GetParam();
    host_bench::ChipSetup chip;
    if (!c.encoder) {
        // An empty address takes the chip off the bus; otherwise the default address of the setup
        // stays in force.
        chip.address = std::nullopt;
    }
    MakeDevice({.outputState = c.outputState}, chip);
    EXPECT_EQ(device().Initialize(), c.encoder ? TR917_TRUE : TR917_FALSE);
    host_.ClearLogs();
    // One copy serves all three gets, so the check at the end covers them together: neither the
    // bus nor the record may show a trace of any of them.
    const RecordImage before = Image();
    VideoParametersBlock video = VideoGet();
    ControlRangeSetBlock control = ControlGet();
    EncoderSettingSetBlock setting = SettingGet();

    EXPECT_TRUE(Request(video));
    EXPECT_TRUE(Request(control));
    EXPECT_TRUE(Request(setting));

    EXPECT_EQ(video->dwFlags, 0xFEu);
    EXPECT_EQ(video->dwTVStandard, c.tvStandard);
    EXPECT_EQ(video->dwMaxUnscaledX, c.maxUnscaledX);
    EXPECT_EQ(video->dwPositionX, c.positionX);
    // The words from here on are literals because they are the same in all five cases; neither the
    // output state nor a failed start alters the defaults they report.
    EXPECT_EQ(video->dwBrightness, 50u);
    EXPECT_EQ(control->ControlMask, 0x7C9u);
    EXPECT_EQ(control->Controls[CONTROL_SHARPNESS].Value, 1000u);
    EXPECT_EQ(control->Controls[CONTROL_OUTPUT_BIT1].Value, 1u);
    EXPECT_EQ(setting->SettingMask, 0x7Fu);
    EXPECT_EQ(setting->Color, 50u);
    EXPECT_EQ(setting->OutputFormat, 3u);
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_THAT(RecordChanges(before, Image()), IsEmpty());
}

// The standard follows the output state: 1 in TvOn and 0x8000 in the other three, even when no
// encoder was found. The size and position follow the encoder instead: 800 and the centred 106
// once it was found, 0 and the uncentred 100 without it.
INSTANTIATE_TEST_SUITE_P(
    Get, GetInEveryStateTest,
    ::testing::Values(StateCase{"TvOn", TvOn, true, 1, 800, 106},
                      StateCase{"TvBlank", TvBlank, true, 0x8000, 800, 106},
                      StateCase{"TvOff", TvOff, true, 0x8000, 800, 106},
                      StateCase{"TvDisabled", TvDisabled, true, 0x8000, 800, 106},
                      StateCase{"NoEncoder", TvOn, false, 1, 0, 100}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace params_test
