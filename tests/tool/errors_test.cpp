// SPDX-License-Identifier: MIT
// Bad command lines: one line on standard error that names the bad value and
// says what is valid, nothing on standard output, exit status 2. And --help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using ::testing::HasSubstr;
using tool_test::RunTool;

// Feeds the tool command lines that it must refuse, and checks that each ends with exit status 2,
// an empty standard output and a single error line containing the expected fragments. The table
// drives one parameterised test, so a new bad command line needs only a new row. The help tests at
// the end cover the opposite side: --help has to succeed for the tool, for its subcommands and for
// the change part of diff.
struct BadCase {
    std::vector<std::string> args;
    std::vector<const char*> says;  // all in the error line
};

// Lets GoogleTest print the command line of a failing row; it is found through the namespace of
// BadCase.
void PrintTo(const BadCase& c, std::ostream* os) { *os << tool_test::CaseName(c.args); }

// Holds no state: a row's command line is all that a test needs.
class BadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, IsOneLineAndExitStatus2) {
    const BadCase& c = GetParam();
    const auto r = RunTool(c.args);
    EXPECT_EQ(r.status, 2);
    // A script that reads the output must not get half a result or the error text there.
    EXPECT_EQ(r.out, "");
    // Exactly one line, and an ASSERT, because the loop below reads element 0.
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    // Each fragment is searched for on its own, so their order in the line is not checked.
    for (const char* text : c.says) EXPECT_THAT(r.ErrLines()[0], HasSubstr(text));
}

// The quotes inside fragments such as "'pal-x'" are part of the match: the value has to be
// repeated as typed. Some rows sit just past a type's limits, as 99999999999 against 2147483647
// and 70000 against 65535. Others use options that are valid elsewhere: --chip-address is refused
// after "--" but works before it. The dump row with address 0x50 has to name the address whether
// or not the machine has a bus 0, while the /dev/i2c-4095 row relies on that bus being absent. The
// generated names must be unique and not empty, even for the row without arguments.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BadInputTest,
    ::testing::Values(
        BadCase{{"program", "--standard", "pal-x"},
                {"tr917 program", "'pal-x'",
                 "ntsc-m, ntsc-j, pal-b, pal-d, pal-g, pal-h, pal-i, "
                 "pal-m, pal-n"}},
        BadCase{{"timing", "--standard", "none"}, {"'none'", "pal-n"}},
        BadCase{{"program", "--desktop", "800*600"}, {"'800*600'", "800x600"}},
        BadCase{{"program", "--desktop", "800x"}, {"'800x'", "WIDTHxHEIGHT"}},
        BadCase{{"program", "--brightness", "abc"}, {"--brightness", "'abc'", "-2147483648"}},
        BadCase{{"program", "--contrast", "99999999999"}, {"'99999999999'", "2147483647"}},
        BadCase{{"program", "--position", "10"}, {"'10'", "X,Y"}},
        BadCase{{"diff", "--scan-size", "1,2,3", "--", "--color", "1"}, {"'1,2,3'", "X,Y"}},
        BadCase{{"program", "--output-state", "sleeping"},
                {"'sleeping'", "on, blank, off, disabled"}},
        BadCase{{"program", "--chroma-filter", "maybe"}, {"'maybe'", "on, off"}},
        BadCase{{"program", "--chip-address", "0x1FF"}, {"'0x1FF'", "0x94", "none"}},
        BadCase{{"program", "--chip-revision", "70000"}, {"'70000'", "65535"}},
        BadCase{{"program", "--property-set", "both"},
                {"'both'", "encoder-setting, control-range"}},
        BadCase{{"program", "--standard", "pal-b", "--output-state", "disabled"},
                {"--standard pal-b does not apply", "on, blank or off"}},
        BadCase{{"program", "--property-set", "control-range", "--output-format", "9"},
                {"--output-format 9", "0..7"}},
        BadCase{{"program", "--module", "no/such/libtr917.so"}, {"'no/such/libtr917.so'"}},
        BadCase{{"timing", "--brightness", "50"}, {"--brightness", "tr917 timing --help"}},
        BadCase{{"timing", "--all", "--desktop", "640x480"}, {"--desktop", "--all"}},
        BadCase{{"timing", "--scan-size", "1200,0"}, {"1200", "-1000..1000"}},
        BadCase{{"timing", "--position", "middle"}, {"'middle'", "centre"}},
        BadCase{{"picture"}, {"--output"}},
        BadCase{{"picture", "-o", "x.svg", "--output-state", "off"}, {"--output-state"}},
        BadCase{{"diff"}, {"diff needs a change", "--brightness 70"}},
        BadCase{{"diff", "--"}, {"diff needs a change"}},
        BadCase{{"diff", "--", "--chip-address", "0xD4"},
                {"--chip-address does not apply to the change", "before --"}},
        BadCase{{"diff", "--", "--brightness", "x"}, {"the change after --", "'x'"}},
        BadCase{{"program", "--", "--brightness", "1"}, {"diff only"}},
        BadCase{{"settings", "--brightness", "3"}, {"--brightness"}},
        BadCase{{"--json", "program"}, {"--json and --module", "--version"}},
        BadCase{{"program", "--vcd", "run.vcd", "--bus-speed", "3400k"},
                {"--bus-speed", "'3400k'", "100k, 400k or 1m"}},
        BadCase{{"program", "--bus-speed", "400k"}, {"--bus-speed", "give --vcd FILE"}},
        BadCase{{"program", "--fail-step", "0"}, {"--fail-step"}},
        BadCase{{"program", "--then", "brightnes=70"}, {"'brightnes=70'", "brightness", "scan-size"}},
        BadCase{{"program", "--then", "position=10"}, {"'position=10'", "X,Y"}},
        BadCase{{"program", "--then", "output-state"}, {"'output-state'", "SETTING=VALUE"}},
        BadCase{{"program", "--property-set", "control-range", "--then", "output-format=9"},
                {"--then output-format=9", "0..7"}},
        BadCase{{"diff", "--", "--then", "brightness=1"}, {"--then does not apply to the change"}},
        BadCase{{"diff", "--", "--then-file", "steps"}, {"--then-file does not apply to the change"}},
        BadCase{{"program", "--stored", "Colour=70"}, {"'Colour=70'", "Color", "ScanSizeY"}},
        BadCase{{"program", "--stored", "ScanSizeX=wide"}, {"'ScanSizeX=wide'", "'wide'"}},
        BadCase{{"program", "--stored", "Color=70", "--hive", "machine.reg"},
                {"--stored", "without --hive"}},
        BadCase{{"diff", "--", "--vcd", "x.vcd"}, {"--vcd does not apply to the change"}},
        BadCase{{"check-trace"}, {"CAPTURE", "tr917 check-trace --help"}},
        BadCase{{"program", "--bus", "abc"}, {"--bus", "'abc'", "/dev/i2c-N or N"}},
        BadCase{{"detect", "--bus", "/dev/i2c-4095", "-y"},
                {"tr917 detect", "/dev/i2c-4095: no such I2C bus", "i2cdetect -l"}},
        BadCase{{"dump"}, {"--bus /dev/i2c-N or N"}},
        BadCase{{"dump", "--bus", "0", "--address", "0x50"}, {"'0x50'", "0x94 or 0xD4"}},
        BadCase{{},
                {"give a subcommand",
                 "program, timing, diff, settings, picture, check-trace, detect, dump or tune"}},
        BadCase{{"frobnicate"}, {"unknown subcommand 'frobnicate'", "program, timing"}}),
    [](const auto& info) { return tool_test::CaseName(info.param.args); });

TEST(HelpTest, EverySubcommandHasHelp) {
    // Kept by hand: these are the nine names that the "give a subcommand" row above expects, so a
    // new subcommand has to be added in both places.
    for (const char* command :
         {"program", "timing", "diff", "settings", "picture", "check-trace", "detect", "dump",
          "tune"}) {
        // The checks in the loop are EXPECTs that print the command, so one run shows every
        // subcommand whose help is wrong.
        const auto r = RunTool({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        // The std::string is needed because a literal and a char pointer can't be joined with +.
        EXPECT_THAT(r.out, HasSubstr(std::string("Usage: tr917 ") + command)) << command;
        EXPECT_THAT(r.out, HasSubstr("Examples:")) << command;
    }
    const auto top = RunTool({"--help"});
    EXPECT_EQ(top.status, 0);
    // The exit status section is required of the top-level help only.
    EXPECT_THAT(top.out, HasSubstr("Exit status"));
    // Behind "--" the parser is reading the change, so --help there has to describe the change's
    // options and win over the "diff needs a change" error.
    const auto change = RunTool({"diff", "--", "--help"});
    EXPECT_EQ(change.status, 0);
    EXPECT_THAT(change.out, HasSubstr("--brightness"));
}

}  // namespace
