// SPDX-License-Identifier: MIT
// tr917 picture: the SVG renders, and its labelled figures are the timing and
// ranges that the module reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using tool_test::ReadFile;
using tool_test::RunTool;
using tool_test::TempDir;

// Every labelled figure: data-field name -> the numbers its labels end with.
std::multimap<std::string, long> Labels(const std::string& svg) {
    // A multimap, because one field may be labelled at several places in the drawing.
    std::multimap<std::string, long> labels;
    // The text before the number is matched lazily, so the capture starts as early as it can:
    // "800..1056" gives 1056, where a greedy match would leave only the 6. A minus sign and a hex
    // prefix are kept. The "re" delimiter is needed because the pattern itself contains a
    // parenthesis followed by a quote.
    const std::regex label(R"re(data-field="(\w+)"[^>]*>[^<]*?(-?(?:0x[0-9A-F]+|\d+))</text>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label);
         it != std::sregex_iterator(); ++it) {
        // Base 0 lets the prefix decide: 0x85 becomes 133 and 1056 stays decimal.
        labels.emplace((*it)[1], std::stol((*it)[2], nullptr, 0));
    }
    return labels;
}

class PictureTest : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    // GoogleTest builds a new fixture for each test, so the cases don't share a directory object.
    TempDir dir_;
};

TEST_P(PictureTest, LabelsTheFiguresTheModuleReported) {
    const std::string svgPath = dir_.File("timing.svg");
    std::vector<std::string> picture = {"picture", "-o", svgPath, "--json"};
    std::vector<std::string> program = {"program", "--json"};
    // Both command lines get the same settings; the program run is the reference for the figures
    // in the drawing.
    picture.insert(picture.end(), GetParam().begin(), GetParam().end());
    program.insert(program.end(), GetParam().begin(), GetParam().end());
    const auto drawn = RunTool(picture);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const auto reported = RunTool(program);
    ASSERT_EQ(reported.status, 0) << reported.err;
    const json module = reported.Json();
    const json figures = drawn.Json();

    const std::string svg = ReadFile(svgPath);
    const auto labels = Labels(svg);
    // Each of the thirteen TimingReport words is labelled, with the module's
    // value wherever it appears.
    for (const auto& [field, value] : module["timing"].items()) {
        // Without this check a field with no label would pass, since the loop below would have
        // nothing to compare.
        ASSERT_GT(labels.count(field), 0u) << field;
        const auto [from, to] = labels.equal_range(field);
        for (auto it = from; it != to; ++it) EXPECT_EQ(it->second, value.get<long>()) << field;
    }
    // The label names differ from the JSON paths here, so the pairs are written out.
    const std::map<std::string, long> ranges = {
        {"PositionXMin", module["ranges"]["x"]["min"]},
        {"PositionXMax", module["ranges"]["x"]["max"]},
        {"PositionYMin", module["ranges"]["y"]["min"]},
        {"PositionYMax", module["ranges"]["y"]["max"]},
        {"LastPositionX", module["device"]["last_programmed_position"]["x"]},
        {"LastPositionY", module["device"]["last_programmed_position"]["y"]}};
    for (const auto& [field, value] : ranges) {
        const auto it = labels.find(field);
        // Has to stop the test, since the next line dereferences the iterator.
        ASSERT_NE(it, labels.end()) << field;
        EXPECT_EQ(it->second, value) << field;
    }
    // The scaler words as written into the chip.
    const json& values = module["registers"]["values"];
    // Words are stored low byte first, and << binds tighter than |. With the default settings 0x58
    // and 0x03 in registers 0x04 and 0x05 give 0x0358, which is 856.
    const long reg00 = values[0x00].get<long>() | values[0x01].get<long>() << 8;
    const long reg04 = values[0x04].get<long>() | values[0x05].get<long>() << 8;
    EXPECT_EQ(labels.find("Reg00")->second, reg00);
    EXPECT_EQ(labels.find("Reg04")->second, reg04);
    // The raster figures as the JSON gives them.
    for (const char* field : {"first_sample", "last_sample", "first_line", "last_line"}) {
        const auto it = labels.find(field);
        ASSERT_NE(it, labels.end()) << field;
        EXPECT_EQ(it->second, figures["raster"][field].get<long>()) << field;
    }
    EXPECT_EQ(figures["timing"], module["timing"]);

    // Comes after the label checks, so those still count on a machine without the converter.
    if (std::string(TR917_RSVG_CONVERT).empty()) GTEST_SKIP() << "rsvg-convert not installed";
    const auto render =
        tool_test::RunCommand(TR917_RSVG_CONVERT, {"-o", dir_.File("timing.png"), svgPath});
    EXPECT_EQ(render.status, 0) << render.err;
    // An exit status of 0 alone would not show that an image of real size was written.
    EXPECT_GT(ReadFile(dir_.File("timing.png")).size(), 1000u);
}

// The defaults, a position at 0,0, and a scan size at opposite ends of -1000..1000.
INSTANTIATE_TEST_SUITE_P(
    Settings, PictureTest,
    ::testing::Values(std::vector<std::string>{},
                      std::vector<std::string>{"--standard", "ntsc-m", "--desktop", "640x480",
                                               "--position", "0,0"},
                      std::vector<std::string>{"--standard", "pal-n", "--desktop", "720x576",
                                               "--scan-size", "1000,-1000"}),
    [](const auto& info) { return tool_test::CaseName(info.param); });

TEST(PictureRasterTest, TheDefaultPictureSitsInTheMiddleOfTheTvLine) {
    TempDir dir;
    const auto r = RunTool({"picture", "-o", dir.File("p.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    // PAL-B 800x600: 631 of 720 samples (D 1010), 44 on the left, 45 on the
    // right; 600 of 735 graphics lines on 625 TV lines.
    EXPECT_THAT(r.out, HasSubstr("wrote " + dir.File("p.svg")));
    // 44 + 631 is 675, which leaves 45 of 720. The 600 lines scale to 600 * 625 / 735, about 510,
    // the distance from 106 to 616.
    EXPECT_THAT(r.out,
                HasSubstr("on the TV raster: samples 44..675 of 720, lines 106..616 of 625"));
}

}  // namespace
