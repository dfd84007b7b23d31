// SPDX-License-Identifier: MIT
// The tool on a real kernel's I2C character device, against the same
// commands on the simulated chip. The guest runs once, as the test vm_boot
// (boot-guest), before every case; each case reads its sections of the
// results.
//
// The chip in the guest is the kernel's i2c-stub at 0x4a (the module's
// 0x94): SMBus and I2C-block transfers only, registers starting at 0, so
// the simulated chip to compare with is one at 0x94 with revision 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tool_runner.h"

namespace {

using nlohmann::json;
using tool_test::ReadFile;
using tool_test::RunTool;

struct Section {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    json Json() const { return json::parse(out, nullptr, false); }
};

struct GuestRun {
    bool ran = false;
    std::string skipped;  // why, when a package is missing
    std::map<std::string, Section> sections;
};

// "=== NAME", output, "=== NAME rc=N", error lines, up to the next "=== ".
std::map<std::string, Section> ParseResults(const std::string& text) {
    std::map<std::string, Section> sections;
    std::istringstream in(text);
    std::string line;
    std::string name;
    bool inError = false;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            const std::string rest = line.substr(4);
            const size_t rc = rest.find(" rc=");
            if (rc != std::string::npos) {
                name = rest.substr(0, rc);
                sections[name].status = std::stoi(rest.substr(rc + 4));
                inError = true;
            } else {
                name = rest;
                inError = false;
            }
            continue;
        }
        if (name.empty()) continue;
        (inError ? sections[name].err : sections[name].out) += line + "\n";
    }
    return sections;
}

// The results of the guest that the test vm_boot ran (boot-guest): its
// sections, or why it was skipped.
const GuestRun& TheGuest() {
    static const GuestRun guest = [] {
        GuestRun g;
        const std::string work = TR917_VM_WORK;
        if (tool_test::Exists(work + "/skipped")) {
            g.skipped = ReadFile(work + "/skipped");
            return g;
        }
        g.ran = tool_test::Exists(work + "/finished");
        if (g.ran) g.sections = ParseResults(ReadFile(work + "/results.txt"));
        return g;
    }();
    return guest;
}

class RealKernel : public ::testing::Test {
protected:
    void SetUp() override {
        const GuestRun& g = TheGuest();
        if (!g.skipped.empty()) GTEST_SKIP() << g.skipped;
        ASSERT_TRUE(g.ran) << "the guest did not finish; see the test vm_boot";
    }
    static const Section& Guest(const std::string& name) {
        static const Section none;
        auto it = TheGuest().sections.find(name);
        EXPECT_NE(it, TheGuest().sections.end()) << "the guest did not run " << name;
        return it == TheGuest().sections.end() ? none : it->second;
    }
    // The same command on the simulated chip like i2c-stub (settings has no
    // chip options: it starts with the output disabled, where the revision
    // plays no part).
    static json Host(std::vector<std::string> args) {
        if (args[0] != "settings") args.insert(args.begin() + 1, {"--chip-revision", "0"});
        args.insert(args.begin() + 1, "--json");
        const tool_test::Result r = RunTool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.Json();
    }
};

// What must agree between the two buses: the access itself, not how it
// travelled (kernel requests) or what the tool guessed was there before.
json Essentials(const json& trace) {
    json out = json::array();
    for (const json& e : trace) {
        if (e["event"] == "access") {
            out.push_back({e["op"], e["address"], e["reg"], e["value"], e["width"], e["ok"]});
        } else {
            out.push_back(e["report"]);
        }
    }
    return out;
}

TEST_F(RealKernel, DetectFindsTheStubWhereTheSimulatedChipIsFound) {
    const Section& guest = Guest("detect");
    ASSERT_EQ(guest.status, 0) << guest.err;
    const json real = guest.Json();
    const json sim = Host({"detect"});
    EXPECT_EQ(real["found"], 148);
    EXPECT_EQ(real["found"], sim["found"]);
    ASSERT_EQ(real["addresses"].size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(real["addresses"][i]["answered"], sim["addresses"][i]["answered"]) << i;
        EXPECT_EQ(real["addresses"][i]["tr917"], sim["addresses"][i]["tr917"]) << i;
    }
    EXPECT_THAT(real["addresses"][1]["text"].get<std::string>(),
                ::testing::HasSubstr("the kernel answered"));
}

TEST_F(RealKernel, ProgramMakesTheAccessesItMakesOnTheSimulatedChip) {
    const Section& guest = Guest("program");
    ASSERT_EQ(guest.status, 0) << guest.err;
    const json real = guest.Json();
    const json sim = Host({"program", "--trace"});
    ASSERT_EQ(real["calls"].size(), sim["calls"].size());
    for (size_t i = 0; i < sim["calls"].size(); ++i) {
        EXPECT_EQ(real["calls"][i]["result"], sim["calls"][i]["result"]) << i;
        EXPECT_EQ(Essentials(real["calls"][i]["trace"]), Essentials(sim["calls"][i]["trace"])) << i;
    }
    EXPECT_EQ(real["timing"], sim["timing"]);
    EXPECT_EQ(real["device"], sim["device"]);
    EXPECT_EQ(real["registers"]["written"], sim["registers"]["written"]);
    // Every access went to the kernel as SMBus I2C-block requests.
    EXPECT_THAT(real["calls"][0]["trace"][0]["kernel"].dump(), ::testing::HasSubstr("I2C-block read"));
}

TEST_F(RealKernel, TheChipHoldsWhatTheModuleWrote) {
    const Section& guest = Guest("dump");
    ASSERT_EQ(guest.status, 0) << guest.err;
    const json dump = guest.Json();
    EXPECT_EQ(dump["differences"], json::array());
    const json sim = Host({"program"});
    for (const json& reg : sim["registers"]["written"]) {
        EXPECT_EQ(dump["chip"][reg.get<size_t>()], sim["registers"]["values"][reg.get<size_t>()])
            << "register " << reg;
    }
}

// i2c-tools' own view of the chip (busybox i2cdump, byte mode) agrees with
// what dump read.
TEST_F(RealKernel, DumpReadsWhatI2cdumpReads) {
    const json dump = Guest("dump").Json();
    std::istringstream rows(Guest("i2cdump").out);
    std::string line;
    size_t compared = 0;
    while (std::getline(rows, line)) {
        if (line.size() < 4 || line[2] != ':') continue;
        const size_t row = std::stoul(line.substr(0, 2), nullptr, 16);
        for (size_t i = 0; i < 16 && row + i < dump["chip"].size(); ++i) {
            const int value = std::stoi(line.substr(4 + 3 * i, 2), nullptr, 16);
            EXPECT_EQ(dump["chip"][row + i], value) << "register " << row + i;
            ++compared;
        }
    }
    EXPECT_EQ(compared, dump["chip"].size());
}

TEST_F(RealKernel, ASettingsChangeIsStoredAndProgrammedAsOnTheSimulatedChip) {
    const Section& guest = Guest("settings");
    ASSERT_EQ(guest.status, 0) << guest.err;
    const json real = guest.Json();
    tool_test::TempDir dir;
    const json sim = Host({"settings", "--hive", dir.File("machine.reg"), "--color", "30"});
    EXPECT_EQ(real["settings"], sim["settings"]);
    EXPECT_EQ(real["settings"]["Color"]["stored"], 30);
    ASSERT_EQ(real["calls"].size(), sim["calls"].size());
    for (size_t i = 1; i < sim["calls"].size(); ++i) {  // the set and the get
        EXPECT_EQ(real["calls"][i]["result"], sim["calls"][i]["result"]) << i;
        EXPECT_EQ(real["calls"][i]["accesses"], sim["calls"][i]["accesses"]) << i;
    }
    const Section& after = Guest("dump-after-settings");
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.Json()["differences"], json::array());
}

TEST_F(RealKernel, AChangeRewritesWhatItRewritesOnTheSimulatedChip) {
    const Section& guest = Guest("diff");
    ASSERT_EQ(guest.status, 0) << guest.err;
    const json sim = Host({"diff", "--", "--brightness", "70"});
    EXPECT_EQ(Essentials(guest.Json()["accesses"]), Essentials(sim["accesses"]));
}

TEST_F(RealKernel, ForceUsesAHeldAddress) {
    const Section& guest = Guest("held-address-forced");
    ASSERT_EQ(guest.status, 0) << guest.err;
    EXPECT_EQ(guest.Json()["found"], 148);
}

TEST_F(RealKernel, TraceShowsWhatTheKernelWasAskedAndAnswered) {
    const Section& guest = Guest("program-text");
    ASSERT_EQ(guest.status, 0) << guest.err;
    EXPECT_THAT(guest.out, ::testing::HasSubstr(
                               "       R 0x32 -> 0x0000 (2)  revision=0\n"
                               "           kernel: I2C-block read 0x4a reg 0x32 (2 bytes) -> 00 00\n"));
    EXPECT_THAT(guest.out, ::testing::HasSubstr(
                               "       W 0x0C <- 0x001B (2), was 0x0120  disable=3 output=format-1|format-2\n"
                               "           kernel: I2C-block write 0x4a reg 0x0C: 1b 00 -> ok\n"));
}

TEST_F(RealKernel, EachBusFailureHasItsOwnLineAndStatus) {
    struct Case {
        const char* section;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"no-such-bus", 2, "tr917 program: --bus /dev/i2c-5: no such I2C bus"},
        {"no-answer", 1, "tr917 dump: no device answered at 0xD4 on /dev/i2c-0"},
        {"not-confirmed", 1, "tr917 program: not confirmed; nothing was sent to /dev/i2c-0"},
        {"held-address", 1,
         "tr917 program: /dev/i2c-0: address 0x6a (the module's 0xD4) is held by a kernel driver "
         "(I2C_SLAVE: EBUSY); --force"},
        {"permission-denied", 1, "tr917 program: /dev/i2c-0: permission denied"},
    };
    for (const Case& c : cases) {
        const Section& s = Guest(c.section);
        EXPECT_EQ(s.status, c.status) << c.section;
        EXPECT_THAT(s.err, ::testing::HasSubstr(c.line)) << c.section;
        EXPECT_EQ(s.out, "") << c.section;
    }
}

// One I2C-block transfer of the kernel's SMBus trace events: a write
// (smbus_write) or the answer to a read (smbus_reply), the register and the
// bytes.
struct Transfer {
    bool write = false;
    int reg = 0;
    std::vector<int> bytes;
};

std::vector<Transfer> TracedTransfers(const std::string& trace) {
    std::vector<Transfer> transfers;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const bool write = line.find(" smbus_write: ") != std::string::npos;
        if (!write && line.find(" smbus_reply: ") == std::string::npos) continue;
        const size_t c = line.find(" c=");
        const size_t open = line.rfind('[');  // not the CPU's "[000]"
        if (line.find(" I2C_BLOCK_DATA ") == std::string::npos || c == std::string::npos ||
            open == std::string::npos) {
            ADD_FAILURE() << "not an I2C-block transfer: " << line;
            continue;
        }
        Transfer t;
        t.write = write;
        t.reg = std::stoi(line.substr(c + 3), nullptr, 16);
        // "[02-55-00]": the count, then the bytes.
        std::istringstream bytes(line.substr(open + 1, line.find(']') - open - 1));
        std::string byte;
        std::getline(bytes, byte, '-');
        while (std::getline(bytes, byte, '-')) t.bytes.push_back(std::stoi(byte, nullptr, 16));
        transfers.push_back(t);
    }
    return transfers;
}

// tr917 tune with --bus: the server in the guest says it drives the real
// bus, each change through its API sends the stub what the same change sends
// the simulated chip (the tr917 diff command the history gives for it), and
// after each change the tool reads every register the change wrote back from
// the chip (its one-byte reads in the kernel's trace; the module reads 2
// bytes at a time) and finds that each holds what the module wrote.
TEST_F(RealKernel, TuneReadsBackEveryRegisterAChangeWrote) {
    const Section& server = Guest("tune");
    EXPECT_EQ(server.status, 0) << server.err;
    EXPECT_THAT(server.out, ::testing::HasSubstr("tr917 tune: the TR917 on /dev/i2c-0"));
    const Section& start = Guest("tune-state");
    ASSERT_EQ(start.status, 0) << start.err << server.err;
    EXPECT_EQ(start.Json()["real_bus"], true);
    EXPECT_EQ(start.Json()["last"], nullptr);
    struct Change {
        std::string section;
        const char* field;
        int value;
    };
    for (const Change& change : {Change{"tune-brightness", "brightness", 70},
                                 Change{"tune-color", "color", 30}}) {
        SCOPED_TRACE(change.section);
        const Section& s = Guest(change.section);
        ASSERT_EQ(s.status, 0) << s.err;
        const json state = s.Json();
        EXPECT_EQ(state["real_bus"], true);
        const json& last = state["last"];
        ASSERT_TRUE(last.is_object()) << s.out;
        EXPECT_EQ(last["field"], change.field);
        EXPECT_EQ(last["result"], true);
        EXPECT_EQ(last["held"]["value"], change.value);
        EXPECT_EQ(last["mismatches"], json::array());

        std::map<int, int> wrote;  // register -> byte, as the module wrote it
        for (const json& a : last["accesses"]) {
            if (a["op"] != "write") continue;
            const int reg = a["reg"].get<int>();
            const uint32_t value = a["value"].get<uint32_t>();
            for (int b = 0; b < a["width"].get<int>(); ++b) wrote[reg + b] = (value >> (8 * b)) & 0xFF;
        }
        ASSERT_FALSE(wrote.empty());
        std::map<int, int> sent;      // what the kernel carried to the stub
        std::map<int, int> readBack;  // the stub's answers to one-byte reads
        for (const Transfer& t : TracedTransfers(Guest(change.section + "-trace").out)) {
            if (t.write) {
                for (size_t i = 0; i < t.bytes.size(); ++i) sent[t.reg + static_cast<int>(i)] = t.bytes[i];
            } else if (t.bytes.size() == 1) {
                EXPECT_EQ(readBack.count(t.reg), 0u) << "register " << t.reg << " read back twice";
                readBack[t.reg] = t.bytes[0];
            }
        }
        EXPECT_EQ(sent, wrote);
        EXPECT_EQ(readBack, wrote);

        // The same change on the simulated chip, from the same settings.
        std::vector<std::string> args;
        // The entry's commands, asked for after the change: its answer
        // carries none.
        const Section& asked = Guest(change.section + "-commands");
        ASSERT_EQ(asked.status, 0) << asked.err;
        const json commands = asked.Json();
        EXPECT_EQ(commands["entry"], last["index"]);
        std::istringstream words(commands["diff_command"].get<std::string>());
        for (std::string w; words >> w;) {
            if (w == "--bus" || w == "--module") {  // the guest's; the host uses its own
                words >> w;
                continue;
            }
            args.push_back(w);
        }
        ASSERT_GE(args.size(), 2u);
        EXPECT_EQ(args[1], "diff");
        args.erase(args.begin());
        const json sim = Host(args);
        EXPECT_EQ(Essentials(last["accesses"]), Essentials(sim["accesses"]));
    }
}

// Every tool on the bus takes the device lock and removes its file when it
// lets go, the tuner stopped between changes too: nothing is left.
TEST_F(RealKernel, NoToolLeavesALockFileBehind) {
    const Section& locks = Guest("locks-left");
    EXPECT_EQ(locks.status, 0) << locks.err;
    EXPECT_EQ(locks.out, "");
}

// The waveform of a run on the real bus, from the transfers the kernel
// carried, is what the module sends on the simulated chip: check-trace
// decodes it with sigrok-cli and compares it access by access.
TEST_F(RealKernel, TheRealBusWaveformMatchesTheModule) {
    const Section& run = Guest("program");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Json()["waveform"]["bus_speed"], 1000000);
    const Section& waveform = Guest("waveform");
    ASSERT_EQ(waveform.status, 0) << waveform.err;
    const tool_test::TempDir dir;
    const std::string file = dir.File("real-bus.vcd");
    tool_test::WriteFile(file, waveform.out);
    const tool_test::Result r = RunTool({"check-trace", file, "--chip-revision", "0"});
    if (r.err.find("sigrok-cli is not installed") != std::string::npos) {
        GTEST_SKIP() << "sigrok-cli is not installed";
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("matches: "));
}

}  // namespace
