// SPDX-License-Identifier: MIT
// The stored settings as start-up loads them and as they reach the encoder:
// no hive, a hive without the key, single values, two's complement, values
// outside their range, and the one encoder setting that is not stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_bench.h"
#include "sim/blocks.h"

namespace {

using host_bench::Dword;
using host_bench::HiveText;
using host_bench::HostTest;
using host_bench::SettingsOf;
using host_bench::StoredSettings;
using host_bench::ValueLines;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// One row drives both parameterised tests below. The rows are filled by position, so a field added
// or moved here shifts the meaning of the numbers in each row.
struct StoredCase {
    const char* name;
    std::optional<std::string> hive;  // nullopt: no hive file at all
    StoredSettings loaded;
    // What the start-up's pass (NTSC-M, 800x600, TvOn) wrote because of them.
    uint32_t sharpnessCode;  // 0x24
    uint32_t reg08;          // horizontal scale, signed encoding
    uint32_t verticalTotal;  // of the timing report
    uint32_t reg47;          // chroma filter
    uint32_t saturation;     // 0x60
    uint32_t reg8D;          // luma filter
    uint32_t controlWord;    // 0x0C afterwards

    // GoogleTest finds this by argument-dependent lookup and prints the name of a failing row
    // instead of a dump of its bytes.
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class StoredSettingsTest : public HostTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSettingsTest, AreLoadedAtStartupAndProgrammed) {
    const StoredCase& c = GetParam();
    // The hive has to be in place before Initialize, which loads the settings. A row with nullopt
    // leaves the fixture's hive unwritten.
    if (c.hive) {
        hive_.Write(*c.hive);
    }
    MakeDevice();

    ASSERT_EQ(device().Initialize(), TR917_TRUE);

    EXPECT_EQ(SettingsOf(state()), c.loaded);
    EXPECT_EQ(state().EncoderOption, 0u);
    // Start-up may write a register more than once, so the last value counts. The assertion stops
    // the test on an empty list, where back() would be undefined.
    ASSERT_THAT(WritesTo(0x24), Not(IsEmpty()));
    EXPECT_EQ(WritesTo(0x24).back(), c.sharpnessCode);
    ASSERT_THAT(WritesTo(0x08), Not(IsEmpty()));
    EXPECT_EQ(WritesTo(0x08).back(), c.reg08);
    ASSERT_THAT(host_.Timings(), SizeIs(1));
    EXPECT_EQ(host_.Timings()[0].report.VerticalTotal, c.verticalTotal);
    ASSERT_THAT(WritesTo(0x47), Not(IsEmpty()));
    EXPECT_EQ(WritesTo(0x47).back(), c.reg47);
    // Stricter than its neighbours: this register must be written exactly once, with this value.
    EXPECT_THAT(WritesTo(0x60), ElementsAreArray({c.saturation}));
    ASSERT_THAT(WritesTo(0x8D), Not(IsEmpty()));
    EXPECT_EQ(WritesTo(0x8D).back(), c.reg8D);
    EXPECT_EQ(chip().Word(0x0C), c.controlWord);
}

TEST_P(StoredSettingsTest, StartupCreatesTheKeyButStoresNothing) {
    const StoredCase& c = GetParam();
    if (c.hive) {
        hive_.Write(*c.hive);
    }
    // Taken before the device exists, so that a default written back during start-up would show up
    // as a difference.
    const std::vector<std::string> before = hive_.SettingsValues();
    MakeDevice();

    ASSERT_EQ(device().Initialize(), TR917_TRUE);

    EXPECT_TRUE(hive_.HasSettingsKey());
    EXPECT_EQ(hive_.SettingsValues(), before);
}

const StoredSettings kStartup{};

// Works on its own copy, so kStartup stays as it is. A plain function pointer accepts only lambdas
// without captures.
StoredSettings With(StoredSettings s, void (*change)(StoredSettings&)) {
    change(s);
    return s;
}

// In these rows 0xFFFFFF9C is 2^32 - 100 and so loads as -100, which takes register 0x08 from
// 0x00E5 to 0x00E3. Color 150 stays 150 in the state, while the saturation register stops at 0xFF.
// Sharpness 400 gives code 8 and 500 gives 10.
INSTANTIATE_TEST_SUITE_P(
    Startup, StoredSettingsTest,
    ::testing::Values(
        StoredCase{"NoHive", std::nullopt, kStartup, 20, 0x00E5, 760, 0x00, 0x80, 0x1A, 0x0020},
        StoredCase{"NoKey",
                   host_bench::HiveTextWithKey("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\Other]",
                                               {Dword("Color", 30), Dword("Sharpness", 400)}),
                   kStartup, 20, 0x00E5, 760, 0x00, 0x80, 0x1A, 0x0020},
        StoredCase{"EmptyKey", HiveText({}), kStartup, 20, 0x00E5, 760, 0x00, 0x80, 0x1A, 0x0020},
        StoredCase{"OnlySharpness400", HiveText({Dword("Sharpness", 400)}),
                   With(kStartup, [](StoredSettings& s) { s.sharpness = 400; }), 8, 0x00E5, 760,
                   0x00, 0x80, 0x1A, 0x0020},
        StoredCase{"ScanSizeXInTwosComplement", HiveText({Dword("ScanSizeX", 0xFFFFFF9C)}),
                   With(kStartup, [](StoredSettings& s) { s.scanSizeX = -100; }), 20, 0x00E3,
                   760, 0x00, 0x80, 0x1A, 0x0020},
        StoredCase{"ColorAboveItsRangeIsTakenAndClampedInThePass", HiveText({Dword("Color", 150)}),
                   With(kStartup, [](StoredSettings& s) { s.color = 150; }), 20, 0x00E5, 760,
                   0x00, 0xFF, 0x1A, 0x0020},
        StoredCase{"AllSeven",
                   HiveText({Dword("Color", 30), Dword("Sharpness", 500),
                             Dword("ChromaFilter", 0), Dword("LumaFilter", 0),
                             Dword("OutputFormat", 2), Dword("ScanSizeX", 0xFFFFFF9C),
                             Dword("ScanSizeY", 100)}),
                   StoredSettings{30, 500, 0, 0, 2, -100, 100}, 10, 0x00E3, 755, 0x08, 77, 0x00,
                   0x0028}),
    [](const auto& info) { return std::string(info.param.name); });

class StoredSettingsStartupTest : public HostTest {};

TEST_F(StoredSettingsStartupTest, AreLoadedBeforeTheEncoderIsSearchedFor) {
    hive_.Write(HiveText({Dword("Sharpness", 400)}));
    // Without an address Initialize fails; the sharpness of 400 found in the state afterwards
    // shows that loading comes before the step that fails.
    MakeDevice({}, {.address = std::nullopt});

    EXPECT_EQ(device().Initialize(), TR917_FALSE);

    EXPECT_EQ(SettingsOf(state()), With(kStartup, [](StoredSettings& s) { s.sharpness = 400; }));
}

TEST_F(StoredSettingsStartupTest, EncoderOptionDoesNotOutliveARestart) {
    MakeDevice();
    ASSERT_EQ(device().Initialize(), TR917_TRUE);
    EncoderSettingBlock set =
        sim::EncoderSettings(ENCODER_SETTING_SET, SETTING_COLOR | SETTING_ENCODER_OPTION);
    set.Color = 30;
    set.EncoderOption = 1;
    // Drops the writes of the first start-up, so the check on register 0x45 sees the request's
    // single write.
    host_.ClearLogs();
    ASSERT_EQ(device().ParameterRequest(&set), TR917_TRUE);
    ASSERT_EQ(state().EncoderOption, 1u);
    EXPECT_THAT(WritesTo(0x45), ElementsAreArray({0x02u}));
    const StoredSettings saved = With(kStartup, [](StoredSettings& s) { s.color = 30; });
    // The stored lines hold the new colour and start-up values for the rest; the encoder option,
    // set by the same request, adds no line.
    EXPECT_THAT(hive_.SettingsValues(), ElementsAreArray(ValueLines(saved)));

    // Cleared again so that the last write to 0x45 below belongs to the restart and not to the
    // request's 0x02. Colour 30 comes back from the hive, while the option falls to 0.
    host_.ClearLogs();
    ASSERT_EQ(device().Initialize(), TR917_TRUE);

    EXPECT_EQ(state().EncoderOption, 0u);
    EXPECT_EQ(SettingsOf(state()), saved);
    ASSERT_THAT(WritesTo(0x45), Not(IsEmpty()));
    EXPECT_EQ(WritesTo(0x45).back(), 0x00u);
}

}  // namespace
