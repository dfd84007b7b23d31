// SPDX-License-Identifier: MIT
// Each change, through any of the three blocks, reprograms exactly the
// register groups that it feeds, in TvOn on 800x600 NTSC-M: a flicker,
// sharpness or filter change the filter group, a brightness, contrast or
// colour change the level group, an output format the output-format group,
// overscan, a moved position and the scan sizes a full pass, a standard the
// complete switch into the output state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "params_bench.h"

namespace params_test {
namespace {

using sim::Read;
using sim::Write;
using ::testing::ElementsAreArray;

// Sends one parameter request to a started device and compares the bus events that follow with an
// expected list. Video, ControlValues and Settings each wrap a block type in a function that
// builds its block, fills it and sends it when called. The tables pair such a function with the
// events it should cause, and the test body starts the device, calls the function and compares. A
// new case is therefore a table row and needs no new test body.
struct ChangeCase {
    const char* name;
    std::function<bool(sim::Device&)> request;
    // The comparison covers order and length, so a missing, extra or swapped bus access fails the
    // case. For a combined change the groups must be added in the order in which they reach the
    // bus.
    Events events;

    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw
    // bytes of the struct when a case fails.
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

class ReprogrammingTest : public ParamsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ReprogrammingTest, WritesTheGroupsThatTheChangeFeedsAndNoOthers) {
    const ChangeCase& c = GetParam();
    ASSERT_TRUE(Start());

    // An EXPECT, so the event log is still compared when the request returns FALSE, which shows
    // how far it got.
    EXPECT_TRUE(c.request(device()));

    EXPECT_THAT(host_.Events(), ElementsAreArray(c.events));
}

// Flags and fill are captured by value because the returned function runs long after the table row
// that created it. The block is built anew inside each call.
template <typename Fill>
std::function<bool(sim::Device&)> Video(uint32_t flags, Fill fill) {
    return [flags, fill](sim::Device& device) {
        VideoParametersBlock set = VideoSet(flags);
        // operator-> yields the pointer to the wrapped struct, so fill edits the very block that
        // is sent, not a copy.
        fill(*set.operator->());
        return device.ParameterRequest(set.get()) == TR917_TRUE;
    };
}

// Bit n of the mask goes with Controls[n]: 0x008 goes with the colour control at index 3. The mask
// and the map are given separately, so a new row has to keep the two in step.
std::function<bool(sim::Device&)> ControlValues(uint32_t mask, std::map<uint32_t, uint32_t> values) {
    return [mask, values](sim::Device& device) {
        ControlRangeSetBlock set = ControlSet(mask);
        for (const auto& [index, value] : values) {
            set->Controls[index].Value = value;
        }
        return device.ParameterRequest(set.get()) == TR917_TRUE;
    };
}

// The counterpart of Video for the setting block: fill runs after the mask is in place and needs
// to set just the fields that the mask names.
template <typename Fill>
std::function<bool(sim::Device&)> Settings(uint32_t mask, Fill fill) {
    return [mask, fill](sim::Device& device) {
        EncoderSettingSetBlock set = SettingSet(mask);
        fill(*set.operator->());
        return device.ParameterRequest(set.get()) == TR917_TRUE;
    };
}

// SameStandard asks for the standard that the device already runs, and the complete switch is
// still expected: an equal value is no reason to skip it. FlickerAndContrast expects the filter
// group before the level group.
INSTANTIATE_TEST_SUITE_P(
    VideoParameters, ReprogrammingTest,
    ::testing::Values(
        ChangeCase{"Flicker500",
                   Video(VP_FLAGS_FLICKER, [](VIDEOPARAMETERS& v) { v.dwFlickerFilter = 500; }),
                   FilterGroup({{0x24, 0x0014}, {0x26, 0x0008}})},
        ChangeCase{"Brightness",
                   Video(VP_FLAGS_BRIGHTNESS, [](VIDEOPARAMETERS& v) { v.dwBrightness = 60; }),
                   LevelGroup()},
        ChangeCase{"Contrast",
                   Video(VP_FLAGS_CONTRAST, [](VIDEOPARAMETERS& v) { v.dwContrast = 60; }),
                   LevelGroup()},
        ChangeCase{"FlickerAndContrast",
                   Video(VP_FLAGS_FLICKER | VP_FLAGS_CONTRAST,
                         [](VIDEOPARAMETERS& v) {
                             v.dwFlickerFilter = 0;
                             v.dwContrast = 60;
                         }),
                   FilterGroup({{0x26, 0x0000}}) + LevelGroup()},
        ChangeCase{"Overscan",
                   Video(VP_FLAGS_OVERSCAN,
                         [](VIDEOPARAMETERS& v) {
                             v.dwOverScanX = 10;
                             v.dwOverScanY = 10;
                         }),
                   FullPass(TvOn)},
        ChangeCase{"PositionMoved",
                   Video(VP_FLAGS_POSITION,
                         [](VIDEOPARAMETERS& v) {
                             // Differs from the 100, 100 that start-up programmed last; sending
                             // that pair again would cause no pass.
                             v.dwPositionX = 50;
                             v.dwPositionY = 50;
                         }),
                   FullPass(TvOn)},
        ChangeCase{"SameStandard",
                   Video(VP_FLAGS_TV_STANDARD,
                         [](VIDEOPARAMETERS& v) { v.dwTVStandard = VP_TV_STANDARD_NTSC_M; }),
                   OutputStateChange(TvOn)}),
    [](const auto& info) { return std::string(info.param.name); });

// OutputBit1Off clears the lowest bit of output format 3, which leaves 2, and the control word
// goes from 0x0020 to 0x0028. SharpnessAndColor sets two controls in one request and expects each
// group once.
INSTANTIATE_TEST_SUITE_P(
    ControlRangeSet, ReprogrammingTest,
    ::testing::Values(
        ChangeCase{"Sharpness500", ControlValues(0x001, {{CONTROL_SHARPNESS, 500}}),
                   FilterGroup({{0x24, 0x000A}})},
        ChangeCase{"Color66", ControlValues(0x008, {{CONTROL_COLOR, 66}}),
                   LevelGroup({{0x60, 169}, {0x62, 169}})},
        ChangeCase{"ChromaFilterOff", ControlValues(0x080, {{CONTROL_CHROMA_FILTER, 0}}),
                   FilterGroup({{0x47, 0x08}, {0x74, 0xA4}})},
        ChangeCase{"LumaFilterOff", ControlValues(0x040, {{CONTROL_LUMA_FILTER, 0}}),
                   FilterGroup({{0x8D, 0x00}})},
        ChangeCase{"OutputBit1Off", ControlValues(0x400, {{CONTROL_OUTPUT_BIT1, 0}}),
                   Events{Read(0x0C, 0x0020, 2), Write(0x0C, 0x0028, 2)}},
        ChangeCase{"SharpnessAndColor",
                   ControlValues(0x009, {{CONTROL_SHARPNESS, 0}, {CONTROL_COLOR, 0}}),
                   FilterGroup({{0x24, 0x0000}}) + LevelGroup({{0x60, 0}, {0x62, 0}})}),
    [](const auto& info) { return std::string(info.param.name); });

// FiltersOff has an empty fill: it relies on SettingSet leaving both filter fields 0, and expects
// the same register values as the two filter cases of the control set.
INSTANTIATE_TEST_SUITE_P(
    EncoderSettingSet, ReprogrammingTest,
    ::testing::Values(
        ChangeCase{"Color0", Settings(SETTING_COLOR, [](EncoderSettingBlock& b) { b.Color = 0; }),
                   LevelGroup({{0x60, 0}, {0x62, 0}})},
        ChangeCase{"Sharpness0",
                   Settings(SETTING_SHARPNESS, [](EncoderSettingBlock& b) { b.Sharpness = 0; }),
                   FilterGroup({{0x24, 0x0000}})},
        ChangeCase{"EncoderOptionOn",
                   Settings(SETTING_ENCODER_OPTION,
                            [](EncoderSettingBlock& b) { b.EncoderOption = 1; }),
                   FilterGroup({{0x45, 0x02}})},
        ChangeCase{"FiltersOff",
                   Settings(SETTING_CHROMA_FILTER | SETTING_LUMA_FILTER,
                            [](EncoderSettingBlock&) {}),
                   FilterGroup({{0x47, 0x08}, {0x74, 0xA4}, {0x8D, 0x00}})},
        ChangeCase{"OutputFormat1",
                   Settings(SETTING_OUTPUT_FORMAT,
                            [](EncoderSettingBlock& b) { b.OutputFormat = 1; }),
                   Events{Read(0x0C, 0x0020, 2), Write(0x0C, 0x0030, 2)}},
        ChangeCase{"ScanSize",
                   Settings(SETTING_SCAN_SIZE,
                            [](EncoderSettingBlock& b) {
                                // The two sizes have opposite signs, so the row also sends a
                                // negative size through the signed field.
                                b.ScanSizeX = 100;
                                b.ScanSizeY = -100;
                            }),
                   FullPass(TvOn)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace params_test
