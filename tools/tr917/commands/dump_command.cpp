// SPDX-License-Identifier: MIT
// tr917 dump: the registers of a real TR917 read back through /dev/i2c-N, in
// the i2cdump layout, beside what the module writes for the same options on
// a simulated chip at the same address and revision.
#include <fmt/format.h>

#include <iterator>
#include <memory>

#include "bus/registers.h"
#include "commands.h"
#include "report.h"
#include "sim/register_text.h"

namespace tool {
namespace {

// The registers read: the module's 0x00..0x8D, in whole rows.
constexpr size_t kDumpCount = 0x90;

constexpr const char* kDumpDescription =
    "Reads registers 0x00..0x8F of the TR917 on a real bus (straight from the kernel, without "
    "the module, so nothing is written), and shows them in the layout of i2cdump beside what "
    "libtr917.so writes when it starts with the same options on a simulated TR917 at the same "
    "address that holds what was read (so the revision and every value the module reads or "
    "restores are the chip's): after tr917 program --bus with these options, every register "
    "the module writes should hold the module's value. The address is the first of 0x94 and 0xD4 "
    "whose control word 0x0C can be read, unless --address names one.";

constexpr const char* kDumpFooter = R"(
Examples:
  tr917 dump --bus 0
  tr917 dump --bus 0 --standard ntsc-m --brightness 70
  tr917 dump --bus /dev/i2c-1 --hive machine.reg --json)";

// The address is kept as typed, so that RunDump can check it and quote it in its own message.
struct DumpOptions {
    RunOptions run;
    std::optional<std::string> addressText;
};

// 0x94 or 0xD4 (any case, or decimal); nullopt for anything else.
std::optional<int> ReadCandidate(const std::string& text) {
    // Compares spellings instead of converting a number: 0xD4 is accepted as "0xD4", "0xd4" or
    // "212". The 7-bit form "0x6a" matches none of them and is refused.
    for (uint8_t a : kCandidates) {
        if (text == fmt::format("0x{:02X}", a) || text == fmt::format("0x{:02x}", a) ||
            text == std::to_string(a)) {
            return a;
        }
    }
    return std::nullopt;
}

// Sixteen values to a row, each row headed by the number of its first register. `shown` has to be
// at least as long as `values`, as both are read at the same index; a hidden value prints as "--",
// which has the width of two digits and keeps the columns aligned.
std::string Grid(const std::vector<uint8_t>& values, const std::vector<bool>& shown) {
    std::string out = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
    for (size_t row = 0; row < values.size(); row += 16) {
        out += fmt::format("{:02x}:", row);
        for (size_t i = row; i < row + 16 && i < values.size(); ++i) {
            out += shown[i] ? fmt::format(" {:02x}", values[i]) : std::string(" --");
        }
        out += '\n';
    }
    return out;
}

// Joins the bytes of a register with the lowest-numbered one as the least significant: 0x34
// followed by 0x12 gives 0x1234. Bytes past the end of the dump are left out and count as zero.
// Width must not exceed 4, because shifting a 32-bit value by 32 is undefined.
uint32_t Value(const std::vector<uint8_t>& bytes, const tr917::regs::Register& r) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < r.Width && r.Number + i < bytes.size(); ++i) {
        value |= static_cast<uint32_t>(bytes[r.Number + i]) << (8 * i);
    }
    return value;
}

// One line for each register of the map that the module wrote: its name,
// the chip's value and fields, and the module's.
std::string ByName(const std::vector<uint8_t>& chip, const std::vector<uint8_t>& module,
                   const std::vector<bool>& written) {
    std::string out;
    for (const tr917::regs::Register& r : tr917::regs::kRegisterMap) {
        // The first byte decides for the whole register: a wider one is listed if its
        // lowest-numbered byte was written. The range test comes first because the map may name
        // registers beyond the dump.
        if (r.Number >= written.size() || !written[r.Number]) continue;
        const uint32_t c = Value(chip, r);
        const uint32_t m = Value(module, r);
        // The nested braces take the digit count from the argument after the value, two digits a
        // byte, so a two-byte register prints as four digits.
        out += fmt::format("  0x{:02X} {:<15} chip 0x{:0{}X} {:<32} module 0x{:0{}X} {}\n", r.Number,
                           r.Name, c, 2 * r.Width, sim::DescribeFields(r.Number, c, r.Width), m,
                           2 * r.Width, sim::DescribeFields(r.Number, m, r.Width));
    }
    return out;
}

// Reads the real chip first, then starts the module on a simulated chip filled with those bytes,
// and compares the two. The real bus is only read; whatever the module writes goes to the
// simulation.
int RunDump(const DumpOptions& o) {
    if (!o.run.bus.bus) {
        throw UsageError(
            "dump reads a real chip: give --bus /dev/i2c-N or N (on the simulated chip, tr917 "
            "program shows the registers)");
    }
    std::optional<int> address8;
    // Checked before the bus is opened, so a mistyped address ends the command without touching
    // the device.
    if (o.addressText) {
        address8 = ReadCandidate(*o.addressText);
        if (!address8) {
            throw UsageError(fmt::format(
                "--address: '{}' is not one of the module's addresses; give 0x94 or 0xD4",
                *o.addressText));
        }
    }
    std::unique_ptr<RealBus> real = OpenRealBus(o.run.bus, "tr917 dump", false);
    std::vector<uint8_t> chip;
    std::optional<uint8_t> address;
    // Shared by the read attempts below, so when both addresses fail the message carries the error
    // of the last one.
    int error = 0;
    std::vector<uint8_t> candidates(std::begin(kCandidates), std::end(kCandidates));
    if (address8) candidates = {static_cast<uint8_t>(*address8)};
    // Covers every address that may be tried, and is taken before the first read.
    std::unique_ptr<DeviceLock> lock = LockDevice(*real, candidates, "tr917 dump");
    for (uint8_t a : candidates) {
        std::vector<uint8_t> control;
        // The kernel interface takes the 7-bit address, so 0x94 is passed as 0x4a. Two bytes are
        // read because the control word spans 0x0C and 0x0D; the first address where this succeeds
        // is used.
        if (ReadRegisters(*real, a >> 1, 0x0C, 2, &control, &error)) {
            address = a;
            break;
        }
    }
    if (!address) {
        throw RunError(fmt::format("no device answered at {} on {}: the kernel answered {}",
                                   address8 ? fmt::format("0x{:02X}", *address8)
                                             : std::string("0x94 or 0xD4"),
                                   real->Text(), i2cdev::ErrorText(error)));
    }
    if (!ReadRegisters(*real, *address >> 1, 0x00, kDumpCount, &chip, &error)) {
        throw RunError(fmt::format("reading the registers of 0x{:02X} on {} failed: {}", *address,
                                   real->Text(), i2cdev::ErrorText(error)));
    }
    // The real chip is no longer needed: the rest works on the bytes in `chip` and on the
    // simulation, so others can have the device while the module runs.
    lock.reset();
    // The low byte is in 0x32 and the high byte in 0x33: 0x10 and 0x02 would give 0x0210.
    const uint16_t revision = static_cast<uint16_t>(chip[0x32] | (chip[0x33] << 8));

    // The module on a simulated chip like this one.
    RunOptions sim = o.run;
    // Essential: the copied options still name the real bus, and clearing them is what keeps this
    // run on the simulated chip.
    sim.bus = {};
    sim.chip.address = *address;
    sim.chip.revision = revision;
    // Starting from the bytes just read makes values that the module reads and writes back match
    // the real chip, so they do not show up as differences.
    sim.chip.registers = chip;
    const uint32_t state = sim.device.outputState.value_or(TvOn);
    // A failure here does not stop the command. The comparison is printed with whatever the module
    // wrote, and the failure is reported at the end.
    Run run = StartRun(sim, state, "tr917 dump");
    // Refers into the session that `run` owns, so `run` has to stay alive while `model` is used.
    // The local variable `sim` does not get in the way of sim::Chip, since a name before :: is
    // looked up only among namespaces and types.
    const sim::Chip& model = run.session->chip();
    std::vector<uint8_t> module(kDumpCount);
    std::vector<bool> written(kDumpCount);
    struct Difference {
        size_t reg;
        uint8_t chip;
        uint8_t module;
    };
    std::vector<Difference> differences;
    for (size_t r = 0; r < kDumpCount; ++r) {
        module[r] = model.Register(static_cast<uint8_t>(r));
        written[r] = model.Written(static_cast<uint8_t>(r));
        // Only registers the module wrote can differ; the others have no module value to hold the
        // chip to.
        if (written[r] && module[r] != chip[r]) differences.push_back({r, chip[r], module[r]});
    }

    if (o.run.json) {
        nlohmann::ordered_json doc = Envelope("dump");
        doc["bus"] = real->device;
        // Tells which of the two kernel interfaces the registers were read through.
        doc["path"] = real->path == i2cdev::Path::kPlainI2c ? "i2c" : "smbus-i2c-block";
        doc["address"] = *address;
        doc["revision"] = revision;
        doc["chip"] = chip;
        doc["module"] = {{"path", run.session->modulePath()},
                         {"result", !run.failed},
                         {"options", OptionsJson(sim.device)},
                         {"registers", RegistersJson(model)}};
        doc["differences"] = nlohmann::ordered_json::array();
        for (const Difference& d : differences) {
            doc["differences"].push_back({{"reg", d.reg}, {"chip", d.chip}, {"module", d.module}});
        }
        PrintJson(doc);
    } else {
        std::string out;
        auto it = std::back_inserter(out);
        fmt::format_to(it, "tr917 dump: {}, TR917 at 0x{:02X} (7-bit 0x{:02x}), revision 0x{:04X}\n",
                       real->Text(), *address, *address >> 1, revision);
        fmt::format_to(it, "  beside: {} on a simulated TR917 at 0x{:02X} holding what was read; {}\n",
                       DisplayPath(run.session->modulePath()), *address, HiveText(*run.hive));
        out += "\nOn the chip (registers 0x00..0x8f as read)\n";
        // The mask is all true because every byte here was read from the chip; the module's grid
        // below uses `written` instead.
        out += Grid(chip, std::vector<bool>(kDumpCount, true));
        out += "\nWhat the module writes (-- not written by the module)\n";
        out += Grid(module, written);
        out += "\nThe registers the module writes, by name\n";
        out += ByName(chip, module, written);
        if (differences.empty()) {
            out += "\nEvery register the module writes holds the module's value\n";
        } else {
            out += "\nRegisters that do not hold what the module writes\n";
            for (const Difference& d : differences) {
                fmt::format_to(it, "  0x{:02X}  chip 0x{:02X}  module 0x{:02X}\n", d.reg, d.chip,
                               d.module);
            }
        }
        AppendList(out, "Notes", run.notes);
        Print(out);
    }
    // Only a failed module run gives kExitFailed. Differences between chip and module are a
    // result, not an error, and leave the exit status at kExitOk.
    if (run.failed) {
        ReportError("tr917 dump", "the module's own run on the simulated chip: " + run.FailureText());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

Runner AddDumpCommand(CLI::App& app) {
    // Shared with the returned closure, which keeps the fields alive that the parser fills in
    // later.
    auto o = std::make_shared<DumpOptions>();
    CLI::App* sub = app.add_subcommand(
        "dump", "read back a real TR917's registers beside what the module writes");
    sub->footer(Wrap(kDumpDescription) + kDumpFooter);
    // The chip options are not offered here, because RunDump sets the simulated chip's address,
    // revision and registers from what it read.
    DeviceOptionScope scope;
    scope.standardHelp = "TV standard of the module's run, as tr917 program takes it";
    scope.outputStateHelp = "the output state of the module's run: on (default), blank, off, disabled";
    scope.desktopHelp = "desktop size of the module's run; default 800x600";
    AddDeviceOptions(*sub, o->run.device, scope);
    AddPropertySetOption(*sub, o->run.propertySet);
    AddModuleOptions(*sub, o->run);
    AddBusOptions(*sub, o->run.bus);
    sub->add_option("--address", o->addressText,
                    "the encoder's address (write form): 0x94 or 0xD4; default the first that "
                    "answers")
        ->type_name("ADDR")
        ->group("Real bus");
    sub->add_flag("--json", o->run.json, "print one JSON document instead of text")->group("Output");
    return [o] { return RunDump(*o); };
}

}  // namespace tool
