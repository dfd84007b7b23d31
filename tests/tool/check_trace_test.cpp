// SPDX-License-Identifier: MIT
// tr917 check-trace: the tool's own waveforms match the run they came from
// (as a VCD, a sigrok session file and the decoder's text); edited captures
// (a byte changed, an access missing, a NACK) give the first difference as a
// register access, with the register and fields that differ, and exit status
// 1; foreign traffic is named and skipped; a capture that begins in the
// middle is fitted; sigrok-cli's failures and its absence are reported; a
// captured access is read as a register access only when it is whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "tool_runner.h"
#include "vcd.h"
#include "wire.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using tool_test::RunCommand;
using tool_test::RunTool;
using tool_test::TempDir;

// The answer comes from a macro and is therefore fixed when the tests are built; a PATH changed
// for one run of the tool does not alter it.
bool HaveSigrok() { return !std::string(TR917_SIGROK_CLI).empty(); }

// The default run's waveform at 1 MHz, what sigrok-cli decodes from it, and
// the figures the tool printed for it; made once.
struct Recording {
    // Owns the folder that vcd points into, so the path is good for as long as the recording
    // lives.
    TempDir dir;
    std::string vcd;
    std::string text;  // sigrok-cli's decode
    json waveform;
};

// Made once per test process and removed with its folder when the process
// ends, failed tests or not.
const Recording& DefaultRun() {
    // A function-local static is initialised on the first call and destroyed at process exit,
    // which removes the folder through TempDir. The lambda returns a value, so it can use EXPECT
    // but not ASSERT; a failure in it is charged to whichever test asked for the recording first.
    static const std::unique_ptr<Recording> recording = [] {
        auto r = std::make_unique<Recording>();
        r->vcd = r->dir.File("run.vcd");
        const auto run = RunTool({"program", "--vcd", r->vcd, "--bus-speed", "1m", "--json"});
        EXPECT_EQ(run.status, 0) << run.err;
        r->waveform = run.Json()["waveform"];
        const auto d = RunCommand(TR917_SIGROK_CLI, {"-I", "vcd", "-i", r->vcd, "-P",
                                                     "i2c:scl=SCL:sda=SDA", "-A", "i2c=addr-data"});
        EXPECT_EQ(d.err, "");
        r->text = d.out;
        return r;
    }();
    return *recording;
}

// Turns decoder text into accesses that a test can edit one by one. Text that does not parse
// records a failure with the parser's message and gives an empty list.
std::vector<wire::Access> Accesses(const std::string& text) {
    std::string error;
    const auto events = wire::ParseDecoderText(text, &error);
    EXPECT_TRUE(events) << error;
    return events ? wire::SplitAccesses(*events) : std::vector<wire::Access>{};
}

// The way back from Accesses: it flattens the edited accesses into one event stream that can be
// written out as a capture.
std::vector<wire::BusEvent> Join(const std::vector<wire::Access>& accesses) {
    std::vector<wire::BusEvent> events;
    for (const wire::Access& a : accesses) {
        events.insert(events.end(), a.events.begin(), a.events.end());
    }
    return events;
}

// The index of the first access that writes `reg`.
size_t WriteOf(const std::vector<wire::Access>& accesses, uint8_t reg) {
    for (size_t i = 0; i < accesses.size(); ++i) {
        const auto& e = accesses[i].events;
        // An access is laid out as START, address byte, register byte, then the first data byte.
        // In a register read, index 3 holds a repeated START instead, so the kind check passes
        // over reads of the same register. The size check comes first because it guards both index
        // accesses.
        if (e.size() > 3 && e[2].byte == reg && e[3].kind == wire::BusEvent::Kind::kByte) {
            return i;
        }
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value still has
    // to be returned.
    ADD_FAILURE() << "no write of register " << int(reg);
    return 0;
}

// A capture file: the sequence as the decoder's text, or drawn again as a
// VCD for sigrok-cli to decode.
enum class Form { kText, kVcd };

// Returns the path of the new file. The file name is fixed for each form, so a second call with
// the same folder and form replaces the earlier capture.
std::string WriteCapture(const TempDir& dir, const std::vector<wire::BusEvent>& events,
                         Form form) {
    if (form == Form::kText) {
        const std::string path = dir.File("capture.txt");
        tool_test::WriteFile(path, wire::DecoderText(events));
        return path;
    }
    const std::string path = dir.File("capture.vcd");
    tool_test::WriteFile(path, wire::WriteVcd(events, wire::Speed::k1m).vcd);
    return path;
}

// Builds the expected summary line from the figures that the program command reported, so
// check-trace's counts are compared with those of another command and not with its own. Callers
// put a newline in front to pin the text to the start of a line.
std::string Matches(const json& waveform) {
    return "matches: " + std::to_string(waveform["accesses"].get<int>()) + " accesses, " +
           std::to_string(waveform["bytes"].get<int>()) + " bytes\n";
}

// ---- The tool's own waveforms match their runs --------------------------------

struct MatchCase {
    const char* name;
    std::vector<std::string> options;  // of program, and the same for check-trace
    // Goes to the program command alone. check-trace is not told the speed, so a 400k capture has
    // to match just as a 1m one does.
    std::string speed;
    const char* capture;  // "vcd", "session" or "text"
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class OwnWaveformTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(OwnWaveformTest, MatchesTheRunItCameFrom) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const MatchCase& c = GetParam();
    TempDir dir;
    const std::string vcd = dir.File("run.vcd");
    std::vector<std::string> program = {"program", "--vcd", vcd, "--bus-speed", c.speed, "--json"};
    program.insert(program.end(), c.options.begin(), c.options.end());
    const auto run = RunTool(program);
    // Exit status 1 is accepted as well, because a row may inject a fault with --fail-step; the
    // waveform of such a run must still match when check-trace gets the same option.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
    std::string capture = vcd;
    // The run always produces a VCD. The session row converts it with sigrok-cli and leaves the
    // decoding to the tool, while the text row decodes it here and hands over the finished text.
    // Any other value of capture checks the VCD itself.
    if (std::string(c.capture) == "session") {
        capture = dir.File("run.sr");
        const auto convert = RunCommand(TR917_SIGROK_CLI, {"-I", "vcd", "-i", vcd, "-o", capture});
        ASSERT_EQ(convert.err, "");
    } else if (std::string(c.capture) == "text") {
        capture = dir.File("run.txt");
        const auto d = RunCommand(TR917_SIGROK_CLI, {"-I", "vcd", "-i", vcd, "-P",
                                                     "i2c:scl=SCL:sda=SDA", "-A", "i2c=addr-data"});
        ASSERT_EQ(d.err, "");
        tool_test::WriteFile(capture, d.out);
    }
    // The row's options are repeated here so that the run checked against is the one that was
    // recorded; without them the fault or standard rows would be compared with the default run.
    std::vector<std::string> check = {"check-trace", capture};
    check.insert(check.end(), c.options.begin(), c.options.end());
    const auto r = RunTool(check);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("\n" + Matches(run.Json()["waveform"])));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OwnWaveformTest,
    ::testing::Values(MatchCase{"StartUpVcd", {}, "1m", "vcd"},
                      MatchCase{"StandardAndBrightnessVcd",
                                {"--standard", "ntsc-m", "--brightness", "70"},
                                "1m",
                                "vcd"},
                      MatchCase{"FaultVcd", {"--fail-step", "13"}, "1m", "vcd"},
                      MatchCase{"StartUpSession", {}, "1m", "session"},
                      MatchCase{"DisabledText", {"--output-state", "disabled"}, "400k", "text"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Edited captures ------------------------------------------------------

using Edit = std::function<void(std::vector<wire::Access>&)>;

struct EditCase {
    const char* name;
    Edit edit;
    Form form;
    // Kept without the access number, which the test works out from the recording, so the rows do
    // not depend on how many accesses come before the edited one.
    std::string difference;  // the line after "access N: "
    std::string words;       // the line after that: the register and fields; "" for none
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditedCaptureTest : public ::testing::TestWithParam<EditCase> {};

// The white level write W 0x5E <- 0x01CD (2) of the default run, edited.
TEST_P(EditedCaptureTest, GivesTheFirstDifferenceAsARegisterAccess) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const EditCase& c = GetParam();
    std::vector<wire::Access> accesses = Accesses(DefaultRun().text);
    // Looked up before the edit, since DropAccess removes the very write that is searched for. The
    // index counts from 0 and the tool's access numbers from 1, hence the + 1 below.
    const size_t white = WriteOf(accesses, 0x5E);
    c.edit(accesses);
    TempDir dir;
    const auto r = RunTool({"check-trace", WriteCapture(dir, Join(accesses), c.form)});
    const std::string line = "access " + std::to_string(white + 1) + ": " + c.difference;
    EXPECT_EQ(r.status, 1);
    // For a row without words the line about the call must follow the difference directly; the
    // joined string checks that nothing stands between them.
    const std::string words = c.words.empty() ? "" : "  " + c.words + "\n";
    EXPECT_THAT(r.out, HasSubstr("\n" + line + "\n" + words +
                                 "  in call 1, Initialize (output state on, desktop 800x600)"));
    // Compared as a whole, so standard error must hold this one line and nothing else.
    EXPECT_EQ(r.err, "tr917 check-trace: " + line + "\n");
}

// Data goes out low byte first, so event 3 is the 0xCD of 0x01CD, and changing it to 0xCE makes
// the value 0x01CE. In the field that one step shows as 825 instead of 821.
void ChangeByte(std::vector<wire::Access>& a) { a[WriteOf(a, 0x5E)].events[3].byte = 0xCE; }
void DropAccess(std::vector<wire::Access>& a) {
    // The later accesses move up by one. The write to 0x60 then stands where 0x5E was expected, so
    // the difference keeps the same access number as in the other edits.
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(WriteOf(a, 0x5E)));
}
// The device NACKs the first data byte and the host stops there.
void Nack(std::vector<wire::Access>& a) {
    auto& e = a[WriteOf(a, 0x5E)].events;
    e[3].ack = false;
    // The events are START, address, register, 0xCD, 0x01 and STOP. Erasing from index 4 up to the
    // last element removes 0x01 and keeps the STOP, so the access is still closed and reads as one
    // data byte with a NACK.
    e.erase(e.begin() + 4, e.end() - 1);
}

// The changed byte appears both as text and as a VCD with identical expected lines, so a capture
// must give the same answer whether or not sigrok-cli decodes it.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditedCaptureTest,
    ::testing::Values(
        EditCase{"ByteChangedText", ChangeByte, Form::kText,
                 "expected W 0x5E <- 0x01CD (2), captured W 0x5E <- 0x01CE (2)",
                 "white-level (0x5E): white-level expected 821, captured 825"},
        EditCase{"ByteChangedVcd", ChangeByte, Form::kVcd,
                 "expected W 0x5E <- 0x01CD (2), captured W 0x5E <- 0x01CE (2)",
                 "white-level (0x5E): white-level expected 821, captured 825"},
        EditCase{"AccessMissingText", DropAccess, Form::kText,
                 "expected W 0x5E <- 0x01CD (2), captured W 0x60 <- 0x80 (1)",
                 "expected register white-level (0x5E), captured saturation-a (0x60)"},
        EditCase{"NackVcd", Nack, Form::kVcd,
                 "expected W 0x5E <- 0x01CD (2), captured W 0x5E <- 0xCD (1), NACK at data byte "
                 "1",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditedCaptureJsonTest, NamesTheDifferenceAndItsCall) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    std::vector<wire::Access> accesses = Accesses(DefaultRun().text);
    const size_t white = WriteOf(accesses, 0x5E);
    ChangeByte(accesses);
    TempDir dir;
    const auto r = RunTool({"check-trace", "--json", WriteCapture(dir, Join(accesses), Form::kText)});
    EXPECT_EQ(r.status, 1);
    const json doc = r.Json();
    EXPECT_EQ(doc["command"], "check-trace");
    EXPECT_EQ(doc["result"], false);
    EXPECT_EQ(doc["capture"]["format"], "text");
    EXPECT_EQ(doc["difference"],
              (json{{"access", white + 1},
                    {"call", 1},
                    {"expected", "W 0x5E <- 0x01CD (2)"},
                    {"captured", "W 0x5E <- 0x01CE (2)"},
                    {"register", "white-level"},
                    {"fields", json::array({{{"field", "white-level"},
                                             {"expected", "821"},
                                             {"captured", "825"}}})}}));
    // The zero-based index of the differing access is also the number of accesses before it: if
    // access 11 differs, the index is 10 and 10 accesses matched.
    EXPECT_EQ(doc["matched"]["accesses"], white);
}

// ---- Foreign traffic, a capture that begins late, one that ends early ----------

// An EEPROM at 0xA0 read at random, and a write to 0x40 that nobody answers.
const std::vector<wire::BusEvent> kEepromRead = {
    wire::Start(),         wire::HostByte(0xA0, true), wire::HostByte(0x10, true),
    wire::RepeatedStart(), wire::HostByte(0xA1, true), wire::DeviceByte(0x55, false),
    wire::Stop()};
const std::vector<wire::BusEvent> kUnansweredWrite = {wire::Start(), wire::HostByte(0x40, false),
                                                      wire::Stop()};

TEST(ForeignTrafficTest, IsNamedAndSkipped) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const std::vector<wire::Access> accesses = Accesses(DefaultRun().text);
    std::vector<wire::BusEvent> events;
    for (size_t i = 0; i < accesses.size(); ++i) {
        // Inserted ahead of the third access, the EEPROM read becomes capture access 3 and moves
        // the later ones up by one. The unanswered write at the end is therefore number size + 2:
        // the run's own accesses, the EEPROM read and itself.
        if (i == 2) events.insert(events.end(), kEepromRead.begin(), kEepromRead.end());
        events.insert(events.end(), accesses[i].events.begin(), accesses[i].events.end());
    }
    events.insert(events.end(), kUnansweredWrite.begin(), kUnansweredWrite.end());
    TempDir dir;
    const auto r = RunTool({"check-trace", WriteCapture(dir, events, Form::kVcd)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Foreign traffic (skipped)\n"
                                 "  capture access 3: at 0xA0: R 0x10 -> 0x55 (1)\n"
                                 "  capture access " +
                                 std::to_string(accesses.size() + 2) +
                                 ": 0x40 NACK at the address\n"));
    // The figures are those of the undisturbed run, so foreign accesses must not be counted among
    // the matched ones.
    EXPECT_THAT(r.out, HasSubstr("\n" + Matches(DefaultRun().waveform)));

    // --quiet: the list left out, the count kept, in the text and the JSON.
    const std::string capture = WriteCapture(dir, events, Form::kVcd);
    const auto quiet = RunTool({"check-trace", capture, "--quiet"});
    EXPECT_EQ(quiet.status, 0) << quiet.out << quiet.err;
    EXPECT_THAT(quiet.out, Not(HasSubstr("Foreign traffic")));
    EXPECT_THAT(quiet.out, Not(HasSubstr("capture access")));
    EXPECT_THAT(quiet.out, HasSubstr(" bytes; 2 foreign\n"));
    EXPECT_THAT(quiet.out, HasSubstr("\n" + Matches(DefaultRun().waveform)));
    const json listed = RunTool({"check-trace", capture, "--json"}).Json()["captured"];
    EXPECT_EQ(listed["foreign_count"], 2);
    EXPECT_EQ(listed["foreign"].size(), 2u);
    const json counted = RunTool({"check-trace", capture, "--json", "-q"}).Json()["captured"];
    EXPECT_EQ(counted["foreign_count"], 2);
    // With -q the list is absent from the JSON, not present and empty; a consumer has to rely on
    // foreign_count.
    EXPECT_FALSE(counted.contains("foreign"));
}

// A capture that agrees with the run as far as it goes but holds only part
// of it is a match with --partial alone; without, exit status 3 and a line
// that says which part.
TEST(PartialCaptureTest, MatchesOnlyWithPartialAndSaysWhichAccessesItHolds) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    std::vector<wire::Access> accesses = Accesses(DefaultRun().text);
    const std::string total = std::to_string(accesses.size());
    TempDir dir;
    // The analyser started during access 5: its last data byte and STOP.
    std::vector<wire::BusEvent> late = {accesses[4].events.end()[-2], wire::Stop()};
    // Starts at index 5, which is access 6, the first one that the late capture holds whole. The
    // cut access 5 does not count as held, which is why the message speaks of 5 accesses not in
    // the capture.
    const std::vector<wire::BusEvent> rest =
        Join({accesses.begin() + 5, accesses.end()});
    late.insert(late.end(), rest.begin(), rest.end());
    const std::string lateCapture = dir.File("late.txt");
    tool_test::WriteFile(lateCapture, wire::DecoderText(late));
    // Stopped after access 40.
    const std::string earlyCapture = dir.File("early.txt");
    tool_test::WriteFile(earlyCapture,
                         wire::DecoderText(Join({accesses.begin(), accesses.begin() + 40})));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string line;  // on standard output
    };
    const Case cases[] = {
        {"BeganLate", {lateCapture}, 3,
         "part of the run only: accesses 6.." + total + " of the run's " + total +
             "; 5 of its accesses are not in the capture (--partial takes that as a match)\n"},
        {"BeganLatePartial", {lateCapture, "--partial"}, 0,
         "(accesses 6.." + total + " of the run's " + total + ")\n"},
        {"EndedEarly", {earlyCapture}, 3, "part of the run only: accesses 1..40 of the run's "},
        {"EndedEarlyPartial", {earlyCapture, "--partial"}, 0,
         "matches: 40 accesses, "},
        // The default run is the start of one that then changes the
        // standard: the capture of the one checked against the other.
        {"StartOfALongerRun", {DefaultRun().vcd, "--standard", "ntsc-m"}, 3,
         "part of the run only: accesses 1.." + total + " of the run's "},
        {"Whole", {DefaultRun().vcd}, 0, Matches(DefaultRun().waveform)},
    };
    // Each case runs twice, as text and with --json added to the same arguments, and both runs
    // must exit with the same status.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"check-trace"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunTool(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.line));
        // Status 3 must be explained on standard error too, and the output must not contain a line
        // that could be taken for a match.
        if (c.status == 3) {
            EXPECT_THAT(r.err, HasSubstr("tr917 check-trace: part of the run only: "));
            EXPECT_THAT(r.out, Not(HasSubstr("matches:")));
        }
        args.push_back("--json");
        const auto j = RunTool(args);
        EXPECT_EQ(j.status, c.status);
        const json doc = j.Json();
        EXPECT_EQ(doc["result"], c.status == 0);
        // Being whole is separate from the result: with --partial the result is true while whole
        // stays false. The check goes by the case's name, so another case that covers a whole run
        // would have to be allowed for here.
        EXPECT_EQ(doc["whole"], std::string(c.name) == "Whole");
    }
    const auto late2 = RunTool({"check-trace", lateCapture});
    EXPECT_THAT(late2.out, HasSubstr("2 events before its first START are skipped"));
}

TEST(PartialCaptureTest, OneOfAnotherChipAddressDiffersAtTheFirstAccess) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    // A capture of a chip at 0x94 checked against a chip at 0xD4: there the
    // module's first probe, at 0x94, finds nobody.
    const auto r = RunTool({"check-trace", DefaultRun().vcd, "--chip-address", "0xD4"});
    // The option changes the run that is checked against and leaves the capture alone, so the two
    // part at the very first access.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("access 1: expected 0x94 NACK at the address, captured "
                                 "R 0x0C -> 0x0000 (2)"));
}

// ---- sigrok-cli's failures and its absence, bad text -------------------------

TEST(MissingSigrokTest, IsNamedAndDecoderTextStillWorks) {
    TempDir empty;
    // A PATH that holds just an empty folder hides sigrok-cli from the tool, even on a machine
    // where it is installed.
    const tool_test::Env noSigrok = {{"PATH", empty.path()}};
    const auto vcd = RunTool({"check-trace", DefaultRun().vcd}, noSigrok);
    EXPECT_EQ(vcd.status, 1);
    EXPECT_EQ(vcd.out, "");
    EXPECT_THAT(vcd.err, HasSubstr("sigrok-cli is not installed"));
    EXPECT_THAT(vcd.err, HasSubstr("Debian package sigrok-cli"));
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed; the text part is skipped";
    TempDir dir;
    const std::string text = dir.File("run.txt");
    tool_test::WriteFile(text, DefaultRun().text);
    // Runs in the same environment as the failing VCD above: decoder text is already decoded, so
    // the check has to succeed without sigrok-cli.
    const auto r = RunTool({"check-trace", text}, noSigrok);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(Matches(DefaultRun().waveform)));
}

struct ErrorCase {
    const char* name;
    // A function and not a finished list, because the paths lie in the test's own folder, which
    // does not exist yet when the rows are built. It also puts off the recording in DefaultRun
    // until a test needs it.
    std::function<std::vector<std::string>(const TempDir&)> args;
    int status;
    // Fragments that must each occur in the single line on standard error.
    std::vector<std::string> says;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CaptureErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CaptureErrorTest, IsOneLine) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const ErrorCase& c = GetParam();
    TempDir dir;
    const auto r = RunTool(c.args(dir));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // An assertion, so that a longer message stops the test here with the full text shown before
    // the fragments are looked for.
    ASSERT_EQ(r.ErrLines().size(), 1u) << r.err;
    for (const std::string& text : c.says) EXPECT_THAT(r.err, HasSubstr(text));
}

// Writes the file and returns its path, so that a row can create its capture in the middle of an
// argument list.
std::string Written(const TempDir& dir, const std::string& name, const std::string& bytes) {
    tool_test::WriteFile(dir.File(name), bytes);
    return dir.File(name);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, CaptureErrorTest,
    ::testing::Values(
        ErrorCase{"WrongChannel",
                  [](const TempDir&) {
                      // The recording names its lines SCL and SDA, so D0 is a channel that it does
                      // not have.
                      return std::vector<std::string>{"check-trace", DefaultRun().vcd, "--scl",
                                                      "D0"};
                  },
                  1,
                  {"sigrok-cli could not decode", "D0"}},
        ErrorCase{"NoI2cInIt",
                  [](const TempDir& dir) {
                      // Both lines idle for a microsecond: nothing to decode.
                      return std::vector<std::string>{
                          "check-trace", Written(dir, "idle.vcd", wire::WriteVcd({}, wire::Speed::k1m).vcd)};
                  },
                  1,
                  {"found no I2C traffic", "--scl and --sda"}},
        ErrorCase{"NotDecoderText",
                  [](const TempDir& dir) {
                      return std::vector<std::string>{
                          "check-trace", Written(dir, "bits.txt", "i2c-1: Start\ni2c-1: 1\n")};
                  },
                  2,
                  {"line 2: 'i2c-1: 1'", "-A i2c=addr-data"}},
        ErrorCase{"OnlyForeign",
                  [](const TempDir& dir) {
                      // The read is complete but belongs to 0xA0. Once it is set aside as foreign
                      // nothing is left to compare, and that is an error and not an empty match.
                      return std::vector<std::string>{
                          "check-trace",
                          Written(dir, "eeprom.txt", wire::DecoderText(kEepromRead))};
                  },
                  1,
                  {"no complete access to 0x94 or 0xD4", "1 foreign"}},
        ErrorCase{"NoFile",
                  [](const TempDir& dir) {
                      // Nothing creates this file in the fresh folder, so reading it has to fail.
                      return std::vector<std::string>{"check-trace", dir.File("none.vcd")};
                  },
                  2,
                  {"none.vcd' cannot be read"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- A captured access read as a register access ------------------------------

namespace {

using wire::DeviceByte;
using wire::HostByte;

// Appends the STOP and sets the flag from the same argument, so that the events and the flag
// cannot disagree within a case.
wire::Access Of(std::vector<wire::BusEvent> events, bool stopped = true) {
    if (stopped) events.push_back(wire::Stop());
    return {events, stopped};
}

TEST(RegisterAccessOfTest, TakesWholeAccessesOfTheModulesFormOnly) {
    struct Case {
        const char* name;
        wire::Access access;
        std::optional<std::vector<uint32_t>> got;  // read, reg, value, width
    };
    const auto S = wire::Start(), Sr = wire::RepeatedStart();
    // Values are assembled low byte first: 0x21, 0xF0, 0x7C, 0x1F give 0x1F7CF021 with width 4,
    // and 0xA5, 0x05 give 0x05A5 with width 2. The unacknowledged last byte of a read is its
    // normal end and does not spoil it, while a NACK on a byte from the host does. Five data bytes
    // are more than a 32-bit value can hold, and a read must repeat the address that it was begun
    // with.
    const Case cases[] = {
        {"Write", Of({S, HostByte(0xD4, true), HostByte(0x40, true), HostByte(0x21, true),
                      HostByte(0xF0, true), HostByte(0x7C, true), HostByte(0x1F, true)}),
         std::vector<uint32_t>{0, 0x40, 0x1F7CF021, 4}},
        {"Read", Of({S, HostByte(0x94, true), HostByte(0x00, true), Sr, HostByte(0x95, true),
                     DeviceByte(0xA5, true), DeviceByte(0x05, false)}),
         std::vector<uint32_t>{1, 0x00, 0x05A5, 2}},
        {"NackAtData", Of({S, HostByte(0x94, true), HostByte(0x5E, true), HostByte(0xCD, false)}),
         std::nullopt},
        {"NackAtRegister", Of({S, HostByte(0x94, true), HostByte(0x5E, false)}), std::nullopt},
        {"NoStop", Of({S, HostByte(0x94, true), HostByte(0x7E, true), HostByte(0x01, true)}, false),
         std::nullopt},
        {"NoData", Of({S, HostByte(0x94, true), HostByte(0x7E, true)}), std::nullopt},
        {"FiveBytes", Of({S, HostByte(0x94, true), HostByte(0x40, true), HostByte(1, true),
                          HostByte(2, true), HostByte(3, true), HostByte(4, true), HostByte(5, true)}),
         std::nullopt},
        {"ReadAtAnotherAddress", Of({S, HostByte(0x94, true), HostByte(0x00, true), Sr,
                                     HostByte(0xD5, true), DeviceByte(0xA5, false)}),
         std::nullopt},
        {"ReadWithoutRegister", Of({S, HostByte(0x95, true), DeviceByte(0xA5, false)}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<wire::RegisterAccess> r = wire::RegisterAccessOf(c.access);
        std::optional<std::vector<uint32_t>> got;
        // Packed in the same order as the expected vector, so one comparison covers the four
        // fields as well as the case where both sides are empty.
        if (r) got = std::vector<uint32_t>{r->read, r->reg, r->value, r->width};
        EXPECT_EQ(got, c.got) << c.name;
    }
}

}  // namespace
