// SPDX-License-Identifier: MIT
// The sigrok decoder tr917 run by sigrok-cli on the tool's own waveforms:
// every access of a full pass with the trace's register, value and fields,
// in order, at 100 kHz and 400 kHz; the same with another device's traffic
// between the accesses and on a capture that begins inside an access; the
// chip's address chosen by the options; a warning for each kind of fault and
// none on a clean capture; every access shown or warned about; the installed
// tables against the register map, the committed ones against make-tables;
// the annotation classes and rows that the documents name, with their
// long-to-short variants; the decoder's description as sigrok's guidelines
// want it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>

#include "bus/registers.h"
#include "tool_runner.h"
#include "vcd.h"
#include "wire.h"

namespace {

namespace regs = tr917::regs;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tool_test::RunCommand;
using tool_test::RunTool;
using tool_test::TempDir;

bool HaveSigrok() { return !std::string(TR917_SIGROK_CLI).empty(); }

// One access as the trace prints it and as the decoder shows it.
struct Access {
    std::string access;  // "W 0x0C <- 0x0038 (2)"
    std::string fields;  // "output=format-1|format-2 active"

    friend bool operator==(const Access&, const Access&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Access& a) {
        return os << a.access << "  " << a.fields;
    }
};

// The accesses of `tr917 program --trace` in order.
std::vector<Access> TraceAccesses(const std::string& text) {
    static const std::regex line(
        R"(^\s+([RW] 0x[0-9A-F]{2} (<-|->) 0x[0-9A-F]+ \(\d\))(, was 0x[0-9A-F]+|, unchanged)?  (.*)$)");
    std::vector<Access> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line)) out.push_back({m[1], m[4]});
    }
    return out;
}

// What the decoder showed for one access (or a warning of its own), by row.
struct Shown {
    double start = 0;  // µs
    std::string chip;  // "0x94" where the access says whose it is
    std::string access, reg, fields;
    std::vector<std::string> warnings;
};

// A group annotation: its name and the time it spans.
struct GroupSpan {
    std::string chip;
    std::string name;
    double start = 0, end = 0;
};

struct Decoded {
    std::vector<Shown> shown;  // in the order of the capture
    std::vector<GroupSpan> groups;
};

// "at 0x94: W 0x0C <- 0x001B (2)": the chip, and the text after it.
std::pair<std::string, std::string> SplitChip(const std::string& text) {
    static const std::regex said("^at (0x[0-9A-F]{2}): (.*)$");
    std::smatch m;
    if (std::regex_match(text, m, said)) return {m[1], m[2]};
    return {"", text};
}

// The decoder's annotations from sigrok-cli's trace-event output, where each
// annotation is a "B" event followed by its "E". (sigrok-cli prints nothing
// at all when there is no annotation.)
Decoded ParseDecoded(const std::string& out) {
    Decoded d;
    if (out.empty()) return d;
    const json doc = json::parse(out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << out.substr(0, 500);
    if (doc.is_discarded()) return d;
    const json& events = doc["traceEvents"];
    std::map<double, Shown> byStart;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        const json& e = events[i];
        if (e.value("ph", "") != "B") continue;
        const double start = e["ts"].get<double>();
        const std::string row = e["tid"];
        const auto [chip, text] = SplitChip(e["name"]);
        if (row == "Groups") {
            d.groups.push_back({chip, text, start, events[i + 1]["ts"].get<double>()});
            continue;
        }
        Shown& s = byStart[start];
        s.start = start;
        if (!chip.empty()) s.chip = chip;
        if (row == "Accesses") s.access = text;
        else if (row == "Registers") s.reg = text;
        else if (row == "Fields") s.fields = text;
        else if (row == "Warnings") s.warnings.push_back(text);
        else ADD_FAILURE() << "an annotation in row " << row;
    }
    for (auto& [start, s] : byStart) d.shown.push_back(s);
    return d;
}

std::vector<Access> AccessesOf(const std::vector<Shown>& shown) {
    std::vector<Access> out;
    for (const Shown& s : shown) {
        if (!s.access.empty()) out.push_back({s.access, s.fields});
    }
    return out;
}

std::vector<std::string> WarningsOf(const std::vector<Shown>& shown) {
    std::vector<std::string> out;
    for (const Shown& s : shown) out.insert(out.end(), s.warnings.begin(), s.warnings.end());
    return out;
}

// sigrok-cli with the build's decoders; `stack` is what follows
// "i2c:scl=SCL:sda=SDA," (the tr917 decoder and its options).
Decoded DecodeAll(const std::string& vcd, const std::string& stack = "tr917",
                  const std::string& i2cOptions = "") {
    const auto r = RunCommand(
        TR917_SIGROK_CLI,
        {"-I", "vcd", "-i", vcd, "-P", "i2c:scl=SCL:sda=SDA" + i2cOptions + "," + stack, "-A",
         "tr917", "--protocol-decoder-jsontrace"},
        {{"SIGROKDECODE_DIR", TR917_DECODERS_DIR}});
    EXPECT_EQ(r.err, "") << "sigrok-cli " << stack;
    return ParseDecoded(r.out);
}

std::vector<Shown> Decode(const std::string& vcd, const std::string& stack = "tr917",
                          const std::string& i2cOptions = "") {
    return DecodeAll(vcd, stack, i2cOptions).shown;
}

// ---- A full pass --------------------------------------------------------------

struct PassRun {
    std::vector<Access> trace;
    std::vector<wire::BusEvent> events;  // as sigrok's i2c decoder read them
    std::string vcd;
};

PassRun ProgramRun(const TempDir& dir, const std::string& speed,
                   const std::string& chip = "0x94") {
    PassRun run;
    run.vcd = dir.File("run-" + speed + "-" + chip + ".vcd");
    const auto r = RunTool(
        {"program", "--trace", "--vcd", run.vcd, "--bus-speed", speed, "--chip-address", chip});
    EXPECT_EQ(r.status, 0) << r.err;
    run.trace = TraceAccesses(r.out);
    const auto text = RunCommand(TR917_SIGROK_CLI, {"-I", "vcd", "-i", run.vcd, "-P",
                                                    "i2c:scl=SCL:sda=SDA", "-A", "i2c=addr-data"});
    std::string error;
    const auto events = wire::ParseDecoderText(text.out, &error);
    EXPECT_TRUE(events) << error;
    if (events) run.events = *events;
    return run;
}

std::string Written(const TempDir& dir, const std::string& name,
                    const std::vector<wire::BusEvent>& events,
                    wire::Speed speed = wire::Speed::k1m) {
    const std::string path = dir.File(name);
    tool_test::WriteFile(path, wire::WriteVcd(events, speed).vcd);
    return path;
}

// The group of each write, as (group, how many writes in a row); "" for
// writes outside every group. With `chip`, that chip's writes and groups
// alone.
std::vector<std::pair<std::string, int>> GroupRuns(const Decoded& d,
                                                   const std::string& chip = "") {
    std::vector<std::pair<std::string, int>> runs;
    for (const Shown& s : d.shown) {
        if (s.access.rfind("W ", 0) != 0 || (!chip.empty() && s.chip != chip)) continue;
        std::string group;
        for (const GroupSpan& g : d.groups) {
            if ((chip.empty() || g.chip == chip) && g.start <= s.start && s.start < g.end) {
                group = g.name;
            }
        }
        if (!runs.empty() && runs.back().first == group) {
            ++runs.back().second;
        } else {
            runs.push_back({group, 1});
        }
    }
    return runs;
}

// A full pass's writes by group: start-up (detection, revision, the disabled
// word, the start strobe and the enable sequence: no group), the pass group
// by group, then the output bits that switching the output on rewrites, as
// the output-format group does.
auto PassGroups() {
    using G = std::pair<std::string, int>;
    return ElementsAre(G{"", 6}, G{"scaler group", 10}, G{"clock group", 5},
                       G{"output-format group", 1}, G{"video group", 23}, G{"filter group", 6},
                       G{"level group", 4}, G{"strobes group", 100},
                       G{"output-format group", 1});
}

class FullPassTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FullPassTest, ShowsEveryAccessOfTheTraceWithItsFieldsAndGroup) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    TempDir dir;
    const PassRun run = ProgramRun(dir, GetParam());
    ASSERT_GT(run.trace.size(), 100u);
    const Decoded decoded = DecodeAll(run.vcd);
    const std::vector<Shown>& shown = decoded.shown;
    EXPECT_EQ(AccessesOf(shown), run.trace);
    EXPECT_THAT(WarningsOf(shown), ::testing::IsEmpty());
    for (const Shown& s : shown) {
        const regs::Register* r = regs::Find(
            static_cast<uint8_t>(std::stoi(s.access.substr(4, 2), nullptr, 16)));
        ASSERT_NE(r, nullptr) << s.access;
        EXPECT_EQ(s.reg, r->Name) << s.access;
        // address=any, the default: each access says whose it is.
        EXPECT_EQ(s.chip, "0x94") << s.access;
    }
    EXPECT_THAT(GroupRuns(decoded), PassGroups());
}

INSTANTIATE_TEST_SUITE_P(Speeds, FullPassTest, ::testing::Values("100k", "400k"),
                         [](const auto& info) { return std::string(info.param); });

// Another device's traffic between the chip's accesses: a write to an EEPROM
// at 0xA0 after every fifth access, and one to 0x94's sibling address when
// the option names 0x94 alone.
TEST(ForeignTrafficTest, IsIgnoredAndTheChipsAccessesStayWhole) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    TempDir dir;
    const PassRun run = ProgramRun(dir, "400k");
    const std::vector<wire::Access> accesses = wire::SplitAccesses(run.events);
    std::vector<wire::BusEvent> mixed;
    for (size_t i = 0; i < accesses.size(); ++i) {
        mixed.insert(mixed.end(), accesses[i].events.begin(), accesses[i].events.end());
        if (i % 5 == 0) {
            mixed.insert(mixed.end(), {wire::Start(), wire::HostByte(0xA0, true),
                                       wire::HostByte(0x0C, true), wire::HostByte(0x55, true),
                                       wire::Stop()});
        }
        if (i % 7 == 0) {
            mixed.insert(mixed.end(), {wire::Start(), wire::HostByte(0xD4, true),
                                       wire::HostByte(0x4E, true), wire::HostByte(0x01, true),
                                       wire::Stop()});
        }
    }
    const std::string vcd = Written(dir, "mixed.vcd", mixed, wire::Speed::k400k);
    const std::vector<Shown> shown = Decode(vcd, "tr917:address=0x94");
    EXPECT_EQ(AccessesOf(shown), run.trace);
    EXPECT_THAT(WarningsOf(shown), ::testing::IsEmpty());
}

// Cut `vcd` at `ns`: what an analyser started then would have recorded.
std::string CutVcd(const std::string& vcd, uint64_t ns) {
    std::istringstream in(vcd);
    std::string out, body;
    std::map<std::string, char> level;
    bool header = true, started = false;
    for (std::string l; std::getline(in, l);) {
        if (header) {
            out += l + "\n";
            if (l == "$enddefinitions $end") header = false;
            continue;
        }
        if (l.empty() || l[0] == '$') continue;
        if (l[0] == '#') {
            const uint64_t t = std::stoull(l.substr(1));
            if (t >= ns) {
                started = true;
                body += "#" + std::to_string(t - ns) + "\n";
            }
            continue;
        }
        if (started) {
            body += l + "\n";
        } else {
            level[l.substr(1)] = l[0];
        }
    }
    out += "#0\n$dumpvars\n";
    for (const auto& [id, v] : level) out += std::string(1, v) + id + "\n";
    return out + "$end\n" + body;
}

TEST(PartialCaptureTest, OneThatBeginsInsideAnAccessShowsTheWholeOnesAfter) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    TempDir dir;
    const PassRun run = ProgramRun(dir, "100k");
    const std::vector<Shown> whole = Decode(run.vcd);
    ASSERT_EQ(whole.size(), run.trace.size());
    struct Case {
        size_t access;  // the cut falls inside its address byte
        std::vector<std::string> warnings;
    };
    // A read cut there leaves its tail, which a repeated START begins: a read
    // with no register byte, shown as cut short.
    const Case cases[] = {
        {3, {"transfer cut short: no register byte"}}, {40, {}}, {57, {}}};
    for (const auto& [k, warnings] : cases) {
        SCOPED_TRACE("cut inside access " + std::to_string(k) + ", " + whole[k].access);
        // Half-way through the access: inside one of its bytes.
        const auto ns = static_cast<uint64_t>((whole[k].start + 30) * 1000);
        const std::string cut = dir.File("cut.vcd");
        tool_test::WriteFile(cut, CutVcd(tool_test::ReadFile(run.vcd), ns));
        const std::vector<Shown> shown = Decode(cut);
        const std::vector<Access> rest(run.trace.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                       run.trace.end());
        EXPECT_EQ(AccessesOf(shown), rest);
        EXPECT_EQ(WarningsOf(shown), warnings);
    }
}

// ---- Nothing lost ------------------------------------------------------------

// `events` with access `k` (as wire::SplitAccesses splits them) replaced.
std::vector<wire::BusEvent> Replaced(const std::vector<wire::BusEvent>& events, size_t k,
                                     const std::vector<wire::BusEvent>& replacement) {
    std::vector<wire::BusEvent> out;
    const std::vector<wire::Access> accesses = wire::SplitAccesses(events);
    for (size_t i = 0; i < accesses.size(); ++i) {
        const auto& e = i == k ? replacement : accesses[i].events;
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// `vcd` with a spike on SDA: at SCL's rise number `edge` (0 = the first)
// after `ns`, where SDA is high, SDA falls while SCL is high (a START on the
// wire) and rises again once SCL is low.
std::string GlitchedVcd(const std::string& vcd, uint64_t ns, size_t edge) {
    struct Change {
        uint64_t t;
        std::string id;
        char v;
    };
    std::istringstream in(vcd);
    std::string header, scl, sda;
    std::vector<Change> changes;
    uint64_t t = 0, end = 0;
    bool body = false;
    for (std::string l; std::getline(in, l);) {
        if (!body) {
            header += l + "\n";
            std::smatch m;
            static const std::regex var(R"(\$var wire 1 (\S+) (SCL|SDA) \$end)");
            if (std::regex_search(l, m, var)) (m[2] == "SCL" ? scl : sda) = m[1];
            body = l == "$enddefinitions $end";
        } else if (!l.empty() && l[0] == '#') {
            t = end = std::stoull(l.substr(1));
        } else if (!l.empty() && (l[0] == '0' || l[0] == '1')) {
            changes.push_back({t, l.substr(1), l[0]});
        }
    }
    char sclLevel = '1', sdaLevel = '1';
    size_t rises = 0;
    std::optional<uint64_t> rise, fall;
    for (const Change& c : changes) {
        if (c.id == sda) sdaLevel = c.v;
        if (c.id != scl || c.v == sclLevel) continue;
        sclLevel = c.v;
        if (c.t < ns) continue;
        if (c.v == '1' && !rise && rises++ == edge) {
            EXPECT_EQ(sdaLevel, '1') << "the spike needs SDA high at the rise";
            rise = c.t;
        } else if (c.v == '0' && rise && !fall) {
            fall = c.t;
        } else if (c.v == '1' && fall) {
            const uint64_t low = c.t - *fall;
            changes.push_back({*rise + (*fall - *rise) / 2, sda, '0'});
            changes.push_back({*fall + low / 4, sda, '1'});
            break;
        }
    }
    EXPECT_TRUE(fall) << "no such clock after " << ns << " ns";
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.t < b.t; });
    std::string out = header + "#0\n$dumpvars\n";
    bool open = true;
    t = 0;
    for (const Change& c : changes) {
        if (c.t != t) {
            if (open) out += "$end\n";
            open = false;
            t = c.t;
            out += "#" + std::to_string(t) + "\n";
        }
        out += std::string(1, c.v) + c.id + "\n";
    }
    return out + "#" + std::to_string(end) + "\n";  // the idle bus after the last change
}

// A fault inside one access of a full pass: that access has its one warning
// in its place, and every other access is shown as the trace has it.
TEST(NothingLostTest, AnAccessThatGoesWrongHasItsWarningAndTheOthersStay) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    TempDir dir;
    const PassRun run = ProgramRun(dir, "100k");
    const Decoded whole = DecodeAll(run.vcd);
    ASSERT_EQ(AccessesOf(whole.shown), run.trace);
    const auto at = [&](const std::string& access) {
        const auto it = std::find_if(run.trace.begin(), run.trace.end(),
                                     [&](const Access& a) { return a.access == access; });
        EXPECT_NE(it, run.trace.end()) << access;
        return static_cast<size_t>(it - run.trace.begin());
    };
    const size_t read = at("R 0x0C -> 0x0000 (2)"), write = at("W 0x0C <- 0x001B (2)");
    const std::vector<wire::BusEvent> readStart = {wire::Start(), wire::HostByte(0x94, true),
                                                   wire::HostByte(0x0C, true),
                                                   wire::RepeatedStart()};
    const auto readThen = [&](std::vector<wire::BusEvent> rest) {
        rest.insert(rest.begin(), readStart.begin(), readStart.end());
        return rest;
    };
    struct Case {
        const char* name;
        size_t access;
        std::string vcd;
        std::string warning;
        std::string stack = "tr917";
    };
    const std::string glitched = dir.File("glitched.vcd");
    tool_test::WriteFile(glitched,
                         GlitchedVcd(tool_test::ReadFile(run.vcd),
                                     static_cast<uint64_t>(whole.shown[write].start * 1000), 21));
    const Case cases[] = {
        {"RepeatedStartToAnotherDevice", read,
         Written(dir, "other.vcd",
                 Replaced(run.events, read,
                          readThen({wire::HostByte(0xA1, true), wire::DeviceByte(0x55, true),
                                    wire::DeviceByte(0x00, false), wire::Stop()})),
                 wire::Speed::k100k),
         "interrupted: a repeated START to 0xA1 after the register byte 0x0C (control)"},
        {"RepeatedStartToTheOtherChip", read,
         Written(dir, "sibling.vcd",
                 Replaced(run.events, read,
                          readThen({wire::HostByte(0xD5, true), wire::DeviceByte(0x00, true),
                                    wire::DeviceByte(0x00, false), wire::Stop()})),
                 wire::Speed::k100k),
         "interrupted: a repeated START to 0xD5 after the register byte 0x0C (control)",
         "tr917:address=0x94"},
        {"ReadPhaseNotAcknowledged", read,
         Written(dir, "unread.vcd",
                 Replaced(run.events, read, readThen({wire::HostByte(0x95, false), wire::Stop()})),
                 wire::Speed::k100k),
         "missing ACK at the read phase: the chip acknowledged 0x94 and the register byte "
         "0x0C (control), not 0x95"},
        // 0x1B's fourth bit, the first one set: SCL's 22nd rise of the access.
        {"StartInsideAByte", write, glitched,
         "glitch: a START inside data byte 1 after the register byte 0x0C (control)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Shown> shown = Decode(c.vcd, c.stack);
        std::vector<Access> others = run.trace;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(c.access));
        EXPECT_EQ(AccessesOf(shown), others);
        ASSERT_EQ(shown.size(), run.trace.size()) << "an access neither shown nor warned about";
        EXPECT_EQ(shown[c.access].access, "");
        EXPECT_THAT(shown[c.access].warnings, ElementsAre(HasSubstr(c.warning)));
        EXPECT_THAT(WarningsOf(shown), ::testing::SizeIs(1));
    }
}

// ---- The chip's address --------------------------------------------------------

TEST(AddressOptionTest, PicksTheChipInEitherFormAndAnyCaseAndNamesAFormMismatch) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    // One write to the chip at each address.
    const std::vector<wire::BusEvent> events = {
        wire::Start(), wire::HostByte(0x94, true), wire::HostByte(0x7E, true),
        wire::HostByte(0x01, true), wire::Stop(),
        wire::Start(), wire::HostByte(0xD4, true), wire::HostByte(0x7E, true),
        wire::HostByte(0x00, true), wire::Stop(),
    };
    struct Case {
        std::string stack;
        std::string i2c;
        std::vector<std::string> shown;
        std::vector<std::string> warnings;  // a part of each, in order
    };
    const std::string at94 = "W 0x7E <- 0x01 (1)", atD4 = "W 0x7E <- 0x00 (1)";
    // Each address in the form the i2c decoder does not show.
    const auto eight = [](const std::string& a) {
        return "address format: the i2c decoder shows 0x" + a +
               ", the TR917's address in the 8-bit form (its address_format=unshifted): set "
               "tr917's address_format=unshifted too";
    };
    const std::string seven94 = "shows 0x4A, the TR917's address 0x94 in the 7-bit form (its "
                                "address_format=shifted): set tr917's address_format=shifted too";
    const Case cases[] = {
        {"tr917", "", {at94, atD4}, {}},
        {"tr917:address=any", "", {at94, atD4}, {}},
        {"tr917:address=ANY", "", {at94, atD4}, {}},
        {"tr917:address=0x94", "", {at94}, {}},
        {"tr917:address=0x4A", "", {at94}, {}},
        {"tr917:address=0x4a", "", {at94}, {}},
        {"tr917:address=0X4A", "", {at94}, {}},
        {"tr917:address=0xD4", "", {atD4}, {}},
        {"tr917:address=0xd4", "", {atD4}, {}},
        {"tr917:address=0x6A", "", {atD4}, {}},
        {"tr917:address=0xD4:address_format=unshifted", ":address_format=unshifted", {atD4}, {}},
        {"tr917:address=0x94:address_format=Unshifted", ":address_format=unshifted", {at94}, {}},
        // Each decoder told another form: nothing shown, and each of the
        // chip's accesses says why.
        {"tr917", ":address_format=unshifted", {}, {eight("94"), eight("D4")}},
        {"tr917:address=0x4a", ":address_format=unshifted", {}, {eight("94")}},
        {"tr917:address_format=unshifted", "", {}, {seven94, "shows 0x6A, the TR917's address 0xD4"}},
    };
    TempDir dir;
    const std::string vcd = Written(dir, "two.vcd", events);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack + " over i2c" + c.i2c);
        const std::vector<Shown> shown = Decode(vcd, c.stack, c.i2c);
        std::vector<std::string> got;
        for (const Access& a : AccessesOf(shown)) got.push_back(a.access);
        EXPECT_EQ(got, c.shown);
        std::vector<::testing::Matcher<std::string>> warnings;
        for (const std::string& w : c.warnings) warnings.push_back(HasSubstr(w));
        EXPECT_THAT(WarningsOf(shown), ::testing::ElementsAreArray(warnings));
    }
}

TEST(AddressOptionTest, ABadValueIsNamedWithTheValidOnes) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    TempDir dir;
    const std::string vcd = Written(dir, "one.vcd", {wire::Start(), wire::HostByte(0x94, true),
                                                     wire::HostByte(0x7E, true),
                                                     wire::HostByte(0x01, true), wire::Stop()});
    const std::string address = " is not an address of the TR917; valid: any, 0x94, 0xD4 (8-bit "
                                "form), 0x4A, 0x6A (7-bit form)";
    const std::pair<std::string, std::string> cases[] = {
        {"address=0x95", "address=0x95" + address},
        {"address=0x4B", "address=0x4B" + address},
        {"address=94", "address=94" + address},
        {"address=0xzz", "address=0xzz" + address},
        {"address=all", "address=all" + address},
        {"address_format=7-bit",
         "address_format=7-bit is not a form of the i2c decoder's addresses; valid: shifted, "
         "unshifted"},
    };
    for (const auto& [option, message] : cases) {
        SCOPED_TRACE(option);
        const auto r = RunCommand(TR917_SIGROK_CLI,
                                  {"-I", "vcd", "-i", vcd, "-P", "i2c:scl=SCL:sda=SDA,tr917:" + option,
                                   "-A", "tr917"},
                                  {{"SIGROKDECODE_DIR", TR917_DECODERS_DIR}});
        EXPECT_NE(r.status, 0);
        EXPECT_THAT(r.err, HasSubstr("ValueError: Protocol decoder instance tr917-1: " + message));
        EXPECT_EQ(r.out, "");
    }
}

// Both chips on one bus, their passes interleaved access by access: with
// address=any each access says whose it is, and each chip's groups are those
// of its pass alone.
TEST(TwoChipsTest, EachAccessSaysItsChipAndEachChipHasItsGroups) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    TempDir dir;
    const PassRun first = ProgramRun(dir, "400k", "0x94"), second = ProgramRun(dir, "400k", "0xD4");
    std::vector<wire::Access> a = wire::SplitAccesses(first.events), b;
    // The second run's own accesses: its module probed 0x94 first.
    for (const wire::Access& access : wire::SplitAccesses(second.events)) {
        if (access.address() == 0xD4) b.push_back(access);
    }
    std::vector<wire::BusEvent> mixed;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        for (const auto* side : {&a, &b}) {
            if (i < side->size()) {
                mixed.insert(mixed.end(), (*side)[i].events.begin(), (*side)[i].events.end());
            }
        }
    }
    const Decoded both = DecodeAll(Written(dir, "both.vcd", mixed, wire::Speed::k400k));
    const Decoded alone = DecodeAll(second.vcd, "tr917:address=0xD4");
    EXPECT_THAT(WarningsOf(both.shown), ::testing::IsEmpty());
    std::map<std::string, std::vector<Access>> byChip;
    for (const Shown& s : both.shown) {
        if (!s.access.empty()) byChip[s.chip].push_back({s.access, s.fields});
    }
    EXPECT_EQ(byChip["0x94"], first.trace);
    EXPECT_EQ(byChip["0xD4"], second.trace);
    EXPECT_EQ(byChip.size(), 2u);
    EXPECT_THAT(GroupRuns(both, "0x94"), PassGroups());
    EXPECT_EQ(GroupRuns(both, "0xD4"), GroupRuns(alone));
    EXPECT_GT(GroupRuns(alone).size(), 5u);
}

// ---- Warnings ------------------------------------------------------------------

std::vector<wire::BusEvent> Write(std::vector<uint8_t> bytes, size_t nackAt = 99) {
    std::vector<wire::BusEvent> e = {wire::Start()};
    bytes.insert(bytes.begin(), 0x94);
    for (size_t i = 0; i < bytes.size(); ++i) e.push_back(wire::HostByte(bytes[i], i != nackAt));
    e.push_back(wire::Stop());
    return e;
}

TEST(WarningTest, EachFaultHasItsWarningAndTheAccessStillShows) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    struct Case {
        const char* name;
        std::vector<wire::BusEvent> events;
        std::string access;   // "" when there is none to show
        std::string warning;  // a part of the one warning
    };
    const Case cases[] = {
        {"UnknownRegister", Write({0x30, 0x12}), "W 0x30 <- 0x12 (1)",
         "unknown register: 0x30 is not in the map"},
        {"BitOutsideTheFields", Write({0x0C, 0x40, 0x00}), "W 0x0C <- 0x0040 (2)",
         "value out of range: control: bits 0x0040 set outside its fields"},
        {"CodeAboveItsRange", Write({0x24, 0x15, 0x00}), "W 0x24 <- 0x0015 (2)",
         "value out of range: sharpness-code=21 is outside 0..20"},
        {"LevelNotInSplitForm", Write({0x4E, 0x47, 0x04}), "W 0x4E <- 0x0447 (2)",
         "value out of range: black-level: 0x0447 is not a 10-bit level in split form"},
        {"SignedWordWithBothBytes", Write({0x08, 0x05, 0x01}), "W 0x08 <- 0x0105 (2)",
         "value out of range: scaler-08: 0x0105 is not a signed scaler word"},
        {"NoChipAnswers", Write({0x5E, 0xCD, 0x03}, 0), "",
         "missing ACK: no chip answers at 0x94"},
        {"DataByteNotAcknowledged", Write({0x5E, 0xCD}, 2), "W 0x5E <- 0xCD (1)",
         "missing ACK at data byte 1 of W 0x5E <- 0xCD (1)"},
        {"StopInTheMiddleOfAValue", Write({0x5E, 0xCD}), "W 0x5E <- 0xCD (1)",
         "transfer cut short: a stop in the middle of the value, 1 of the 2 bytes of "
         "white-level"},
        {"RegisterByteNotAcknowledged", Write({0x5E}, 1), "",
         "missing ACK at the register byte 0x5E (white-level)"},
        {"StopAfterTheRegister", Write({0x5E}), "",
         "transfer cut short: no value after register 0x5E (white-level)"},
        {"NoStopBeforeTheNextStart",
         {wire::Start(), wire::HostByte(0x94, true), wire::HostByte(0x60, true),
          wire::HostByte(0x80, true), wire::Start(), wire::HostByte(0x94, true),
          wire::HostByte(0x62, true), wire::HostByte(0x80, true), wire::Stop()},
         "W 0x60 <- 0x80 (1)",
         "interrupted: a repeated START to 0x94 after W 0x60 <- 0x80 (1)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Shown> shown = Decode(Written(dir, std::string(c.name) + ".vcd", c.events));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].access, c.access);
        ASSERT_EQ(shown[0].warnings.size(), 1u) << ::testing::PrintToString(shown[0].warnings);
        EXPECT_THAT(shown[0].warnings[0], HasSubstr(c.warning));
        for (size_t i = 1; i < shown.size(); ++i) {
            EXPECT_THAT(shown[i].warnings, ::testing::IsEmpty()) << shown[i].access;
        }
    }
}

// ---- The tables and the annotations ---------------------------------------------

// The decoder's words for the encodings, by the enum's order.
const char* const kEncodingNames[] = {"plain", "split", "signed"};
static_assert(static_cast<int>(regs::Encoding::Split) == 1 &&
              static_cast<int>(regs::Encoding::Signed) == 2);

// sigrok-cli's description of the decoder tr917 found in `decoders`.
tool_test::Result ShowDecoder(const std::string& decoders) {
    const auto show = RunCommand(TR917_SIGROK_CLI, {"-P", "tr917", "--show"},
                                 {{"SIGROKDECODE_DIR", decoders}});
    EXPECT_EQ(show.status, 0) << show.err;
    return show;
}

// The installed decoder's tables as Python reads them, against the map.
TEST(InstalledDecoderTest, HoldsTheRegisterMapAndSigrokFindsIt) {
    TempDir dir;
    const auto install = RunCommand(TR917_CMAKE, {"--install", TR917_BUILD_DIR, "--component",
                                                  "sigrok-decoder", "--prefix", dir.path()});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    const std::string decoders = dir.File("share/libsigrokdecode/decoders");
    const auto py = RunCommand(
        TR917_PYTHON,
        {"-c",
         "import json, runpy, sys\n"
         "t = runpy.run_path(sys.argv[1])\n"
         "print(json.dumps({'registers': sorted([n] + list(r) for n, r in "
         "t['REGISTERS'].items()), 'groups': t['GROUPS']}))",
         decoders + "/tr917/tables.py"});
    ASSERT_EQ(py.status, 0) << py.err;
    const json t = json::parse(py.out);

    ASSERT_EQ(t["registers"].size(), std::size(regs::kRegisterMap));
    for (size_t i = 0; i < std::size(regs::kRegisterMap); ++i) {
        const regs::Register& r = regs::kRegisterMap[i];
        const json& p = t["registers"][i];
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(p[0], r.Number);
        EXPECT_EQ(p[1], r.Name);
        EXPECT_EQ(p[2], r.Width);
        EXPECT_EQ(p[3], kEncodingNames[static_cast<int>(r.Encode)]);
        EXPECT_EQ(p[4], r.Meaning);
        EXPECT_EQ(p[5], r.Max);
        ASSERT_EQ(p[6].size(), r.FieldCount);
        for (uint8_t f = 0; f < r.FieldCount; ++f) {
            const regs::Field& field = r.Fields[f];
            const json& pf = p[6][f];
            EXPECT_EQ(pf[0], field.Name);
            EXPECT_EQ(pf[1], field.High);
            EXPECT_EQ(pf[2], field.Low);
            EXPECT_EQ(pf[3], field.Group == nullptr ? json(nullptr) : json(field.Group));
            EXPECT_EQ(pf[4], field.Meaning);
        }
    }
    ASSERT_EQ(t["groups"].size(), std::size(regs::kPassGroups));
    for (size_t g = 0; g < std::size(regs::kPassGroups); ++g) {
        const regs::RegisterGroup& group = regs::kPassGroups[g];
        const json& pg = t["groups"][g];
        SCOPED_TRACE(group.Name);
        EXPECT_EQ(pg[0], group.Name);
        EXPECT_EQ(pg[1], group.Repeats);
        ASSERT_EQ(pg[2].size(), group.StepCount);
        for (uint8_t s = 0; s < group.StepCount; ++s) {
            const regs::GroupStep& step = group.Steps[s];
            EXPECT_EQ(pg[2][s], json::array({step.Reg->Number, step.Read, step.Mask, step.Bits,
                                             step.RevisedOnly}))
                << "step " << int(s);
        }
    }

    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed; its part is skipped";
    EXPECT_THAT(ShowDecoder(decoders).out, HasSubstr("ID: tr917\n"));
}

// Each annotation's variants, long to short, for PulseView's zoom levels,
// and the description within sigrok's 55 characters: the decoder run by
// Python on i2c output that the test gives it, sigrokdecode stood in for.
TEST(AnnotationTest, EachHasItsLongToShortVariants) {
    const auto py = RunCommand(TR917_PYTHON, {"-c", R"(
import json, sys, types
sys.dont_write_bytecode = True
srd = types.ModuleType('sigrokdecode')
srd.OUTPUT_ANN = 'ann'
class Base:
    def register(self, kind):
        return kind
    def put(self, ss, es, out, data):
        shown.append(data)
srd.Decoder = Base
sys.modules['sigrokdecode'] = srd
sys.path.insert(0, sys.argv[1])
from tr917 import Decoder
shown = []
d = Decoder()
d.options = {'address': 'any', 'address_format': 'shifted'}
d.start()
t = 0
def byte(cmd, value):
    global t
    d.decode(t, t + 9, (cmd, value)); d.decode(t + 9, t + 10, ('ACK', None)); t += 10
for reg, value in ((0x0C, (0x38, 0x00)), (0x34, (0x00, 0x04)), (0x34, (0, 0)), (0x30, (0x12,))):
    d.decode(t, t, ('START', None))
    byte('ADDRESS WRITE', 0x4A)
    for b in (reg,) + value:
        byte('DATA WRITE', b)
    d.decode(t, t, ('STOP', None))
print(json.dumps({'desc': Decoder.desc, 'shown': shown}))
)",
                                             TR917_DECODERS_DIR});
    ASSERT_EQ(py.status, 0) << py.err;
    const json out = json::parse(py.out);
    EXPECT_LE(out["desc"].get<std::string>().size(), 55u);
    std::vector<std::pair<int, std::vector<std::string>>> shown;
    for (const json& s : out["shown"]) shown.push_back({s[0], s[1]});
    using V = std::vector<std::string>;
    EXPECT_THAT(shown,
                ElementsAre(std::pair{0, V{"at 0x94: W 0x0C <- 0x0038 (2)", "W 0x0C <- 0x0038 (2)",
                                           "W 0C=0038", "W"}},
                            std::pair{2, V{"control", "0C"}},
                            std::pair{3, V{"output=format-1|format-2 active"}},
                            std::pair{0, V{"at 0x94: W 0x34 <- 0x0400 (2)", "W 0x34 <- 0x0400 (2)",
                                           "W 34=0400", "W"}},
                            std::pair{2, V{"strobe", "34"}}, std::pair{3, V{"pulse"}},
                            std::pair{0, V{"at 0x94: W 0x34 <- 0x0000 (2)", "W 0x34 <- 0x0000 (2)",
                                           "W 34=0000", "W"}},
                            std::pair{2, V{"strobe", "34"}}, std::pair{3, V{"clear"}},
                            std::pair{4, V{"at 0x94: strobes group", "strobes group", "strobes",
                                           "S"}},
                            std::pair{0, V{"at 0x94: W 0x30 <- 0x12 (1)", "W 0x30 <- 0x12 (1)",
                                           "W 30=12", "W"}},
                            std::pair{5, V{"at 0x94: unknown register: 0x30 is not in the map",
                                           "unknown register: 0x30 is not in the map",
                                           "unknown register", "!"}}));
}

// The decoder's tables.py is committed (sigrok decoders have no build step):
// it must be what make-tables prints from the register map as it is now.
TEST(CommittedTablesTest, AreWhatMakeTablesPrintsFromTheRegisterMap) {
    const auto made = RunCommand(TR917_MAKE_TABLES, {});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(tool_test::ReadFile(TR917_SOURCE_TABLES), made.out)
        << "tools/sigrok/tr917/tables.py is not what make-tables prints: build the target "
           "tr917-decoder-tables to write it again";
}

// The classes and rows by id, in order, as docs/sigrok.md names them: a saved
// PulseView session refers to them.
TEST(AnnotationTest, ClassesAndRowsKeepTheirDocumentedIds) {
    if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const auto show = ShowDecoder(TR917_DECODERS_DIR);
    EXPECT_THAT(show.out, HasSubstr("Annotation classes:\n"
                                    "- write: Register write\n"
                                    "- read: Register read\n"
                                    "- register: Register name\n"
                                    "- fields: Register fields\n"
                                    "- group: Register group of the programming pass\n"
                                    "- warning: Warning\n"
                                    "Annotation rows:\n"
                                    "- accesses (Accesses): write, read\n"
                                    "- registers (Registers): register\n"
                                    "- fields (Fields): fields\n"
                                    "- groups (Groups): group\n"
                                    "- warnings (Warnings): warning\n"));
    EXPECT_THAT(show.out, HasSubstr("Possible decoder input IDs:\n- i2c\n"));
}

}  // namespace
