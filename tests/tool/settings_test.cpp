// SPDX-License-Identifier: MIT
// tr917 settings: the stored settings shown and changed through the module's
// EncoderSettingSet; and that the other commands leave the user's hive
// alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using tool_test::Exists;
using tool_test::ReadFile;
using tool_test::RunTool;
using tool_test::TempDir;
using tool_test::WriteFile;

// Runs the tool's settings command as a child process and checks its exit status, text, JSON and
// the hive file it leaves behind. The fixture gives each test its own temporary folder and hive
// path, and its Settings helper puts that path in front of the arguments, so a later call in a
// test sees what an earlier one stored. The fixture only names the hive, so a test starts without
// the file unless it writes one itself. The tests at the end do without the fixture, because they
// pick the hive through environment variables instead of --hive.
class SettingsTest : public ::testing::Test {
protected:
    TempDir dir_;
    // Must stay below dir_: members are initialised in declaration order, and this initialiser
    // already calls dir_.File.
    std::string hive_ = dir_.File("machine.reg");

    tool_test::Result Settings(std::vector<std::string> args) {
        // args is a copy, so the insertion does not reach the caller's list, which some tests
        // still print after the run.
        args.insert(args.begin(), {"settings", "--hive", hive_});
        return RunTool(args);
    }
};

TEST_F(SettingsTest, AFreshHiveHoldsNothingAndTheStartUpValuesShow) {
    const auto r = Settings({"--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    EXPECT_EQ(doc["hive"]["existed"], false);
    EXPECT_EQ(doc["key"], "HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917");
    const std::vector<std::pair<const char*, int>> startUp = {
        {"Color", 50},       {"Sharpness", 1000}, {"ChromaFilter", 1}, {"LumaFilter", 1},
        {"OutputFormat", 3}, {"ScanSizeX", 0},    {"ScanSizeY", 0}};
    for (const auto& [name, value] : startUp) {
        EXPECT_EQ(doc["settings"][name]["value"], value) << name;
        // "value" is what the module holds and "stored" what the hive holds, so a name the hive
        // lacks shows a start-up value beside a null.
        EXPECT_TRUE(doc["settings"][name]["stored"].is_null()) << name;
    }
    EXPECT_TRUE(doc["change"].is_null());
}

TEST_F(SettingsTest, AChangeIsSavedAndTheNextStartLoadsIt) {
    const auto set = Settings({"--color", "30", "--scan-size", "-100,50"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_THAT(set.out, HasSubstr("EncoderSettingSet set (SettingMask 0x41): Color 30, ScanSizeX "
                                   "-100, ScanSizeY 50: TRUE"));
    const std::string text = ReadFile(hive_);
    EXPECT_THAT(text, HasSubstr("\"Color\"=dword:0000001e"));
    // A negative size is stored as its 32-bit two's complement: 0x100000000 - 100 is 0xffffff9c.
    EXPECT_THAT(text, HasSubstr("\"ScanSizeX\"=dword:ffffff9c"));
    // 1000 is 0x3e8, the start-up Sharpness, which the command line did not mention.
    EXPECT_THAT(text, HasSubstr("\"Sharpness\"=dword:000003e8"));  // all seven are saved

    // This is a new process, so the values can only have come through the hive file.
    const json shown = Settings({"--json"}).Json();
    EXPECT_EQ(shown["settings"]["Color"], (json{{"value", 30}, {"stored", 30}}));
    EXPECT_EQ(shown["settings"]["ScanSizeX"], (json{{"value", -100}, {"stored", -100}}));
    // program with the same hive: Initialize loads the stored settings.
    const auto program = RunTool({"program", "--hive", hive_, "--json"});
    ASSERT_EQ(program.status, 0) << program.err;
    // No --color is passed here, so 30 instead of the start-up 50 shows that the hive was loaded.
    EXPECT_EQ(program.Json()["device"]["record"]["Color"], 30);
}

// Showing and changing leave the hive alone in its folder: no lock file, no
// temporary file.
TEST_F(SettingsTest, ShowingAndChangingLeaveOnlyTheHive) {
    // Lists every entry by name, so any leftover file fails the comparison. The iteration order is
    // unspecified, which does not matter while just one name is expected.
    const auto folder = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    };
    // The first element spells out its type because the list's element type cannot be deduced from
    // nested braces. That first run changes nothing, yet the hive file is expected after it as
    // well.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--sharpness", "400"}, {"--json"}}) {
        const auto r = Settings(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(folder(), ::testing::ElementsAre("machine.reg")) << tool_test::CaseName(args);
    }
}

// args holds a change with one value out of range; why is the text the error line must contain for
// it.
struct RefusedCase {
    std::vector<std::string> args;
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << tool_test::CaseName(c.args); }

class SettingsRefusedTest : public SettingsTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SettingsRefusedTest, IsRefusedAsTheModuleRefusesIt) {
    std::vector<std::string> args = GetParam().args;
    // An acceptable change travels with the refused one, so the test can tell a refusal of one
    // value from a refusal of the whole call.
    args.push_back("--sharpness");
    args.push_back("400");
    const auto r = Settings(args);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_THAT(r.ErrLines()[0], HasSubstr("returned FALSE"));
    EXPECT_THAT(r.ErrLines()[0], HasSubstr(GetParam().why));
    // The module stores and saves what it accepted, and all seven values.
    const json shown = Settings({"--json"}).Json();
    EXPECT_EQ(shown["settings"]["Sharpness"]["stored"], 400);
    // Color and OutputFormat keep their start-up values 50 and 3 in each case, also in the one
    // that tried to change them to 101 or 5.
    EXPECT_EQ(shown["settings"]["Color"]["stored"], 50);
    EXPECT_EQ(shown["settings"]["OutputFormat"]["stored"], 3);
}

// Each value lies one step beyond the upper end of the range the export test draws from: 100 for
// Color, 4 for OutputFormat and 1000 for a scan size.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsRefusedTest,
    ::testing::Values(RefusedCase{{"--color", "101"}, "Color 101 was refused"},
                      RefusedCase{{"--output-format", "5"}, "OutputFormat 5 was refused"},
                      RefusedCase{{"--scan-size", "0,1001"}, "ScanSizeY 1001 was refused"}),
    [](const auto& info) { return tool_test::CaseName(info.param.args); });

TEST_F(SettingsTest, AnUnreadableHiveIsReportedAndLeftAsItIs) {
    const std::string bytes = "not a registry file\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n";
    WriteFile(hive_, bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--color", "20"}}) {
        const auto r = Settings(args);
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        EXPECT_THAT(r.ErrLines()[0], HasSubstr(hive_ + " cannot be read: line 1"));
        EXPECT_THAT(r.ErrLines()[0], HasSubstr("left as it is"));
        // Compared byte for byte, line ends included, so even a rewrite with the same meaning
        // would fail.
        EXPECT_EQ(ReadFile(hive_), bytes);
    }
    const auto program = RunTool({"program", "--hive", hive_, "--color", "20"});
    EXPECT_EQ(program.status, 1);
    EXPECT_EQ(ReadFile(hive_), bytes);
}

// --export over random settings: the .reg file is a hive the module loads
// with the same values, and the INF's [DefaultInstall] names an AddReg
// section that holds the seven values in the module's order, as REG_DWORDs.
TEST_F(SettingsTest, ExportsCarryTheValuesTheModuleHolds) {
    // Each run draws new values. The trace prints the seed with any failure; putting that number
    // here repeats the run with the same standard library.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto in = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::vector<std::string> names = {"Color",        "Sharpness", "ChromaFilter", "LumaFilter",
                                            "OutputFormat", "ScanSizeX", "ScanSizeY"};
    for (int round = 0; round < 6; ++round) {
        // Elements of a braced list are evaluated from left to right, so one seed always gives the
        // same value to the same setting. The order matches names, which the loop below relies on.
        const std::vector<int> values = {in(0, 100), in(0, 1000), in(0, 1), in(0, 1),
                                         in(1, 4),   in(-1000, 1000), in(-1000, 1000)};
        // A new hive for each round keeps values of an earlier round from hiding one that was not
        // written.
        const std::string hive = dir_.File("hive" + std::to_string(round) + ".reg");
        const std::string reg = dir_.File("export" + std::to_string(round) + ".reg");
        const std::string inf = dir_.File("export" + std::to_string(round) + ".inf");
        // The scan sizes are joined to their option with "=", so a pair such as -250,40 cannot be
        // taken for an option of its own.
        const std::vector<std::string> change = {
            "--hive", hive, "--color", std::to_string(values[0]), "--sharpness",
            std::to_string(values[1]), "--chroma-filter", std::to_string(values[2]),
            "--luma-filter", std::to_string(values[3]), "--output-format",
            std::to_string(values[4]),
            "--scan-size=" + std::to_string(values[5]) + "," + std::to_string(values[6])};
        auto args = change;
        args.insert(args.begin(), "settings");
        args.insert(args.end(), {"--export", "reg", reg});
        ASSERT_EQ(RunTool(args).status, 0);
        // The form and the file are the last two arguments and are overwritten in place, so --json
        // may only be appended after this.
        args.back() = inf;
        args[args.size() - 2] = "inf";
        ASSERT_EQ(RunTool(args).status, 0);

        args.push_back("--json");
        EXPECT_EQ(RunTool(args).Json()["export"], (json{{"form", "inf"}, {"file", inf}}));
        // The exported .reg file itself serves as the hive here, which proves that it can be
        // loaded and not just that it was written.
        const json loaded = RunTool({"settings", "--hive", reg, "--json"}).Json();
        EXPECT_TRUE(loaded["export"].is_null());
        const std::string text = ReadFile(inf);
        std::smatch install;
        ASSERT_TRUE(std::regex_search(text, install,
                                      std::regex("\\[DefaultInstall\\]\r\nAddReg=([^\r]+)\r\n")));
        // The leading line break ties the match to a section header at the start of a line.
        const size_t section = text.find("\r\n[" + install[1].str() + "]\r\n");
        ASSERT_NE(section, std::string::npos) << text;
        // The 6 covers the three characters before the section name, CR LF and "[", and the three
        // after it, "]" and CR LF.
        std::string lines = text.substr(section + install[1].length() + 6);
        // The section ends at the first blank line, and + 2 keeps the line end of its last entry.
        // Without a blank line npos + 2 wraps to 1, and the comparison below fails.
        lines = lines.substr(0, lines.find("\r\n\r\n") + 2);
        std::string expected;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(loaded["settings"][names[i]]["stored"], values[i]) << names[i];
            // Room for "0x", eight hex digits and the terminating null: 2 + 8 + 1 = 11.
            char word[11];
            // The cast gives negative sizes their 32-bit pattern, so -1 becomes 0xFFFFFFFF.
            std::snprintf(word, sizeof word, "0x%08X", static_cast<uint32_t>(values[i]));
            expected += "HKLM,\"SOFTWARE\\Quillmere\\TR917\",\"" + names[i] + "\",0x00010001," +
                        word + "\r\n";
        }
        // One comparison of the whole text covers the order, the line ends and any extra entry.
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(SettingsTest, AnExportThatCannotBeMadeSaysWhyAndWritesNothing) {
    const std::string file = dir_.File("out.inf");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // A command line that makes no sense ends with 2, a run that fails with 1. In the last case
    // form and file are both valid, so it is the refused Color that must stop the export.
    const std::vector<Case> cases = {
        {{"--export", "xml", file}, 2, "--export: 'xml' is no export form; valid: reg, inf"},
        {{"--export", "inf", ""}, 2, "--export: give the name of the file to write"},
        {{"--export", "inf", dir_.File("no/such/folder.inf")}, 1, "cannot be written"},
        {{"--color", "300", "--export", "inf", file}, 1, "Color 300 was refused"},
    };
    for (const Case& c : cases) {
        const auto r = Settings(c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_FALSE(Exists(file)) << c.says;
    }
}

TEST(SettingsDefaultTest, UsesTheStandInsDefaultHive) {
    TempDir state;
    // RunTool applies these variables after its own, so this folder replaces the sandbox's state
    // folder. It leaves TR917_HIVE unset, which lets the default path take effect.
    const auto r = RunTool({"settings", "--color", "40"}, {{"XDG_STATE_HOME", state.path()}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string hive = state.File("tr917/machine.reg");
    EXPECT_THAT(r.out, HasSubstr(hive));
    EXPECT_THAT(ReadFile(hive), HasSubstr("\"Color\"=dword:00000028"));

    TempDir other;
    const std::string named = other.File("named.reg");
    const auto viaEnv = RunTool({"settings", "--json"}, {{"TR917_HIVE", named}});
    ASSERT_EQ(viaEnv.status, 0) << viaEnv.err;
    EXPECT_EQ(viaEnv.Json()["hive"]["path"], named);
}

TEST(SettingsDefaultTest, ProgramAndDiffNeverTouchTheDefaultHive) {
    TempDir state;
    TempDir other;
    const std::string named = other.File("named.reg");
    // Both ways to a hive lead into folders the test can inspect, so a write through either one
    // would show.
    const tool_test::Env env = {{"XDG_STATE_HOME", state.path()}, {"TR917_HIVE", named}};
    EXPECT_EQ(RunTool({"program", "--color", "30", "--scan-size", "10,10"}, env).status, 0);
    EXPECT_EQ(RunTool({"diff", "--", "--sharpness", "300"}, env).status, 0);
    EXPECT_EQ(RunTool({"picture", "-o", other.File("p.svg"), "--color", "30"}, env).status, 0);
    // Checks the folder and not only the file, so merely creating the directory counts as touching
    // it.
    EXPECT_FALSE(Exists(state.File("tr917")));
    EXPECT_FALSE(Exists(named));
}

}  // namespace
