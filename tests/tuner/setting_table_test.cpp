// SPDX-License-Identifier: MIT
// The table of settings: each row's option, step and compact setting reach
// the same member of DeviceOptions and give its value back as it was given,
// and no two rows share a name or a number. A row wired to another
// setting's member or reader, or a name given twice, fails here.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "setting.h"
#include "setting_table.h"
#include "steps.h"

namespace {

using tool::DeviceOptions;
using tool::SettingRow;

// A value of each setting, as OptionArgs writes it back.
const std::map<std::string, std::string> kValues = {
    {"standard", "ntsc-m"},    {"desktop", "720x576"},      {"output-state", "blank"},
    {"flicker", "7"},          {"overscan", "1,2"},         {"position", "3,4"},
    {"brightness", "5"},       {"contrast", "6"},           {"color", "8"},
    {"sharpness", "9"},        {"chroma-filter", "1"},      {"luma-filter", "0"},
    {"output-format", "2"},    {"encoder-option", "1"},     {"scan-size", "-10,20"},
};

TEST(SettingTableTest, EachRowReachesItsOwnSettingByOptionStepAndCompactForm) {
    for (const SettingRow& row : tool::SettingRows()) {
        SCOPED_TRACE(row.option);
        const auto value = kValues.find(row.option);
        ASSERT_NE(value, kValues.end()) << "a setting without a case here";
        const std::vector<std::string> args = {std::string("--") + row.option, value->second};

        CLI::App app;
        DeviceOptions parsed;
        tool::AddDeviceOptions(app, parsed, {});
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        ASSERT_NO_THROW(app.parse(reversed));
        EXPECT_EQ(tool::OptionArgs(parsed), args);
        EXPECT_TRUE(tool::Holds(parsed, row));

        std::string error;
        const std::optional<tool::Step> step =
            tool::ReadStep(std::string(row.option) + "=" + value->second, &error);
        ASSERT_TRUE(step) << error;
        EXPECT_EQ(tool::OptionArgs(step->change), args);
        EXPECT_EQ(tool::StepText(step->change), step->text);

        const tool::Setting compact = tool::SettingOf(parsed);
        EXPECT_EQ(static_cast<uint8_t>(compact.field), row.number);
        EXPECT_EQ(tool::OptionArgs(tool::ChangeOf(compact)), args);
    }
}

TEST(SettingTableTest, NoTwoRowsShareANameOrANumber) {
    std::set<std::string> options, fields, labels;
    std::set<uint8_t> numbers, ranks;
    for (const SettingRow& row : tool::SettingRows()) {
        SCOPED_TRACE(row.option);
        EXPECT_TRUE(options.insert(row.option).second);
        EXPECT_TRUE(fields.insert(row.field).second);
        EXPECT_TRUE(labels.insert(row.label).second);
        EXPECT_TRUE(numbers.insert(row.number).second);
        EXPECT_TRUE(ranks.insert(row.stepRank).second);
        EXPECT_GE(row.number, 1);
        EXPECT_LE(row.number, tool::Setting::kFields);
    }
    EXPECT_EQ(numbers.size(), tool::Setting::kFields);
}

}  // namespace
