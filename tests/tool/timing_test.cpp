// SPDX-License-Identifier: MIT
// tr917 timing: the setup computations alone, and that they agree with what
// the loaded module reports for the same settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using tool_test::RunTool;

// Checks the timing command against fixed figures, against the program command and in its printed
// tables. Every run is a separate process, so the tests share no state. The agreement test is
// parameterised with two argument lists per case, one for each command, whose timing and ranges
// must be equal. The timing command does not go through the module's sequence of calls, so a case
// has to name the position the module would have reached by itself.
TEST(TimingTest, AllCoversEveryFamilyAndDesktopMode) {
    const auto r = RunTool({"timing", "--all", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    EXPECT_EQ(doc["command"], "timing");
    const json& rows = doc["rows"];
    ASSERT_EQ(rows.size(), 20u);
    // Twenty rows alone could include repeats; twenty distinct pairs of family and mode rule that
    // out.
    std::set<std::pair<int, int>> seen;
    for (const json& row : rows) {
        seen.insert({row["family"]["StandardIndex"].get<int>(), row["ModeIndex"].get<int>()});
        EXPECT_EQ(row["inputs"]["PositionX"], 100);
        EXPECT_EQ(row["timing"]["TimingFlags"], 0x85);
        // The sync pulse has the same width in all modes; for PAL-D at 800x600 it is 962 - 898 =
        // 64.
        EXPECT_EQ(row["timing"]["HorizontalSyncEnd"].get<int>() -
                      row["timing"]["HorizontalSyncStart"].get<int>(),
                  64);
    }
    EXPECT_EQ(seen.size(), 20u);
    // NTSC-M 640x480, the first row: the module's first-pass figures.
    const json& first = rows[0];
    EXPECT_EQ(first["standard"]["name"], "ntsc-m");
    EXPECT_EQ(first["desktop"], (json{{"width", 640}, {"height", 480}}));
    // Whole objects are compared, so a missing or additional register fails too, while the order
    // of the keys does not matter.
    EXPECT_EQ(first["scaler"], (json{{"Reg00", 107},
                                     {"Reg02", 32},
                                     {"Reg04", 684},
                                     {"Reg06", -9038},
                                     {"Reg08", -2},
                                     {"Reg38", 64}}));
    EXPECT_EQ(first["clock"], (json{{"FramePixels", 526176}, {"FrameClocks", 1801800}}));
    EXPECT_EQ(first["ranges"],
              (json{{"x", {{"min", 0}, {"max", 213}}}, {"y", {{"min", 0}, {"max", 109}}}}));
    EXPECT_EQ(first["timing"]["VerticalSyncStart"], 493);
    // Standards of one family share a row, so these five names appear as one array.
    EXPECT_EQ(rows[4]["family"]["standards"], (json{"pal-b", "pal-d", "pal-g", "pal-h", "pal-i"}));
}

// The same settings through the loaded module (program) and through the
// computations alone (timing) give the same TimingReport and ranges.
struct AgreeCase {
    std::vector<std::string> program;
    std::vector<std::string> timing;
};

// Prints the program side only, which is also what the test name is made from.
void PrintTo(const AgreeCase& c, std::ostream* os) { *os << tool_test::CaseName(c.program); }

class TimingAgreesTest : public ::testing::TestWithParam<AgreeCase> {};

TEST_P(TimingAgreesTest, WithTheModulesTimingReport) {
    const AgreeCase& c = GetParam();
    std::vector<std::string> p = {"program", "--json"};
    p.insert(p.end(), c.program.begin(), c.program.end());
    std::vector<std::string> t = {"timing", "--json"};
    t.insert(t.end(), c.timing.begin(), c.timing.end());
    const auto fromModule = RunTool(p);
    const auto fromSetup = RunTool(t);
    ASSERT_EQ(fromModule.status, 0) << fromModule.err;
    ASSERT_EQ(fromSetup.status, 0) << fromSetup.err;
    const json module = fromModule.Json();
    const json setup = fromSetup.Json();
    // Without --all the case's single setting is expected in the first row.
    const json& row = setup["rows"][0];
    EXPECT_EQ(row["timing"], module["timing"]);
    EXPECT_EQ(row["ranges"], module["ranges"]);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TimingAgreesTest,
    ::testing::Values(
        // Initialize's pass runs at the start-up position 100,100.
        AgreeCase{{}, {}}, AgreeCase{{"--desktop", "720x576"}, {"--desktop", "720x576"}},
        AgreeCase{{"--desktop", "1024x768"}, {"--desktop", "1024x768"}},
        // A standard set reprograms at the position Initialize centred.
        AgreeCase{{"--chip-address", "0xD4", "--standard", "ntsc-j", "--desktop", "640x480"},
                  {"--standard", "ntsc-j", "--desktop", "640x480", "--position", "centre"}},
        AgreeCase{{"--position", "30,5", "--desktop", "720x480"},
                  {"--position", "30,5", "--desktop", "720x480"}},
        // A scan-size or overscan change reprograms at the position centred
        // for the start-up sizes: 102,57 for PAL-B at 800x600.
        AgreeCase{{"--scan-size", "-400,700"}, {"--scan-size", "-400,700", "--position", "102,57"}},
        AgreeCase{{"--overscan", "1000,1000"},
                  {"--overscan", "1000,1000", "--position", "102,57"}}),
    [](const auto& info) { return tool_test::CaseName(info.param.program); });

TEST(TimingTest, ScanSizesAndOverscanReachTheComputation) {
    const auto wide = RunTool({"timing", "--json", "--standard", "ntsc-m", "--desktop", "640x480",
                               "--scan-size", "1000,0"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    const json wideDoc = wide.Json();
    const json& w = wideDoc["rows"][0];
    // Without the scan size, the first row of the --all test has Reg08 -2, Reg00 107, Reg04 684
    // and an x maximum of 213 for this mode, so each figure here shows that the option took
    // effect.
    EXPECT_EQ(w["scaler"]["Reg08"], 16);
    EXPECT_EQ(w["scaler"]["Reg00"], 196);
    EXPECT_EQ(w["scaler"]["Reg04"], 596);
    EXPECT_EQ(w["ranges"]["x"]["max"], 304);

    const auto fixed = RunTool({"timing", "--json", "--standard", "ntsc-m", "--desktop", "640x480",
                                "--scan-size", "-1000,-1000", "--overscan", "1000,1000"});
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    const json doc = fixed.Json();
    const json& f = doc["rows"][0];
    // With this overscan the sizes asked for, -1000,-1000, are not used. The inputs report the
    // sizes that went into the computation, and a single note tells the user about them.
    EXPECT_EQ(f["inputs"]["ScanSizeX"], 400);
    EXPECT_EQ(f["inputs"]["ScanSizeY"], 600);
    EXPECT_EQ(f["timing"]["VerticalTotal"], 569);
    EXPECT_EQ(f["scaler"]["Reg00"], 143);
    EXPECT_EQ(f["scaler"]["Reg04"], 648);
    ASSERT_EQ(doc["notes"].size(), 1u);
    EXPECT_THAT(doc["notes"][0].get<std::string>(), HasSubstr("400,600"));
}

TEST(TimingTest, TextShowsTheTwoTables) {
    // No desktop is given, so the row also shows that 800x600 is the default.
    const auto r = RunTool({"timing", "--standard", "pal-d"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Display timing (TimingReport)"));
    // The spacing is part of the expectation, so a changed column width fails here. The totals
    // 1056 and 735 multiply to 776160, the pixel count in the second table.
    EXPECT_THAT(r.out,
                HasSubstr("PAL-D          800x600    3  100,100    1056     800 898..962      735"
                          "     600 610..612\n"));
    EXPECT_THAT(r.out, HasSubstr("PAL-D          800x600   102    57   856  -9807   -27    80      "
                                 "776160     2160000  0..204  0..115\n"));
}

}  // namespace
