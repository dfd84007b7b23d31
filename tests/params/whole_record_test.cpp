// SPDX-License-Identifier: MIT
// Every kind of request, judged by the whole record afterwards: each
// VIDEOPARAMETERS flag alone and in combination, each operation of the two
// property sets, and each entry point that a started device takes. What
// changed is exactly what the request changes, and nothing else moved.
//
// The record starts out as a started device's, then with a VideoMode, an
// overscan and a last programmed position that no request of the table
// would leave as they are by chance: a field that a request should clear
// or rewrite, and does not, shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "../setup/timing_model.h"
#include "params_bench.h"

namespace params_test {
namespace {

using host_bench::RecordImage;
using ::testing::IsEmpty;

// The start: NTSC-M at 0xD4, 800x600, positions centred by start-up.
constexpr int32_t kPositionX = 106, kPositionY = 70;
// Neither 0 nor 3, the two values that a request of the table can leave in VideoMode. A missed
// clear or a missed store therefore shows.
constexpr int32_t kHostVideoMode = 0x5A;
// Different from the 10 and 20 of the overscan set and from the 0 that a change of the scan sizes
// leaves behind.
constexpr int32_t kHostOverscanX = 5, kHostOverscanY = 6;

struct RequestCase {
    const char* name;
    std::function<bool(sim::Device&)> request;
    std::function<void(DeviceRecord&)> changes;  // applied to the record before
    // A row that leaves this out expects TRUE. FALSE does not imply an unchanged record:
    // ControlOutputBit4 stores format 7 (3 plus the bit of value 4) and still returns FALSE, while
    // ControlRefusedSharpness stores nothing.
    bool result = true;

    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

// A set of these flags with every field of the block filled.
std::function<bool(sim::Device&)> VideoSetOf(uint32_t flags) {
    return [flags](sim::Device& t) {
        VideoParametersBlock set = VideoSet(flags);
        set->dwMode = 3;
        set->dwTVStandard = VP_TV_STANDARD_PAL_B;
        set->dwFlickerFilter = 700;
        set->dwOverScanX = 10;
        set->dwOverScanY = 20;
        // No flag stores these two. They are filled so that the VideoMaxUnscaled row, which
        // expects no change, would notice if they landed anywhere.
        set->dwMaxUnscaledX = 1;
        set->dwMaxUnscaledY = 2;
        set->dwPositionX = 90;
        set->dwPositionY = 60;
        set->dwBrightness = 40;
        set->dwContrast = 45;
        return t.ParameterRequest(set.get()) == TR917_TRUE;
    };
}

// What each flag of that set stores.
void TvMode(DeviceRecord& r) { r.VideoMode = 3; }
// A standard touches more than its own field: it is remembered in LastStandard, and the pass
// recomputes the position ranges for the new timing. VideoMode is left alone, unlike with the
// flags below.
void TvStandard(DeviceRecord& r) {
    r.TvStandard = VP_TV_STANDARD_PAL_B;
    r.State.LastStandard = VP_TV_STANDARD_PAL_B;
    r.PositionXMax = 204;  // the ranges of 800x600 on PAL
    r.PositionYMax = 115;
}
// Clearing VideoMode is part of storing any single setting, since the values no longer are those
// of a mode. In a combined set this undoes TvMode.
void Flicker(DeviceRecord& r) { r.FlickerFilter = 700, r.VideoMode = 0; }
void Overscan(DeviceRecord& r) { r.OverscanX = 10, r.OverscanY = 20, r.VideoMode = 0; }
// The position moves from 106, 70 to 90, 60, so a full pass runs and the last programmed position
// changes along with the stored one.
void Position(DeviceRecord& r) {
    r.PositionX = 90, r.PositionY = 60, r.VideoMode = 0;
    r.State.LastPositionX = 90, r.State.LastPositionY = 60;
}
void Brightness(DeviceRecord& r) { r.Brightness = 40, r.VideoMode = 0; }
void Contrast(DeviceRecord& r) { r.Contrast = 45, r.VideoMode = 0; }

// The comma fold applies the changes from left to right, and the order counts: All(TvMode,
// Flicker) ends with VideoMode 0, as the device does, while the reverse order would end with 3.
template <typename... F>
std::function<void(DeviceRecord&)> All(F... f) {
    return [=](DeviceRecord& r) { (f(r), ...); };
}
// For requests that must leave the record as it is: gets, refused sets, and passes that program
// the values already stored.
void Nothing(DeviceRecord&) {}

// The values are the same for every mask, so each row shows that the controls outside its mask are
// ignored. Sharpness is a parameter because one row needs 1001, which is refused.
std::function<bool(sim::Device&)> ControlSetOf(uint32_t mask, uint32_t sharpness = 500) {
    return [=](sim::Device& t) {
        ControlRangeSetBlock set = ControlSet(mask);
        set->Controls[0].Value = sharpness;
        set->Controls[3].Value = 30;  // Color
        set->Controls[6].Value = 0;   // LumaFilter
        set->Controls[7].Value = 0;   // ChromaFilter
        // The three output controls are single bits of one number that starts at 3. Setting 4
        // alone gives 7, clearing 2 alone gives 1, clearing 1 alone gives 2, and all three
        // together give 4.
        set->Controls[8].Value = 1;   // OutputBit4
        set->Controls[9].Value = 0;   // OutputBit2
        set->Controls[10].Value = 0;  // OutputBit1
        return t.ParameterRequest(set.get()) == TR917_TRUE;
    };
}

// Here the output format is sent as a whole number, 2, and not bit by bit as in the control set.
std::function<bool(sim::Device&)> SettingSetOf(uint32_t mask) {
    return [=](sim::Device& t) {
        EncoderSettingSetBlock set = SettingSet(mask);
        set->Color = 30;
        set->Sharpness = 500;
        set->ChromaFilter = 0;
        set->LumaFilter = 0;
        set->OutputFormat = 2;
        set->EncoderOption = 1;
        set->ScanSizeX = 100;
        set->ScanSizeY = -200;
        return t.ParameterRequest(set.get()) == TR917_TRUE;
    };
}

// Builds the expected change for one encoder field, including the VideoMode that such a store
// clears. The type of the member pointer selects between this overload and the unsigned one below.
std::function<void(DeviceRecord&)> Stores(int32_t EncoderState::*field, int32_t value) {
    return [=](DeviceRecord& r) { r.State.*field = value, r.VideoMode = 0; };
}
std::function<void(DeviceRecord&)> Stores(uint32_t EncoderState::*field, uint32_t value) {
    return [=](DeviceRecord& r) { r.State.*field = value, r.VideoMode = 0; };
}
// The scan sizes of the setting set, and the ranges the full pass they
// cause gives at them.
void ScanSizes(DeviceRecord& r) {
    // The expected ranges come from the timing model of the tests and not from the device, so the
    // two are worked out independently. The model gets the centred position and the same scan
    // sizes that SettingSetOf sends.
    const tr917::test::ModelTiming m =
        tr917::test::ModelTimingOf({3, 0, kPositionX, kPositionY, 100, -200});
    r.State.ScanSizeX = 100, r.State.ScanSizeY = -200;
    // Scan sizes replace the overscan: a request that sets them puts both overscan values back to
    // 0, which the 5 and 6 written at the start make visible.
    r.OverscanX = 0, r.OverscanY = 0, r.VideoMode = 0;
    r.PositionXMax = m.PositionXMax, r.PositionYMax = m.PositionYMax;
}


// clang-format off
const RequestCase kCases[] = {
    {"VideoTvMode", VideoSetOf(VP_FLAGS_TV_MODE), TvMode},
    {"VideoTvStandard", VideoSetOf(VP_FLAGS_TV_STANDARD), TvStandard},
    {"VideoFlicker", VideoSetOf(VP_FLAGS_FLICKER), Flicker},
    {"VideoOverscan", VideoSetOf(VP_FLAGS_OVERSCAN), Overscan},
    {"VideoMaxUnscaled", VideoSetOf(VP_FLAGS_MAX_UNSCALED), Nothing},
    {"VideoPosition", VideoSetOf(VP_FLAGS_POSITION), Position},
    {"VideoBrightness", VideoSetOf(VP_FLAGS_BRIGHTNESS), Brightness},
    {"VideoContrast", VideoSetOf(VP_FLAGS_CONTRAST), Contrast},
    {"VideoNoFlag", VideoSetOf(0), Nothing},
    {"VideoTvModeThenFlicker", VideoSetOf(VP_FLAGS_TV_MODE | VP_FLAGS_FLICKER), All(TvMode, Flicker)},
    {"VideoTvModeAndStandard", VideoSetOf(VP_FLAGS_TV_MODE | VP_FLAGS_TV_STANDARD), All(TvMode, TvStandard)},
    {"VideoLevels", VideoSetOf(VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST), All(Brightness, Contrast)},
    {"VideoOverscanAndPosition", VideoSetOf(VP_FLAGS_OVERSCAN | VP_FLAGS_POSITION), All(Overscan, Position)},
    {"VideoEveryFlag", VideoSetOf(0xFF), All(TvMode, TvStandard, Flicker, Overscan, Position, Brightness, Contrast)},
    {"VideoGet", [](sim::Device& t) { VideoParametersBlock b = VideoGet(); return t.ParameterRequest(b.get()) == TR917_TRUE; }, Nothing},

    {"ControlSharpness", ControlSetOf(0x001), Stores(&EncoderState::Sharpness, 500)},
    {"ControlColor", ControlSetOf(0x008), Stores(&EncoderState::Color, 30)},
    {"ControlLumaFilter", ControlSetOf(0x040), Stores(&EncoderState::LumaFilter, 0u)},
    {"ControlChromaFilter", ControlSetOf(0x080), Stores(&EncoderState::ChromaFilter, 0u)},
    {"ControlOutputBit4", ControlSetOf(0x100), Stores(&EncoderState::OutputFormat, 7u), false},
    {"ControlOutputBit2", ControlSetOf(0x200), Stores(&EncoderState::OutputFormat, 1u)},
    {"ControlOutputBit1", ControlSetOf(0x400), Stores(&EncoderState::OutputFormat, 2u)},
    {"ControlEveryControl", ControlSetOf(0x7C9), All(Stores(&EncoderState::Sharpness, 500), Stores(&EncoderState::Color, 30), Stores(&EncoderState::LumaFilter, 0u), Stores(&EncoderState::ChromaFilter, 0u), Stores(&EncoderState::OutputFormat, 4u))},
    {"ControlRefusedSharpness", ControlSetOf(0x001, 1001), Nothing, false},
    {"ControlGet", [](sim::Device& t) { ControlRangeSetBlock b = ControlGet(); return t.ParameterRequest(b.get()) == TR917_TRUE; }, Nothing},

    {"SettingColor", SettingSetOf(SETTING_COLOR), Stores(&EncoderState::Color, 30)},
    {"SettingSharpness", SettingSetOf(SETTING_SHARPNESS), Stores(&EncoderState::Sharpness, 500)},
    {"SettingChromaFilter", SettingSetOf(SETTING_CHROMA_FILTER), Stores(&EncoderState::ChromaFilter, 0u)},
    {"SettingLumaFilter", SettingSetOf(SETTING_LUMA_FILTER), Stores(&EncoderState::LumaFilter, 0u)},
    {"SettingOutputFormat", SettingSetOf(SETTING_OUTPUT_FORMAT), Stores(&EncoderState::OutputFormat, 2u)},
    {"SettingEncoderOption", SettingSetOf(SETTING_ENCODER_OPTION), Stores(&EncoderState::EncoderOption, 1u)},
    {"SettingScanSizes", SettingSetOf(SETTING_SCAN_SIZE), ScanSizes},
    {"SettingEverySetting", SettingSetOf(SETTING_MASK_ALL), All(Stores(&EncoderState::Color, 30), Stores(&EncoderState::Sharpness, 500), Stores(&EncoderState::ChromaFilter, 0u), Stores(&EncoderState::LumaFilter, 0u), Stores(&EncoderState::OutputFormat, 2u), Stores(&EncoderState::EncoderOption, 1u), ScanSizes)},
    {"SettingNoSetting", SettingSetOf(0), Nothing},
    {"SettingGet", [](sim::Device& t) { EncoderSettingSetBlock b = SettingGet(); return t.ParameterRequest(b.get()) == TR917_TRUE; }, Nothing},

    {"Reapply", [](sim::Device& t) { return t.Reapply() == TR917_TRUE; }, Nothing},
    {"ApplySettings", [](sim::Device& t) { return t.ApplySettings() == TR917_TRUE; }, Nothing},
    {"DetectEncoder", [](sim::Device& t) { return t.DetectEncoder() == TR917_TRUE; }, Nothing},
    {"CheckMode", [](sim::Device& t) { uint32_t size[2] = {1024, 768}; return t.CheckMode(size) == TR917_TRUE; }, Nothing, false},
    {"Close", [](sim::Device& t) { return t.Close() == TR917_TRUE; }, Nothing},
    {"SetOutputStateTvBlank", [](sim::Device& t) { return t.SetOutputState(TvBlank) == TR917_TRUE; }, [](DeviceRecord& r) { r.OutputState = TvBlank; }},
    {"SetOutputStateTvOff", [](sim::Device& t) { return t.SetOutputState(TvOff) == TR917_TRUE; }, [](DeviceRecord& r) { r.OutputState = TvOff; }},
    {"SetOutputStateTvDisabled", [](sim::Device& t) { return t.SetOutputState(TvDisabled) == TR917_TRUE; }, [](DeviceRecord& r) { r.OutputState = TvDisabled, r.TvStandard = 0; }},
};
// clang-format on

class WholeRecordTest : public ParamsTest, public ::testing::WithParamInterface<RequestCase> {
};

TEST_P(WholeRecordTest, ChangesExactlyWhatTheRequestChanges) {
    const RequestCase& c = GetParam();
    ASSERT_TRUE(Start(TvOn));
    // ScanSizes feeds these constants to the model, so a different start position would make its
    // expected ranges wrong. The test stops here instead of reporting a misleading difference.
    ASSERT_EQ(record()->PositionX, kPositionX);
    ASSERT_EQ(record()->PositionY, kPositionY);
    // Written straight into the record and not through a request, because a request that stores an
    // overscan would clear VideoMode again.
    record()->VideoMode = kHostVideoMode;
    record()->OverscanX = kHostOverscanX;
    record()->OverscanY = kHostOverscanY;
    // A pass that programs the centred position, so that the last
    // programmed position is the position itself.
    ASSERT_EQ(device().ApplySettings(), TR917_TRUE);
    ASSERT_EQ(state().LastPositionX, kPositionX);
    // Copied after the pass above, so whatever that pass changed is already part of the baseline
    // and is not blamed on the request.
    RecordImage expected = Image();

    EXPECT_EQ(c.request(device()), c.result);

    // Applied to the copy and not to the live record. The copy then holds what the device should
    // look like, and the device itself is touched by the request alone.
    c.changes(*expected.operator->());
    // Compares the whole record, so a field that the row does not mention has to be unchanged.
    // This is how a side effect in an unrelated field is caught.
    EXPECT_THAT(RecordChanges(expected, Image()), IsEmpty());
}

// Makes one test of each table row. The row name becomes part of the test name, so it has to be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Requests, WholeRecordTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace params_test
