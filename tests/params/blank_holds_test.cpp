// SPDX-License-Identifier: MIT
// A blanked picture stays blank: whatever request reprograms the encoder
// while the output is in TvBlank, the white level (0x5E) leaves it equal to
// the black level (0x4E) and registers 0x4B and 0x4C at 0, as the blanking
// of SetOutputState left them. Leaving TvBlank for TvOn brings the real
// levels back.
//
// Both default standards run every case: NTSC-M (encoder at 0xD4) has a
// 0x4C of 0 anyway, PAL-B (0x94) programs 0x2C and 0x1F into 0x4B and 0x4C.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include "params_bench.h"

namespace params_test {
namespace {

struct BlankCase {
    const char* name;
    // Makes the request (or calls the entry) and returns its result.
    bool (*reprogram)(sim::Device& device);

    friend void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }
};

bool Video(sim::Device& device, VideoParametersBlock block) {
    return device.ParameterRequest(block.get()) == TR917_TRUE;
}

VideoParametersBlock Levels(uint32_t flags, uint32_t brightness, uint32_t contrast) {
    VideoParametersBlock set = VideoSet(flags);
    set->dwBrightness = brightness;
    set->dwContrast = contrast;
    return set;
}

const BlankCase kCases[] = {
    {"Brightness",
     [](sim::Device& d) { return Video(d, Levels(VP_FLAGS_BRIGHTNESS, 60, 0)); }},
    {"Contrast", [](sim::Device& d) { return Video(d, Levels(VP_FLAGS_CONTRAST, 0, 80)); }},
    {"BrightnessAndContrast",
     [](sim::Device& d) {
         return Video(d, Levels(VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST, 20, 90));
     }},
    // A position that differs from the last programmed one: a full pass.
    {"Position",
     [](sim::Device& d) {
         VideoParametersBlock set = VideoSet(VP_FLAGS_POSITION);
         set->dwPositionX = 40;
         set->dwPositionY = 30;
         return Video(d, std::move(set));
     }},
    {"Overscan",
     [](sim::Device& d) {
         VideoParametersBlock set = VideoSet(VP_FLAGS_OVERSCAN);
         set->dwOverScanX = 500;
         set->dwOverScanY = 500;
         return Video(d, std::move(set));
     }},
    {"Flicker",
     [](sim::Device& d) {
         VideoParametersBlock set = VideoSet(VP_FLAGS_FLICKER);
         set->dwFlickerFilter = 300;
         return Video(d, std::move(set));
     }},
    // Colour goes to the level group as a brightness change.
    {"Color",
     [](sim::Device& d) {
         EncoderSettingSetBlock set = SettingSet(SETTING_COLOR);
         set->Color = 90;
         return d.ParameterRequest(set.get()) == TR917_TRUE;
     }},
    {"ApplySettings", [](sim::Device& d) { return d.ApplySettings() == TR917_TRUE; }},
};

class BlankHoldsTest : public ParamsTest,
                       public ::testing::WithParamInterface<std::tuple<BlankCase, uint8_t>> {
protected:
    // Initialize into TvBlank with the encoder at `address`.
    void StartBlank(uint8_t address) {
        MakeDevice({.outputState = TvBlank}, {.address = address});
        ASSERT_EQ(device().Initialize(), TR917_TRUE);
        host_.ClearLogs();
        ExpectBlank();
    }

    void ExpectBlank() {
        EXPECT_EQ(record()->OutputState, static_cast<uint32_t>(TvBlank));
        EXPECT_EQ(chip().Word(0x5E), chip().Word(0x4E)) << "white level is not the black level";
        EXPECT_EQ(chip().Register(0x4B), 0);
        EXPECT_EQ(chip().Register(0x4C), 0);
    }
};

TEST_P(BlankHoldsTest, ReprogrammingKeepsThePictureBlank) {
    const auto& [c, address] = GetParam();
    StartBlank(address);

    EXPECT_TRUE(c.reprogram(device()));
    ExpectBlank();
}

INSTANTIATE_TEST_SUITE_P(Requests, BlankHoldsTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(host_bench::kAddressNtsc,
                                                              host_bench::kAddressPal)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == host_bench::kAddressPal
                                         ? "Pal"
                                         : "NtscM");
                         });

// The worked levels of the defaults: black and white level, 0x4B and 0x4C.
struct RealLevels {
    const char* name;
    uint8_t address;
    uint32_t black, white;
    uint8_t reg4B, reg4C;

    friend void PrintTo(const RealLevels& c, std::ostream* os) { *os << c.name; }
};

class LeaveBlankTest : public ParamsTest, public ::testing::WithParamInterface<RealLevels> {};

TEST_P(LeaveBlankTest, TvOnWritesTheRealLevelsAgain) {
    const RealLevels& c = GetParam();
    MakeDevice({.outputState = TvBlank}, {.address = c.address});
    ASSERT_EQ(device().Initialize(), TR917_TRUE);
    ASSERT_EQ(chip().Word(0x5E), c.black);

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_TRUE);
    EXPECT_EQ(chip().Word(0x4E), c.black);
    EXPECT_EQ(chip().Word(0x5E), c.white);
    EXPECT_EQ(chip().Register(0x4B), c.reg4B);
    EXPECT_EQ(chip().Register(0x4C), c.reg4C);
}

INSTANTIATE_TEST_SUITE_P(
    Standards, LeaveBlankTest,
    ::testing::Values(RealLevels{"NtscM", host_bench::kAddressNtsc, 0x0047, 0x03CD, 0x3B, 0x00},
                      RealLevels{"Pal", host_bench::kAddressPal, 0x003F, 0x01CD, 0x2C, 0x1F}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace params_test
