// SPDX-License-Identifier: MIT
// tr917 check-trace: compare a logic-analyser capture of the bus with what the
// module sends for the same options.
#include <fmt/format.h>

#include <iterator>
#include <memory>

#include "capture.h"
#include "interface/device.h"
#include "commands.h"
#include "report.h"
#include "sim/register_text.h"

namespace tool {
namespace {

// Checks a recorded I2C capture against a fresh simulated run of the module. The command's options
// fill one CheckOptions, which RunCheckTrace works from: it splits the capture into accesses, sets
// aside those to other addresses, then records the wire of a run under the same device options.
// BestFit lines the two lists up, and if captured accesses are left over, Differ describes the
// first that disagrees, down to its register fields. The verdict goes out as text or JSON, and the
// exit status tells a mismatch from a capture that agrees but is incomplete.
constexpr const char* kCheckTraceDescription =
    "Reads CAPTURE, a logic-analyser capture of the encoder's bus: a VCD or a sigrok session "
    "file (decoded with sigrok-cli's I2C decoder, SCL and SDA on the channels --scl and --sda "
    "name), or the text that 'sigrok-cli ... -P i2c:scl=SCL:sda=SDA -A i2c=addr-data' printed. "
    "It splits the capture into accesses from its first START on, skips the traffic to "
    "addresses other than the module's two (0x94, 0xD4) and names it, then runs the module on "
    "the simulated TR917 with the device options given (as tr917 program does) and compares "
    "access by access. A capture that began or ended in the middle of the traffic is compared "
    "where it fits best. Prints 'matches: N accesses, M bytes' when the capture holds the whole "
    "run; one that holds only part of it (accesses 1..164 of the run's 318) matches only with "
    "--partial, and exits with status 3 without. Prints the first difference as a register "
    "access, with the register and each field that differs by name and both values, and exits "
    "with status 1.";

// The raw string opens with a line break, which sets the examples apart from the description they
// are appended to.
constexpr const char* kCheckTraceFooter = R"(
Examples:
  tr917 program --vcd run.vcd && tr917 check-trace run.vcd
  tr917 check-trace bench.sr --scl D0 --sda D1 --standard ntsc-m
  sigrok-cli -i bench.sr -P i2c:scl=D0:sda=D1 -A i2c=addr-data > bench.txt
  tr917 check-trace bench.txt --standard ntsc-m)";

// Filled by the command-line parser through references to its fields; RunCheckTrace then changes
// run itself, to have the wire recorded.
struct CheckOptions {
    RunOptions run;
    std::string capture;
    CaptureChannels channels;
    bool partial = false;  // a capture of part of the run may match
    bool quiet = false;    // the foreign accesses counted, not listed
};

// The capture agrees with the run as far as it goes but holds only part of
// it, and --partial was not given.
constexpr int kExitPartial = 3;

constexpr uint8_t kModuleAddresses[] = {tr917::kAddressPal, tr917::kAddressNtsc};

// The low bit of an I2C address byte gives the direction, so it is masked off before the
// comparison: a read sent as 0x95 gives 0x95 & 0xFE = 0x94 and counts as the module's. An access
// that carries no address counts as foreign.
bool ModuleAddress(const wire::Access& a) {
    const std::optional<uint8_t> address = a.address();
    if (!address) return false;
    for (uint8_t m : kModuleAddresses) {
        if ((*address & 0xFE) == m) return true;
    }
    return false;
}

struct Foreign {
    // Accesses to the module are counted too, so the number finds the place in the capture: in
    // module, foreign, module the foreign one is 2.
    size_t index;  // 1-based, among the capture's accesses
    wire::Access access;
};

// Where the capture fits in the run: the first offset with the longest run
// of equal accesses.
struct Fit {
    // Offset is 0-based in the run, and the fit starts at the capture's first module access:
    // captured[0..matched) equals expected[offset..offset+matched).
    size_t offset = 0;
    size_t matched = 0;
};

// Tries each offset of the run in turn and counts how many accesses agree from there, starting
// from the first captured one. For a run A B A B C and a capture A B C, offset 0 gives 2, offset 1
// gives 0 and offset 2 gives 3, so the result is {2, 3}. If nothing agrees it stays {0, 0}, and
// the difference is then reported against the run's first access.
Fit BestFit(const std::vector<wire::Access>& expected, const std::vector<wire::Access>& captured) {
    Fit best;
    for (size_t k = 0; k < expected.size(); ++k) {
        size_t m = 0;
        while (m < captured.size() && k + m < expected.size() && captured[m] == expected[k + m]) {
            ++m;
        }
        // Strictly greater, so that of several equally long fits the earliest offset is kept.
        if (m > best.matched) best = Fit{k, m};
        // The whole capture fits here; no later offset can do better.
        if (m == captured.size()) break;
    }
    return best;
}

// Stops at the end of the list, so a count reaching past it adds only what is there.
size_t Bytes(const std::vector<wire::Access>& accesses, size_t from, size_t count) {
    size_t n = 0;
    for (size_t i = from; i < from + count && i < accesses.size(); ++i) n += accesses[i].bytes();
    return n;
}

// For each access of the run, the index of its call.
std::vector<size_t> CallOfAccess(const WireRecorder& wire) {
    std::vector<size_t> calls;
    const std::vector<size_t>& starts = wire.callStarts();
    size_t call = 0;
    // After the inner loop, call is the number of calls that began at or before event i, which
    // makes it a 1-based call index, with 0 for traffic before the first call. With calls starting
    // at events 0 and 10, a START at event 4 belongs to call 1 and one at event 10 to call 2. A
    // call that put nothing on the wire shares its start with the next one and is stepped over.
    for (size_t i = 0; i < wire.events().size(); ++i) {
        while (call < starts.size() && starts[call] <= i) ++call;
        // One entry per START event, so that the result can be indexed by access number; this
        // relies on SplitAccesses opening one access at each START.
        if (wire.events()[i].kind == wire::BusEvent::Kind::kStart) calls.push_back(call);
    }
    return calls;
}

// The first disagreement, in the form both outputs use. Differ fills the numbers and the two
// descriptions; NameFields adds words, reg and fields, which stay empty when the accesses can't be
// compared as register accesses.
struct TraceDifference {
    size_t access = 0;  // 1-based, in the run
    size_t call = 0;    // 0 when past the end of the run
    std::string expected;
    std::string captured;
    // In the register map's words, when both are whole register accesses of
    // one kind: the register, and the fields that differ with both values.
    std::string words;
    std::optional<uint8_t> reg;  // the expected access's register
    std::vector<sim::FieldChange> fields;
    std::string Line() const {
        return fmt::format("access {}: expected {}, captured {}", access, expected, captured);
    }
};

// "white-level (0x5E)", "0x30 (not in the register map)".
std::string RegisterText(uint8_t reg) {
    // A null name means the register map has no such register; the number alone is then shown.
    const char* name = sim::RegisterName(reg);
    return name != nullptr ? fmt::format("{} (0x{:02X})", name, reg)
                           : fmt::format("0x{:02X} (not in the register map)", reg);
}

// The register and its fields, as the decoder and the trace name them:
// "white-level (0x5E): white-level expected 821, captured 825".
void NameFields(const wire::Access& expected, const wire::Access& captured, TraceDifference* d) {
    const std::optional<wire::RegisterAccess> e = wire::RegisterAccessOf(expected);
    const std::optional<wire::RegisterAccess> c = wire::RegisterAccessOf(captured);
    // A read set against a write, or an access that is no whole register access, has no fields to
    // compare, so the caller's plain descriptions have to do.
    if (!e || !c || e->read != c->read) return;
    // Set before the registers are compared, so that the JSON names the expected register even
    // when the capture addressed another one.
    d->reg = e->reg;
    // Fields of two different registers have nothing in common, so only the registers are named.
    if (e->reg != c->reg) {
        d->words = fmt::format("expected register {}, captured {}", RegisterText(e->reg),
                               RegisterText(c->reg));
        return;
    }
    // Both values are split by the expected register's fields and width.
    d->fields = sim::FieldChanges(e->reg, e->value, c->value, e->width);
    if (e->width != c->width) {
        d->words = fmt::format("{} takes {} bytes, the capture has {}", RegisterText(e->reg),
                               e->width, c->width);
    }
    std::string parts;
    for (const sim::FieldChange& f : d->fields) {
        parts += fmt::format("{}{} expected {}, captured {}", parts.empty() ? "" : "; ", f.field,
                             f.expected, f.captured);
    }
    if (!parts.empty()) d->words = RegisterText(e->reg) + ": " + parts;
}

// Needs fit.matched < captured.size(), since it reads the first captured access beyond the fit;
// RunCheckTrace calls it only when the fit leaves some over.
TraceDifference Differ(const std::vector<wire::Access>& expected,
                  const std::vector<wire::Access>& captured, const Fit& fit,
                  const std::vector<size_t>& calls) {
    TraceDifference d;
    const size_t e = fit.offset + fit.matched;
    d.access = e + 1;
    const wire::Access& c = captured[fit.matched];
    // The run is used up but the capture goes on. With 318 accesses in the run, all matched, and
    // 319 captured, this reports access 319 and leaves call at 0, as no call of the run made it.
    if (e >= expected.size()) {
        d.expected = fmt::format("nothing (the run ends after access {})", expected.size());
        d.captured = wire::Describe(c, true);
        return d;
    }
    d.call = e < calls.size() ? calls[e] : 0;
    // The address is spelled out only when it is part of the difference.
    const bool withAddress = expected[e].address() != c.address();
    d.expected = wire::Describe(expected[e], withAddress);
    d.captured = wire::Describe(c, withAddress);
    // Two accesses can compare unequal and still be described alike; the longer spelling then
    // stands in, so that the message does not show the same text twice.
    if (d.expected == d.captured) {
        d.expected = wire::Spell(expected[e]);
        d.captured = wire::Spell(c);
    }
    NameFields(expected[e], c, &d);
    return d;
}

// Returns an exit status for a finished comparison, and throws when there is nothing to compare:
// UsageError when ReadCapture blames the arguments, RunError otherwise.
int RunCheckTrace(CheckOptions& o) {
    bool usage = false;
    std::string error;
    const std::optional<Capture> capture = ReadCapture(o.capture, o.channels, &error, &usage);
    if (!capture) {
        if (usage) throw UsageError(error);
        throw RunError(error);
    }
    size_t before = 0;
    std::vector<wire::Access> all = wire::SplitAccesses(capture->events, &before);
    bool cutOff = false;
    // Only the last access can lack its end because the capture stopped. It is dropped, since
    // comparing a truncated access would report a difference the bus never had.
    if (!all.empty() && !all.back().stopped) {
        cutOff = true;  // the capture ended inside it
        all.pop_back();
    }
    std::vector<wire::Access> captured;
    std::vector<Foreign> foreign;
    for (size_t i = 0; i < all.size(); ++i) {
        if (ModuleAddress(all[i])) {
            captured.push_back(all[i]);
        } else {
            foreign.push_back({i + 1, all[i]});
        }
    }

    // An empty list must not reach BestFit: it would return matched 0, equal to captured.size(),
    // and count as agreement, which --partial would turn into success.
    if (captured.empty()) {
        throw RunError(fmt::format(
            "{} holds no complete access to 0x94 or 0xD4, the module's addresses ({} foreign)",
            o.capture, foreign.size()));
    }

    // Has to be set before StartRun, as the expected accesses come from the recorded wire.
    o.run.recordWire = true;
    const uint32_t state = o.run.device.outputState.value_or(TvOn);
    Run run = StartRun(o.run, state);
    const Session& s = *run.session;
    const std::vector<wire::Access> expected = wire::SplitAccesses(s.wire()->events());
    const std::vector<size_t> calls = CallOfAccess(*s.wire());
    const wire::Totals expectedTotals = wire::Count(s.wire()->events());

    const Fit fit = BestFit(expected, captured);
    // Agreement means that every captured access was matched; whether the run has more is decided
    // separately, by whole below.
    const bool matches = fit.matched == captured.size();
    std::optional<TraceDifference> difference;
    if (!matches) difference = Differ(expected, captured, fit, calls);
    const size_t matchedBytes = Bytes(captured, 0, fit.matched);
    size_t capturedBytes = Bytes(captured, 0, captured.size());

    std::vector<std::string> notes = run.notes;
    // A run that fails does not end the command: its accesses up to that point are still compared,
    // and the failure is only noted.
    if (run.failed) {
        notes.push_back(fmt::format("the run stops at call {}, which returned FALSE: {}",
                                    s.calls().back().index, run.FailureText()));
    }
    if (before > 0) {
        notes.push_back(fmt::format(
            "the capture begins inside an access: {} events before its first START are skipped",
            before));
    }
    if (cutOff) notes.push_back("the capture ends inside an access, which is left out");
    // A capture that agrees as far as it goes but lacks accesses of the run
    // (it began late or ended early) is a match only when asked for.
    const bool whole = fit.offset == 0 && fit.matched == expected.size();
    // For a run of 318 accesses and a capture of its first 164, matches is true and whole is
    // false, so result depends on --partial, and 318 - 164 = 154 accesses are reported as absent.
    const bool result = matches && (whole || o.partial);
    std::string coverage;
    if (matches && !whole) {
        // Turns the 0-based offset into a 1-based inclusive range: offset 10 with 20 matched gives
        // accesses 11..30.
        coverage = fmt::format("accesses {}..{} of the run's {}", fit.offset + 1,
                               fit.offset + fit.matched, expected.size());
    }
    const std::string partialLine =
        matches && !whole
            ? fmt::format("part of the run only: {}; {} of its accesses are not in the capture "
                          "(--partial takes that as a match)",
                          coverage, expected.size() - fit.matched)
            : "";

    if (o.run.json) {
        using json = nlohmann::ordered_json;
        json doc = Envelope("check-trace");
        doc["capture"] = {{"file", o.capture},
                          {"format", FormatName(capture->format)},
                          {"scl", o.channels.scl},
                          {"sda", o.channels.sda}};
        doc["module"] = s.modulePath();
        doc["chip"] = ChipJson(o.run.chip);
        doc["options"] = OptionsJson(o.run.device);
        json callList = json::array();
        for (const CallRecord& call : s.calls()) callList.push_back(CallJson(call, false, false));
        doc["calls"] = callList;
        doc["run_result"] = !run.failed;
        doc["expected"] = {{"accesses", expected.size()}, {"bytes", expectedTotals.bytes}};
        json foreignList = json::array();
        // With --quiet the loop runs over an empty list. The conditional yields a temporary
        // vector, which the range-for keeps alive until the loop ends.
        for (const Foreign& f : o.quiet ? std::vector<Foreign>{} : foreign) {
            foreignList.push_back({{"capture_access", f.index},
                                   {"address", f.access.address() ? json(*f.access.address())
                                                                  : json(nullptr)},
                                   {"access", wire::Describe(f.access, true)}});
        }
        doc["captured"] = {{"accesses", captured.size()},
                           {"bytes", capturedBytes},
                           {"skipped_events", before},
                           {"cut_off", cutOff},
                           {"foreign_count", foreign.size()}};
        if (!o.quiet) doc["captured"]["foreign"] = foreignList;
        doc["result"] = result;
        // whole alone is also true when the capture holds the full run and then more, which is a
        // mismatch; hence the test of matches.
        doc["whole"] = matches && whole;
        doc["matched"] = {
            {"first", fit.offset + 1}, {"accesses", fit.matched}, {"bytes", matchedBytes}};
        json fields = json::array();
        if (difference) {
            for (const sim::FieldChange& f : difference->fields) {
                fields.push_back(
                    {{"field", f.field}, {"expected", f.expected}, {"captured", f.captured}});
            }
        }
        // Null both when no register could be compared and when the register is not in the map;
        // either way the JSON has null.
        const char* regName =
            difference && difference->reg ? sim::RegisterName(*difference->reg) : nullptr;
        doc["difference"] = difference ? json{{"access", difference->access},
                                              {"call", difference->call == 0
                                                           ? json(nullptr)
                                                           : json(difference->call)},
                                              {"expected", difference->expected},
                                              {"captured", difference->captured},
                                              {"register", regName ? json(regName) : json(nullptr)},
                                              {"fields", fields}}
                                       : json(nullptr);
        doc["notes"] = notes;
        PrintJson(doc);
    } else {
        std::string out;
        // The iterator appends to out itself, so format_to calls and out += can be mixed and the
        // text keeps its order.
        auto it = std::back_inserter(out);
        fmt::format_to(it, "tr917 check-trace: {}, {}\n", DisplayPath(o.capture),
                       capture->format == Capture::Format::kText
                           ? std::string("the text of sigrok-cli's I2C decoder")
                           : fmt::format("{} decoded by sigrok-cli (SCL on {}, SDA on {})",
                                         capture->format == Capture::Format::kVcd
                                             ? "a VCD"
                                             : "a sigrok session",
                                         o.channels.scl, o.channels.sda));
        fmt::format_to(it, "  the module {} on a {}; {}\n", DisplayPath(s.modulePath()),
                       ChipText(o.run.chip), HiveText(*run.hive));
        fmt::format_to(it, "  the run: {} call{}, {} accesses, {} bytes on the wire\n",
                       s.calls().size(), s.calls().size() == 1 ? "" : "s", expected.size(),
                       expectedTotals.bytes);
        fmt::format_to(it, "  the capture: {} accesses to the module, {} bytes; {} foreign\n",
                       captured.size(), capturedBytes, foreign.size());
        if (!foreign.empty() && !o.quiet) {
            out += "\nForeign traffic (skipped)\n";
            for (const Foreign& f : foreign) {
                fmt::format_to(it, "  capture access {}: {}\n", f.index,
                               wire::Describe(f.access, true));
            }
        }
        AppendList(out, "Notes", notes);
        out += '\n';
        if (result) {
            fmt::format_to(it, "matches: {} accesses, {} bytes{}\n", fit.matched, matchedBytes,
                           coverage.empty() ? "" : " (" + coverage + ")");
        } else if (matches) {
            out += partialLine + "\n";
        } else {
            // Here matches is false, the one case in which difference holds a value.
            out += difference->Line() + "\n";
            if (!difference->words.empty()) out += "  " + difference->words + "\n";
            // Call numbers start at 1 and 0 stands for none, so the test guards the subtraction in
            // the index below.
            if (difference->call != 0) {
                const CallRecord& call = s.calls()[difference->call - 1];
                fmt::format_to(it, "  in call {}, {}\n", call.index,
                               call.entry == "Initialize"
                                   ? call.description
                                   : fmt::format("{} {}", call.entry, call.description));
            }
            if (fit.matched == 0) {
                out += "  it is the capture's first access to the module\n";
            } else {
                fmt::format_to(it, "  the {} access{} before it match{}\n", fit.matched,
                               fit.matched == 1 ? "" : "es", fit.matched == 1 ? "es" : "");
            }
        }
        Print(out);
    }
    // Comes after the output, so the full report is printed whatever the status. A mismatch is
    // tested first, since result is false in that case too and would otherwise be returned as
    // kExitPartial.
    if (!matches) {
        ReportError("tr917 check-trace", difference->Line());
        return kExitFailed;
    }
    if (!result) {
        ReportError("tr917 check-trace", partialLine);
        return kExitPartial;
    }
    return kExitOk;
}

// Supplies only help texts, worded for a command that starts the module and compares, for the
// device options shared with other commands.
DeviceOptionScope CheckTraceStartScope() {
    DeviceOptionScope scope;
    scope.standardHelp =
        "TV standard, as for tr917 program: ntsc-m, ntsc-j, pal-b, pal-d, pal-g, pal-h, pal-i, "
        "pal-m, pal-n, or none";
    scope.outputStateHelp = "the output state Initialize starts in: on (default), blank, off, "
                            "disabled";
    scope.desktopHelp = "desktop size before Initialize; default 800x600";
    return scope;
}

}  // namespace

// CLI11 keeps references to the option fields and writes them when the command line is parsed,
// after this function has returned. The struct is therefore shared, and the returned Runner holds
// a pointer that keeps it alive until the command has run.
Runner AddCheckTraceCommand(CLI::App& app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* sub = app.add_subcommand(
        "check-trace",
        "compare a logic-analyser capture of the bus with what the module sends");
    // Only the description goes through Wrap; the examples keep their own line breaks.
    sub->footer(Wrap(kCheckTraceDescription) + kCheckTraceFooter);
    sub->add_option("CAPTURE", options->capture,
                    "the capture: a VCD, a sigrok session file (.sr), or sigrok-cli's I2C "
                    "decoder text")
        ->required();
    sub->add_option("--scl", options->channels.scl,
                    "the capture's channel that carries SCL; default SCL")
        ->type_name("NAME")
        ->group("Capture");
    sub->add_option("--sda", options->channels.sda,
                    "the capture's channel that carries SDA; default SDA")
        ->type_name("NAME")
        ->group("Capture");
    AddDeviceOptions(*sub, options->run.device, CheckTraceStartScope());
    AddPropertySetOption(*sub, options->run.propertySet);
    AddChipOptions(*sub, options->run.chip);
    AddFaultOption(*sub, options->run);
    AddModuleOptions(*sub, options->run);
    sub->add_flag("--partial", options->partial,
                  "take a capture that holds only part of the run (it began late or ended "
                  "early) as a match; without it such a capture exits with status 3")
        ->group("Capture");
    sub->add_flag("--json", options->run.json, "print one JSON document instead of text")
        ->group("Output");
    sub->add_flag("-q,--quiet", options->quiet,
                  "leave the foreign accesses out of the output; their count stays")
        ->group("Output");
    return [options] { return RunCheckTrace(*options); };
}

}  // namespace tool
