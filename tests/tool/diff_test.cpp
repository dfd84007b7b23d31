// SPDX-License-Identifier: MIT
// tr917 diff: what a change rewrites, in order, and what it changes in the
// timing and the record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tool_test::Registers;
using tool_test::RunTool;

// Runs diff with a starting state and a change, and checks which chip registers the change
// touches, in what order and with which values, as well as the timing and record differences
// reported. The helper here builds the JSON command line: options before "--" set up the first
// state, those after it are the change. The separator goes in even when the start is empty, since
// diff takes the change from behind it. A parameterised suite covers the register group of a
// setting, and the single tests look closer at values.
std::vector<std::string> Args(std::vector<std::string> start, std::vector<std::string> change) {
    std::vector<std::string> args = {"diff", "--json"};
    args.insert(args.end(), start.begin(), start.end());
    args.push_back("--");
    args.insert(args.end(), change.begin(), change.end());
    return args;
}

TEST(DiffTest, BrightnessChangeRewritesExactlyTheLevelGroup) {
    const auto r = RunTool(Args({}, {"--brightness", "70"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    const json& accesses = doc["accesses"];
    EXPECT_THAT(Registers(accesses), ElementsAre(0x4E, 0x5E, 0x60, 0x62));
    for (const json& a : accesses) {
        EXPECT_EQ(a["op"], "write");
        EXPECT_EQ(a["ok"], true);
        // Call 1 is the start-up; the accesses listed must belong to the change alone.
        EXPECT_EQ(a["call"], 2);
    }
    // PAL-B at brightness 70: black 340 (was 252), white 909 (was 821), both
    // split encoded; the saturation is rewritten unchanged.
    EXPECT_EQ(accesses[0]["before"], 0x003F);
    // The split encoding puts the value divided by 4 in the low byte and the remaining two bits in
    // the high byte: 340 is 85 * 4 + 0, so 0x0055; 909 is 227 * 4 + 1, so 0x01E3.
    EXPECT_EQ(accesses[0]["value"], 0x0055);
    EXPECT_EQ(accesses[1]["before"], 0x01CD);
    EXPECT_EQ(accesses[1]["value"], 0x01E3);
    // An access is listed even when it writes the value already there; only this flag tells the
    // two apart.
    EXPECT_EQ(accesses[2]["changed"], false);
    EXPECT_TRUE(doc["timing"]["after"].is_null());
    EXPECT_TRUE(doc["timing"]["differences"].empty());
    // json::array makes the outer list an array with one object in it, so a second changed field
    // would fail the comparison. The extra parentheses keep the commas from splitting the macro's
    // arguments.
    EXPECT_EQ(doc["record_changes"],
              (json::array({{{"field", "Brightness"}, {"before", 50}, {"after", 70}}})));
    EXPECT_EQ(doc["change"]["calls"][0]["block"]["dwFlags"], 0x40);

    // The same change without --json. The four lines are matched as one string, which also fixes
    // their order.
    const auto text = RunTool({"diff", "--", "--brightness", "70"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("       W 0x4E <- 0x0055 (2), was 0x003F  black-level=340\n"
                                    "       W 0x5E <- 0x01E3 (2), was 0x01CD  white-level=909\n"
                                    "       W 0x60 <- 0x80 (1), unchanged  saturation-a=128\n"
                                    "       W 0x62 <- 0x80 (1), unchanged  saturation-b=128\n"));
    EXPECT_THAT(text.out, HasSubstr("the change made no TimingReport; the TimingReport of call 1 "
                                    "stands"));
    EXPECT_THAT(text.out, HasSubstr("Brightness                 50 -> 70"));
}

// Each setting rewrites the register group that it feeds, and nothing else.
struct GroupCase {
    std::vector<std::string> start;
    std::vector<std::string> change;
    // In access order, reads included; an empty list means that the change may not touch the chip
    // at all.
    std::vector<int> registers;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GroupCase; failures then show the command line instead of raw bytes.
void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << tool_test::CaseName(c.start) << " -- " << tool_test::CaseName(c.change);
}

class DiffGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(DiffGroupTest, RewritesTheGroupOfTheSetting) {
    const GroupCase& c = GetParam();
    const auto r = RunTool(Args(c.start, c.change));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Registers(r.Json()["accesses"]), ElementsAreArray(c.registers));
}

// Black level, white level and the two saturation registers: brightness, contrast and color all
// rewrite the whole group.
const std::vector<int> kLevels = {0x4E, 0x5E, 0x60, 0x62};
// The order of the writes, not of the addresses: 0x45 comes last. At chip revision 0 the expected
// list is the same without 0x8D.
const std::vector<int> kFilters = {0x24, 0x26, 0x47, 0x74, 0x8D, 0x45};

INSTANTIATE_TEST_SUITE_P(
    Settings, DiffGroupTest,
    ::testing::Values(GroupCase{{}, {"--contrast", "60"}, kLevels},
                      GroupCase{{}, {"--color", "30"}, kLevels},
                      GroupCase{{"--property-set", "control-range"}, {"--color", "30"}, kLevels},
                      GroupCase{{}, {"--flicker", "500"}, kFilters},
                      GroupCase{{}, {"--sharpness", "500", "--chroma-filter", "off"}, kFilters},
                      GroupCase{{"--chip-revision", "0"},
                                {"--luma-filter", "off"},
                                {0x24, 0x26, 0x47, 0x74, 0x45}},
                      GroupCase{{}, {"--output-format", "4"}, {0x0C, 0x0C}},
                      // The position that the last full pass programmed: no pass is full,
                      // no register is written.
                      GroupCase{{}, {"--position", "100,100"}, {}}),
    [](const auto& info) {
        // The start is part of the name because two rows share the change "--color 30"; GoogleTest
        // rejects duplicate names within a suite.
        std::vector<std::string> all = info.param.start;
        all.push_back("--");
        all.insert(all.end(), info.param.change.begin(), info.param.change.end());
        return tool_test::CaseName(all);
    });

TEST(DiffTest, OutputFormatRewritesOnlyTheOutputBitsOfTheControlWord) {
    const auto r = RunTool(Args({}, {"--output-format", "4"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    const json& a = doc["accesses"];
    ASSERT_EQ(a.size(), 2u);
    // A read, then a write of the same register: the bits that were read have to survive, so
    // 0x0120 with 0x0400 added gives 0x0520.
    EXPECT_EQ(a[0]["op"], "read");
    EXPECT_EQ(a[0]["value"], 0x0120);
    EXPECT_EQ(a[1]["value"], 0x0520);  // 0x0400 for OutputFormat 4
}

TEST(DiffTest, StandardChangeShowsTheTimingFieldsThatDiffer) {
    const auto r = RunTool(Args({}, {"--standard", "ntsc-m"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    EXPECT_EQ(doc["timing"]["before_call"], 1);
    EXPECT_EQ(doc["timing"]["after_call"], 2);
    std::map<std::string, std::pair<int, int>> diffs;
    // Indexed by name, so that the checks don't depend on the order in which the tool lists the
    // fields.
    for (const json& d : doc["timing"]["differences"]) {
        diffs[d["field"]] = {d["before"].get<int>(), d["after"].get<int>()};
    }
    EXPECT_EQ(diffs["VerticalTotal"], std::make_pair(735, 760));
    EXPECT_EQ(diffs["VerticalBlankEnd"], std::make_pair(735, 760));
    EXPECT_EQ(diffs["HorizontalSyncStart"], std::make_pair(898, 894));
    // Equal fields are left out of the list. count() is used because operator[] would insert a 0,0
    // pair for a missing name.
    EXPECT_EQ(diffs.count("HorizontalTotal"), 0u);
    EXPECT_EQ(diffs.count("TimingFlags"), 0u);
    // The subcarrier word's top byte and the 625-line bit of the control word.
    std::map<int, std::pair<int, int>> regs;
    for (const json& c : doc["registers_changed"]) {
        regs[c["reg"]] = {c["before"].get<int>(), c["after"].get<int>()};
    }
    EXPECT_EQ(regs[0x43], std::make_pair(0xCB, 0x1F));
    EXPECT_EQ(regs[0x0D], std::make_pair(0x01, 0x00));
}

TEST(DiffTest, OutputStateBlankForcesTheWhiteLevelToTheBlackLevel) {
    const auto r = RunTool(Args({}, {"--output-state", "blank"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    EXPECT_EQ(doc["change"]["calls"][0]["entry"], "SetOutputState");
    EXPECT_TRUE(doc["timing"]["after"].is_null());  // no timing report in TvBlank
    const json& a = doc["accesses"];
    // After the full pass: 0x4B and 0x4C cleared, 0x4E read, its value into
    // 0x5E; then the control word.
    std::vector<int> tail;
    // Only the last six accesses matter here; the full pass before them may be of any length.
    for (size_t i = a.size() - 6; i < a.size(); ++i) tail.push_back(a[i]["reg"].get<int>());
    EXPECT_THAT(tail, ElementsAre(0x4B, 0x4C, 0x4E, 0x5E, 0x0C, 0x0C));
    // Counted from the end, the 0x4E read is fourth and the 0x5E write third. Comparing the two
    // with each other, not with a constant, keeps the check valid for any black level.
    const json& read = a[a.size() - 4];
    EXPECT_EQ(read["op"], "read");
    EXPECT_EQ(a[a.size() - 3]["value"], read["value"]);
    EXPECT_EQ(doc["device"]["output_state"], "blank");
}

TEST(DiffTest, DesktopChangeIsAModeSetWithTheNewSizeInTheRecord) {
    const auto r = RunTool(Args({}, {"--desktop", "640x480"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    const json& call = doc["change"]["calls"][0];
    EXPECT_EQ(call["block"]["dwFlags"], 0x1);
    EXPECT_EQ(call["block"]["desktop"], (json{{"width", 640}, {"height", 480}}));
    // The 800x600 start has a total of 1056, so 864 shows that the new size reached the timing and
    // not just the record.
    EXPECT_EQ(doc["timing"]["after"]["HorizontalTotal"], 864);
    EXPECT_EQ(doc["device"]["desktop"], (json{{"width", 640}, {"height", 480}}));
}

}  // namespace
