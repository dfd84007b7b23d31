// SPDX-License-Identifier: MIT
// tr917 program/diff --vcd: the waveform decoded by sigrok-cli's I2C decoder
// gives exactly the run's bus sequence at each speed, and every edge keeps the
// timing minimums of its I2C speed mode. --vcd changes nothing else that the
// command prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using tool_test::RunCommand;
using tool_test::RunTool;
using tool_test::TempDir;

const std::vector<std::string> kSpeeds = {"100k", "400k", "1m"};

// The runs: a start-up; a start-up that mostly reads (detection and
// revision, output disabled); a parameter request after that (through diff:
// the level group's writes; a short start keeps the decode quick); a
// fault injected into a write's data byte (detection fails at 0x94, and no
// chip answers at 0xD4); a fault injected into a receive after the empty
// address 0x94.
struct Scenario {
    const char* name;
    std::vector<std::string> args;  // before --vcd
};
const std::vector<Scenario> kScenarios = {
    {"StartUp", {"program"}},
    {"Reads", {"program", "--output-state", "disabled"}},
    {"ParameterRequest", {"diff", "--output-state", "disabled", "--", "--brightness", "70"}},
    {"FaultInAWrite", {"program", "--fail-step", "13"}},
    {"FaultInARead", {"program", "--chip-address", "0xD4", "--fail-step", "5"}},
};

// Every call of a run's JSON document (program, or diff's start and change).
std::vector<json> Calls(const json& doc) {
    std::vector<json> calls;
    if (doc.contains("calls")) {
        for (const json& c : doc["calls"]) calls.push_back(c);
    } else {
        for (const char* part : {"start", "change"}) {
            for (const json& c : doc[part]["calls"]) calls.push_back(c);
        }
    }
    return calls;
}

// What the decoder prints for the run's bus steps (from --json --bytes): a
// START with each access's first address byte, a repeated START with the
// second, the device's ACK or NACK after each byte sent, the host's ACK
// after each byte received but the last, and a STOP after the last byte, a
// failed step, or at the release. A failed take puts nothing on the wire.
std::vector<std::string> ExpectedDecode(const json& doc) {
    std::vector<std::string> lines;
    auto add = [&](const std::string& text) { lines.push_back("i2c-1: " + text); };
    for (const json& call : Calls(doc)) {
        for (const json& event : call["trace"]) {
            if (event["event"] != "access") continue;
            bool onWire = false;
            bool ended = false;
            for (const json& step : event["steps"]) {
                const std::string kind = step["kind"];
                const bool ok = step["ok"];
                if (kind == "take") {
                    ended = !ok;
                    continue;
                }
                if (kind == "release") {
                    if (onWire && !ended) add("Stop");
                    break;
                }
                if (ended) continue;
                const int data = step["data"];
                const int flags = step["flags"];
                const bool last = (flags & 0x02) != 0;
                char hex[3];
                if (kind == "send" && (flags & 0x01)) {
                    const bool read = (data & 1) != 0;
                    add(onWire ? "Start repeat" : "Start");
                    add(read ? "Read" : "Write");
                    std::snprintf(hex, sizeof hex, "%02X", data >> 1);
                    add(std::string(read ? "Address read: " : "Address write: ") + hex);
                    add(ok ? "ACK" : "NACK");
                } else {
                    if (!onWire) add("Start");
                    std::snprintf(hex, sizeof hex, "%02X", data);
                    add(std::string(kind == "send" ? "Data write: " : "Data read: ") + hex);
                    add(ok && (kind == "send" || !last) ? "ACK" : "NACK");
                }
                onWire = true;
                if (!ok || last) {
                    add("Stop");
                    ended = true;
                }
            }
        }
    }
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> With(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
    // Options of the run go before diff's "--".
    auto split = std::find(args.begin(), args.end(), "--");
    args.insert(split, more.begin(), more.end());
    return args;
}

// ---- Decoded by sigrok-cli ---------------------------------------------------

struct DecodeCase {
    Scenario scenario;
    std::string speed;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.scenario.name << " at " << c.speed; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, TheDecoderReadsExactlyTheRunsBusSequence) {
    if (std::string(TR917_SIGROK_CLI).empty()) GTEST_SKIP() << "sigrok-cli is not installed";
    const DecodeCase& c = GetParam();
    TempDir dir;
    const std::string vcd = dir.File("run.vcd");
    const auto r = RunTool(
        With(c.scenario.args, {"--vcd", vcd, "--bus-speed", c.speed, "--json", "--bytes"}));
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
    const std::vector<std::string> expected = ExpectedDecode(r.Json());
    ASSERT_FALSE(expected.empty());

    const auto d = RunCommand(TR917_SIGROK_CLI, {"-I", "vcd", "-i", vcd, "-P",
                                                 "i2c:scl=SCL:sda=SDA", "-A", "i2c=addr-data"});
    // sigrok-cli exits 0 after a wrong channel or an unreadable file, and
    // says so on its standard error only.
    ASSERT_EQ(d.err, "");
    ASSERT_EQ(d.status, 0);
    ASSERT_NE(d.out, "");
    const std::vector<std::string> decoded = Lines(d.out);
    EXPECT_EQ(decoded, expected);
    // The wire time line counts what the decoder saw.
    const json waveform = r.Json()["waveform"];
    const auto number = [&](const char* prefix) {
        return std::count_if(decoded.begin(), decoded.end(), [&](const std::string& l) {
            return l.starts_with(prefix);
        });
    };
    EXPECT_EQ(waveform["bytes"], number("i2c-1: Address ") + number("i2c-1: Data "));
    EXPECT_EQ(waveform["accesses"], number("i2c-1: Start") - number("i2c-1: Start repeat"));
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    for (const Scenario& s : kScenarios) {
        for (const std::string& speed : kSpeeds) cases.push_back({s, speed});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, DecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) {
                             return std::string(info.param.scenario.name) + "_" +
                                    info.param.speed;
                         });

// ---- Edge by edge: the I2C timing minimums ----------------------------------

// The minimums of each speed mode of the I2C bus (standard, fast, fast
// plus), in ns, and the maximum data valid time.
struct Mode {
    std::string speed;
    uint64_t minPeriod;  // 1 / fSCL max
    uint64_t hdSta, low, high, suSta, suDat, suSto, buf;
    uint64_t vdDatMax;
};
const std::vector<Mode> kModes = {
    {"100k", 10000, 4000, 4700, 4000, 4700, 250, 4000, 4700, 3450},
    {"400k", 2500, 600, 1300, 600, 600, 100, 600, 1300, 900},
    {"1m", 1000, 260, 500, 260, 260, 50, 260, 500, 450},
};

struct Edge {
    uint64_t t;
    char line;  // 'C' SCL, 'D' SDA
    int value;
};

// The edges of a VCD with the two wires SCL and SDA.
std::vector<Edge> ReadEdges(const std::string& vcd, std::string* timescale) {
    std::vector<Edge> edges;
    std::map<std::string, char> ids;
    std::istringstream in(vcd);
    uint64_t t = 0;
    int scl = 1;
    int sda = 1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "$var") {
            std::string type, size, id, name;
            words >> type >> size >> id >> name;
            ids[id] = name == "SCL" ? 'C' : name == "SDA" ? 'D' : '?';
        } else if (first == "$timescale") {
            std::string a, b;
            words >> a >> b;
            *timescale = b == "$end" ? a : a + " " + b;
        } else if (!first.empty() && first[0] == '#') {
            t = std::stoull(first.substr(1));
        } else if (!first.empty() && (first[0] == '0' || first[0] == '1')) {
            const char wire = ids[first.substr(1)];
            const int value = first[0] - '0';
            int& level = wire == 'C' ? scl : sda;
            if (level != value) edges.push_back({t, wire, value});
            level = value;
        }
    }
    return edges;
}

// Every way the edges break the mode's timing, as text.
std::vector<std::string> TimingViolations(const std::vector<Edge>& edges, const Mode& m,
                                          size_t* starts) {
    std::vector<std::string> bad;
    auto check = [&](bool ok, const std::string& what, uint64_t t) {
        if (!ok) bad.push_back(what + " at " + std::to_string(t) + " ns");
    };
    int scl = 1;
    int sda = 1;
    bool busy = false;
    std::optional<uint64_t> rise, fall, start, dataChange;
    uint64_t stop = 0;  // the bus is free from time 0
    uint64_t previous = 0;
    bool first = true;
    for (const Edge& e : edges) {
        check(first || e.t > previous, "two edges at one time", e.t);
        first = false;
        previous = e.t;
        if (e.line == 'C') {
            if (e.value == 1) {
                if (fall) check(e.t - *fall >= m.low, "SCL low shorter than tLOW", e.t);
                if (rise && busy) check(e.t - *rise >= m.minPeriod, "SCL faster than fSCL", e.t);
                if (dataChange && fall && *dataChange > *fall) {
                    check(e.t - *dataChange >= m.suDat, "data set-up shorter than tSU;DAT", e.t);
                }
                rise = e.t;
            } else {
                if (rise) check(e.t - *rise >= m.high, "SCL high shorter than tHIGH", e.t);
                if (start && rise && *start > *rise) {
                    check(e.t - *start >= m.hdSta, "START hold shorter than tHD;STA", e.t);
                }
                check(busy, "SCL falls on an idle bus", e.t);
                fall = e.t;
            }
            scl = e.value;
            continue;
        }
        if (scl == 1 && e.value == 0) {  // START or repeated START
            if (busy) {
                check(rise && e.t - *rise >= m.suSta, "repeated START set-up shorter than tSU;STA",
                      e.t);
            } else {
                check(e.t - stop >= m.buf, "bus free shorter than tBUF", e.t);
            }
            start = e.t;
            busy = true;
            ++*starts;
        } else if (scl == 1) {  // STOP
            check(busy, "STOP on an idle bus", e.t);
            check(rise && e.t - *rise >= m.suSto, "STOP set-up shorter than tSU;STO", e.t);
            stop = e.t;
            busy = false;
        } else {  // data changes while SCL is low
            check(fall && e.t > *fall, "data hold (tHD;DAT) not after the SCL fall", e.t);
            check(fall && e.t - *fall <= m.vdDatMax, "data valid later than tVD;DAT", e.t);
            dataChange = e.t;
        }
        sda = e.value;
    }
    check(scl == 1 && sda == 1 && !busy, "the bus is not idle at the end", previous);
    return bad;
}

void PrintTo(const Mode& m, std::ostream* os) { *os << m.speed; }

class WaveformTimingTest : public ::testing::TestWithParam<Mode> {};

TEST_P(WaveformTimingTest, EveryEdgeKeepsTheMinimumsOfItsSpeedMode) {
    const Mode& m = GetParam();
    // Reads with repeated STARTs, writes, NACKs at an address and at a data
    // byte: every part of the bus cycle.
    TempDir dir;
    const std::string vcd = dir.File("run.vcd");
    for (const auto& args : {std::vector<std::string>{"program", "--output-state", "disabled"},
                             std::vector<std::string>{"program", "--fail-step", "13"}}) {
        const auto r = RunTool(With(args, {"--vcd", vcd, "--bus-speed", m.speed}));
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
        std::string timescale;
        const std::vector<Edge> edges = ReadEdges(tool_test::ReadFile(vcd), &timescale);
        EXPECT_EQ(timescale, "1 ns");
        size_t starts = 0;
        EXPECT_THAT(TimingViolations(edges, m, &starts), ::testing::IsEmpty());
        EXPECT_GT(starts, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, WaveformTimingTest, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return "at_" + info.param.speed; });

// ---- What the command prints ---------------------------------------------

struct PrintCase {
    std::vector<std::string> args;
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << tool_test::CaseName(c.args); }

class WaveformOutputTest : public ::testing::TestWithParam<PrintCase> {};

// With --vcd the text gains its last section, the JSON document its
// "waveform" object, and nothing else changes.
TEST_P(WaveformOutputTest, AddsTheWireTimeAndChangesNothingElse) {
    const auto& args = GetParam().args;
    TempDir dir;
    const std::string vcd = dir.File("run.vcd");
    const auto plain = RunTool(args);
    const auto traced = RunTool(With(args, {"--vcd", vcd, "--bus-speed", "400k"}));
    ASSERT_EQ(traced.status, plain.status) << traced.err;
    EXPECT_EQ(traced.err, plain.err);
    const std::string section = "\nBus waveform\n  wrote " + vcd + ": ";
    const size_t at = traced.out.rfind(section);
    ASSERT_NE(at, std::string::npos) << traced.out;
    EXPECT_EQ(traced.out.substr(0, at), plain.out);
    const std::string line = traced.out.substr(at + section.size());
    EXPECT_THAT(line, MatchesRegex("[0-9]+ bytes in [0-9]+ accesses: [0-9]+\\.[0-9] (ms|us) at "
                                   "400 kHz\n"));

    const auto plainJson = RunTool(With(args, {"--json"}));
    const auto tracedJson = RunTool(With(args, {"--json", "--vcd", vcd, "--bus-speed", "400k"}));
    json withWaveform = tracedJson.Json();
    const json waveform = withWaveform["waveform"];
    withWaveform.erase("waveform");
    EXPECT_EQ(withWaveform, plainJson.Json());
    EXPECT_EQ(waveform["file"], vcd);
    EXPECT_EQ(waveform["bus_speed"], 400000);
    // The figures of the line are those of the file written: its last time
    // stamp, its STARTs and the decoder's bytes.
    std::string timescale;
    const std::vector<Edge> edges = ReadEdges(tool_test::ReadFile(vcd), &timescale);
    ASSERT_FALSE(edges.empty());
    const std::string text = tool_test::ReadFile(vcd);
    const uint64_t end = std::stoull(text.substr(text.rfind('#') + 1));
    EXPECT_EQ(waveform["duration_ns"], end);
    char time[32];
    std::snprintf(time, sizeof time, end >= 1000000 ? "%.1f ms" : "%.1f us",
                  static_cast<double>(end) / (end >= 1000000 ? 1e6 : 1e3));
    EXPECT_THAT(line, HasSubstr(std::string(": ") + time + " at"));
    EXPECT_THAT(line, HasSubstr(std::to_string(waveform["bytes"].get<int>()) + " bytes in " +
                                std::to_string(waveform["accesses"].get<int>()) + " accesses"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WaveformOutputTest,
    ::testing::Values(PrintCase{{"program", "--trace"}},
                      PrintCase{{"program", "--chip-address", "none"}},
                      PrintCase{{"diff", "--", "--contrast", "30"}}),
    [](const auto& info) { return tool_test::CaseName(info.param.args); });

}  // namespace
