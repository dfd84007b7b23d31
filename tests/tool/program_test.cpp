// SPDX-License-Identifier: MIT
// tr917 program: the default run, standard changes, the trace, clamped
// values, and calls that the module answers FALSE.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tool_test::RunTool;

// The 800x600 PAL-B timing of the pass that Initialize runs (position
// 100,100): the module's first-pass figures for ModeIndex 3, StandardIndex 1.
const json kPal800Timing = {
    {"HorizontalTotal", 1056},    {"HorizontalActive", 800},    {"HorizontalBlankStart", 800},
    {"HorizontalBlankEnd", 1056}, {"HorizontalSyncStart", 898}, {"HorizontalSyncEnd", 962},
    {"VerticalTotal", 735},       {"VerticalActive", 600},      {"VerticalBlankStart", 600},
    {"VerticalBlankEnd", 735},    {"VerticalSyncStart", 610},   {"VerticalSyncEnd", 612},
    {"TimingFlags", 0x85}};

int Register(const json& doc, int reg) { return doc["registers"]["values"][reg].get<int>(); }
int Word(const json& doc, int reg) { return Register(doc, reg) | Register(doc, reg + 1) << 8; }

TEST(ProgramTest, DefaultRunProgramsPalB800x600AndShowsTimingRangesAndRegisters) {
    const auto r = RunTool({"program"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("simulated TR917 at 0x94, revision 0x0001"));
    EXPECT_THAT(r.out, HasSubstr("1. Initialize (output state on, desktop 800x600): TRUE"));
    EXPECT_THAT(r.out, HasSubstr("TV standard PAL-B (0x00000004)"));
    EXPECT_THAT(r.out, HasSubstr("horizontal      1056     800  800..1056      898..962"));
    EXPECT_THAT(r.out, HasSubstr("vertical         735     600  600..735       610..612"));
    EXPECT_THAT(r.out, HasSubstr("PositionX 102 in 0..204, PositionY 57 in 0..115; last "
                                 "programmed 100,100"));
    // i2cdump layout: a header of sixteen columns, sixteen rows; the scaler
    // words (Reg00 102, Reg02 57, Reg04 856, Reg06 -9807, Reg08 -27) and the
    // control word 0x0120; 0x0E and 0x0F are never written.
    EXPECT_THAT(r.out, HasSubstr("     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"));
    EXPECT_THAT(r.out, HasSubstr("00: 66 00 39 00 58 03 b1 d9 e5 00 00 00 20 01 -- --\n"));
    EXPECT_THAT(r.out, HasSubstr("f0: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"));
    EXPECT_THAT(r.out, HasSubstr("Bus protocol: no violations"));
}

TEST(ProgramTest, JsonCarriesTheSameRunAsOneDocument) {
    const auto r = RunTool({"program", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    EXPECT_EQ(doc["tool"], "tr917");
    EXPECT_EQ(doc["command"], "program");
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["result"], true);
    ASSERT_EQ(doc["calls"].size(), 1u);
    EXPECT_EQ(doc["calls"][0]["entry"], "Initialize");
    EXPECT_EQ(doc["calls"][0]["result"], true);
    EXPECT_EQ(doc["calls"][0]["timing_reports"], 1);
    EXPECT_EQ(doc["timing"], kPal800Timing);
    EXPECT_EQ(doc["timing_call"], 1);
    EXPECT_EQ(doc["ranges"],
              (json{{"x", {{"min", 0}, {"max", 204}}}, {"y", {{"min", 0}, {"max", 115}}}}));
    EXPECT_EQ(doc["device"]["position"], (json{{"x", 102}, {"y", 57}}));
    EXPECT_EQ(doc["device"]["last_programmed_position"], (json{{"x", 100}, {"y", 100}}));
    EXPECT_EQ(doc["device"]["tv_standard"]["name"], "pal-b");
    EXPECT_EQ(doc["device"]["record"]["EncoderAddress"], 0x94);
    EXPECT_EQ(Word(doc, 0x4E), 0x003F);  // PAL black level 252, split encoded
    EXPECT_EQ(Word(doc, 0x5E), 0x01CD);  // white level 821
    EXPECT_EQ(doc["registers"]["values"].size(), 256u);
    const json& written = doc["registers"]["written"];
    EXPECT_NE(std::find(written.begin(), written.end(), 0x4E), written.end());
    EXPECT_EQ(std::find(written.begin(), written.end(), 0x32), written.end());  // read, not written
    EXPECT_TRUE(doc["violations"].empty());
    EXPECT_FALSE(doc["calls"][0].contains("trace"));
}

// A standard named on the command line goes as a VIDEOPARAMETERS set after
// Initialize; its Reapply programs the position that Initialize centred in
// the ranges of the default standard (PAL-B at 0x94, NTSC-M at 0xD4). Each
// case starts from a default whose ranges are those of the standard set, so
// the figures are those of the module's second pass after start-up.
struct StandardCase {
    const char* address;
    const char* standard;
    const char* desktop;
    int standardBit;
    int vtotal, vsyncStart, hsyncStart, reg00, reg04;
    int subcarrierTop;  // register 0x43, the last byte of the subcarrier word
    int controlHigh;    // register 0x0D: bit 8 of the control word for 625 lines
};

void PrintTo(const StandardCase& c, std::ostream* os) { *os << c.standard << " " << c.desktop; }

class ProgramStandardTest : public ::testing::TestWithParam<StandardCase> {};

TEST_P(ProgramStandardTest, ReprogramsForTheStandardAndDesktop) {
    const StandardCase& c = GetParam();
    const auto r = RunTool({"program", "--chip-address", c.address, "--standard", c.standard,
                            "--desktop", c.desktop, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    ASSERT_EQ(doc["calls"].size(), 2u);
    const json& set = doc["calls"][1];
    EXPECT_EQ(set["entry"], "ParameterRequest");
    EXPECT_EQ(set["result"], true);
    EXPECT_EQ(set["block"]["block"], "VIDEOPARAMETERS");
    EXPECT_EQ(set["block"]["dwFlags"], 0x2);
    EXPECT_EQ(set["block"]["dwTVStandard"], c.standardBit);
    EXPECT_EQ(set["timing_reports"], 1);
    EXPECT_EQ(doc["timing_call"], 2);
    EXPECT_EQ(doc["device"]["tv_standard"]["bit"], c.standardBit);
    EXPECT_EQ(doc["timing"]["VerticalTotal"], c.vtotal);
    EXPECT_EQ(doc["timing"]["VerticalSyncStart"], c.vsyncStart);
    EXPECT_EQ(doc["timing"]["HorizontalSyncStart"], c.hsyncStart);
    EXPECT_EQ(Word(doc, 0x00), c.reg00);
    EXPECT_EQ(Word(doc, 0x04), c.reg04);
    EXPECT_EQ(Register(doc, 0x43), c.subcarrierTop);
    EXPECT_EQ(Register(doc, 0x0D), c.controlHigh);
}

INSTANTIATE_TEST_SUITE_P(
    Standards, ProgramStandardTest,
    ::testing::Values(
        StandardCase{"0xD4", "ntsc-m", "640x480", 0x1, 609, 539, 712, 101, 690, 0x1F, 0x00},
        StandardCase{"0xD4", "ntsc-j", "720x480", 0x2, 541, 518, 784, 100, 764, 0x1F, 0x00},
        StandardCase{"0xD4", "pal-m", "720x576", 0x40, 722, 697, 784, 100, 764, 0xE3, 0x00},
        StandardCase{"0x94", "pal-n", "800x600", 0x80, 735, 634, 898, 100, 858, 0xCB, 0x01},
        StandardCase{"0x94", "pal-g", "640x480", 0x20000, 625, 537, 712, 101, 690, 0xCB, 0x01}),
    [](const auto& info) {
        return tool_test::CaseName({info.param.standard, info.param.desktop});
    });

TEST(ProgramTest, StandardChangeIsShownAsItsOwnCall) {
    const auto r = RunTool({"program", "--standard", "ntsc-m"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("2. ParameterRequest VIDEOPARAMETERS set (dwFlags 0x00000002): "
                                 "dwTVStandard NTSC-M (0x00000001): TRUE"));
    EXPECT_THAT(r.out, HasSubstr("Display timing (the TimingReport of call 2)"));
    EXPECT_THAT(r.out, HasSubstr("vertical         760     600  600..760       677..679"));
}

TEST(ProgramTest, OutputStateOffKeepsTheStandardInTheRecordAndReportsNoTiming) {
    const auto r = RunTool({"program", "--output-state", "off", "--standard", "pal-n", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    ASSERT_EQ(doc["calls"].size(), 1u);  // no request: the standard went into the record
    EXPECT_EQ(doc["device"]["output_state"], "off");
    EXPECT_EQ(doc["device"]["tv_standard"]["name"], "pal-n");
    EXPECT_TRUE(doc["timing"].is_null());
    EXPECT_EQ(Register(doc, 0x7E), 1);  // TvOff leaves the scaler group's 0x7E at 1
    const json& written = doc["registers"]["written"];
    EXPECT_EQ(std::find(written.begin(), written.end(), 0x40), written.end());  // no video group
    ASSERT_FALSE(doc["notes"].empty());
    EXPECT_THAT(doc["notes"][0].get<std::string>(), HasSubstr("record's TvStandard"));
}

TEST(ProgramTest, TraceListsEveryAccessInOrderWithTheValueItReplaced) {
    const auto r = RunTool({"program", "--trace", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    const json& call = doc["calls"][0];
    const json& trace = call["trace"];
    size_t accesses = 0, timings = 0;
    for (const json& e : trace) (e["event"] == "timing" ? timings : accesses)++;
    EXPECT_EQ(accesses, call["accesses"].get<size_t>());
    EXPECT_EQ(timings, 1u);
    // Detection: read 0x0C, save the probe register, write the probe value,
    // read it back, restore.
    ASSERT_GE(trace.size(), 5u);
    EXPECT_EQ(trace[0]["op"], "read");
    EXPECT_EQ(trace[0]["reg"], 0x0C);
    EXPECT_EQ(trace[2]["op"], "write");
    EXPECT_EQ(trace[2]["reg"], 0x00);
    EXPECT_EQ(trace[2]["value"], 0x05A5);
    EXPECT_EQ(trace[2]["before"], 0x0000);
    EXPECT_EQ(trace[4]["value"], 0x0000);
    EXPECT_EQ(trace[4]["before"], 0x05A5);
    EXPECT_EQ(trace[4]["changed"], true);

    const auto text = RunTool({"program", "--trace"});
    EXPECT_THAT(text.out, HasSubstr("       W 0x00 <- 0x05A5 (2), was 0x0000  scaler-00=1445\n"
                                    "       R 0x00 -> 0x05A5 (2)  scaler-00=1445\n"
                                    "       W 0x00 <- 0x0000 (2), was 0x05A5  scaler-00=0\n"));
    EXPECT_THAT(text.out, HasSubstr("TimingCallback: HorizontalTotal 1056"));
}

TEST(ProgramTest, BytesShowsEveryBusStepOfAnAccess) {
    const auto r = RunTool({"program", "--bytes", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    const json& steps = doc["calls"][0]["trace"][0]["steps"];
    // The first access reads 0x0C (2 bytes) at 0x94.
    std::vector<std::string> kinds;
    std::vector<int> flags;
    for (const json& s : steps) {
        kinds.push_back(s["kind"]);
        flags.push_back(s.value("flags", -1));
    }
    EXPECT_THAT(kinds,
                ElementsAre("take", "send", "send", "send", "receive", "receive", "release"));
    EXPECT_THAT(flags, ElementsAre(-1, 0x11, 0x20, 0x11, 0x10, 0x22, -1));
    EXPECT_EQ(steps[1]["data"], 0x94);
    EXPECT_EQ(steps[3]["data"], 0x95);

    const auto text = RunTool({"program", "--bytes"});
    EXPECT_THAT(text.out, HasSubstr("bus: take, send 0x94 [0x11], send 0x0C [0x20], send 0x95 "
                                    "[0x11], receive 0x00 [0x10], receive 0x00 [0x22], release"));
}

TEST(ProgramTest, AClampedValueIsPassedOnAndTheToolSaysSo) {
    const auto r = RunTool({"program", "--brightness", "150", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    EXPECT_EQ(doc["calls"][1]["block"]["dwBrightness"], 150);
    EXPECT_EQ(doc["device"]["record"]["Brightness"], 150);
    EXPECT_EQ(Word(doc, 0x4E), 0x0076);  // the black level of brightness 100: 472
    ASSERT_EQ(doc["notes"].size(), 1u);
    EXPECT_THAT(doc["notes"][0].get<std::string>(), HasSubstr("brightness 150 is outside 0..100"));
    EXPECT_THAT(doc["notes"][0].get<std::string>(), HasSubstr("clamp it to 100"));
}

// A call that the module answers FALSE: exit 1, the output so far, and one
// line on standard error that names the call and the state.
struct FalseCase {
    std::vector<std::string> args;
    const char* call;  // in the error line
    const char* why;   // in the error line
    size_t calls;      // calls made, the failed one last
};

void PrintTo(const FalseCase& c, std::ostream* os) { *os << tool_test::CaseName(c.args); }

class ProgramFalseTest : public ::testing::TestWithParam<FalseCase> {};

TEST_P(ProgramFalseTest, IsReportedPlainlyWithExitStatus1) {
    const FalseCase& c = GetParam();
    std::vector<std::string> args = {"program", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunTool(args);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    const std::string line = r.ErrLines()[0];
    EXPECT_THAT(line, HasSubstr("tr917 program: "));
    EXPECT_THAT(line, HasSubstr(c.call));
    EXPECT_THAT(line, HasSubstr("returned FALSE in output state on"));
    EXPECT_THAT(line, HasSubstr(c.why));
    const json doc = r.Json();
    EXPECT_EQ(doc["result"], false);
    ASSERT_EQ(doc["calls"].size(), c.calls);
    EXPECT_EQ(doc["calls"].back()["result"], false);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ProgramFalseTest,
    ::testing::Values(
        FalseCase{{"--chip-address", "none"}, "Initialize", "no TR917 answered at 0x94 or 0xD4", 1},
        FalseCase{{"--chip-address", "0x40"}, "Initialize", "no TR917 answered", 1},
        FalseCase{{"--color", "300", "--brightness", "60"},
                  "EncoderSettingSet set (SettingMask 0x01): Color 300",
                  "Color 300 was refused (valid 0..100)",
                  2},
        FalseCase{{"--output-format", "5"}, "EncoderSettingSet", "OutputFormat 5 was refused", 2},
        FalseCase{{"--property-set", "control-range", "--output-format", "7"},
                  "ControlRangeSet set (ControlMask 0x700)",
                  "OutputFormat is 7",
                  2}),
    [](const auto& info) { return tool_test::CaseName(info.param.args); });

}  // namespace

namespace {

// --then: each change after the start, in order, the one after a FALSE too;
// the failed call is the one the error line names.
TEST(ProgramThenTest, SendsEachChangeInOrderAlsoAfterAFalse) {
    const auto r = RunTool({"program", "--json", "--then", "output-format=7", "--then",
                            "brightness=70"});
    EXPECT_EQ(r.status, 1);
    const json doc = r.Json();
    ASSERT_EQ(doc["calls"].size(), 3u) << r.out;
    EXPECT_THAT(doc["calls"][1]["request"].get<std::string>(), HasSubstr("OutputFormat 7"));
    EXPECT_FALSE(doc["calls"][1]["result"]);
    EXPECT_THAT(doc["calls"][2]["request"].get<std::string>(), HasSubstr("dwBrightness 70"));
    EXPECT_TRUE(doc["calls"][2]["result"]);
    EXPECT_EQ(doc["device"]["record"]["Brightness"], 70);
    EXPECT_EQ(doc["then"], json::array({"output-format=7", "brightness=70"}));
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_THAT(r.ErrLines()[0], HasSubstr("OutputFormat 7 returned FALSE"));
}

// diff with --then: the change goes after a --then change that returned
// FALSE, as the tuner sends it, and the run says which failed.
TEST(ProgramThenTest, DiffSendsTheChangeAfterAFailedThen) {
    const auto r = RunTool({"diff", "--json", "--then", "output-format=7", "--", "--brightness",
                            "70"});
    EXPECT_EQ(r.status, 1);
    const json doc = r.Json();
    EXPECT_EQ(tool_test::Registers(doc["accesses"]), (std::vector<int>{0x4E, 0x5E, 0x60, 0x62}));
    EXPECT_FALSE(doc["result"]);
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    EXPECT_THAT(r.ErrLines()[0], HasSubstr("a --then change failed"));
    EXPECT_THAT(r.ErrLines()[0], HasSubstr("OutputFormat 7"));
}

// --then-file: the steps of a file after those of --then, one a line,
// blank lines and comments skipped; a bad line named by its number, a file
// that cannot be read by its path, and nothing run for either.
struct ThenFileCase {
    const char* name;
    const char* text;  // nullptr: no such file
    std::vector<std::string> then;  // the steps run, --then color=20 first
    std::vector<std::string> error;  // else what the error names
};
void PrintTo(const ThenFileCase& c, std::ostream* os) { *os << c.name; }

class ProgramThenFileTest : public ::testing::TestWithParam<ThenFileCase> {};

TEST_P(ProgramThenFileTest, RunsTheFilesStepsAfterThoseOfThen) {
    const ThenFileCase& c = GetParam();
    std::string path = (std::filesystem::temp_directory_path() / "then-file-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    if (c.text != nullptr) {
        std::ofstream(path, std::ios::binary) << c.text;
    } else {
        std::filesystem::remove(path);
    }
    const auto r = RunTool({"program", "--json", "--then", "color=20", "--then-file", path});
    std::filesystem::remove(path);
    if (c.error.empty()) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.Json()["then"], json(c.then));
        return;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    for (const std::string& part : c.error) EXPECT_THAT(r.err, HasSubstr(part));
    EXPECT_THAT(r.err, HasSubstr(path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramThenFileTest,
    ::testing::Values(
        ThenFileCase{"steps_comments_and_blank_lines",
                     "# a session\nbrightness=70\n\n  output-state=off  \r\nposition=90,40",
                     {"color=20", "brightness=70", "output-state=off", "position=90,40"}, {}},
        ThenFileCase{"empty", "", {"color=20"}, {}},
        ThenFileCase{"a_bad_line", "brightness=70\n# fine\nbrightnes=7\n", {},
                     {":3: 'brightnes=7' is no change", "brightness"}},
        ThenFileCase{"a_bad_value", "position=10\n", {}, {":1: 'position=10'", "X,Y"}},
        ThenFileCase{"no_such_file", nullptr, {}, {"cannot read"}}),
    [](const ::testing::TestParamInfo<ThenFileCase>& info) { return std::string(info.param.name); });

// --stored: what Initialize loads from the temporary hive.
TEST(ProgramThenTest, StoredSettingsAreWhatInitializeLoads) {
    const auto r = RunTool({"program", "--json", "--stored", "Color=70", "--stored",
                            "ScanSizeX=-300"});
    EXPECT_EQ(r.status, 0) << r.err;
    const json doc = r.Json();
    EXPECT_EQ(doc["calls"].size(), 1u) << "stored settings are loaded, not sent";
    EXPECT_EQ(doc["device"]["record"]["Color"], 70);
    EXPECT_EQ(doc["device"]["record"]["ScanSizeX"], -300);
    EXPECT_EQ(doc["device"]["record"]["Sharpness"], 1000);
}

}  // namespace
