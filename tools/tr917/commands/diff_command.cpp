// SPDX-License-Identifier: MIT
// tr917 diff: start a device, then send a change as a host does and show what
// the change did on the bus, to the timing and to the record.
#include <fmt/format.h>

#include <array>
#include <iterator>
#include <memory>

#include "commands.h"
#include "report.h"

namespace tool {
namespace {

constexpr const char* kDiffDescription =
    "Starts a device with the options before '--' (as tr917 program does, --then changes "
    "included), then sends the "
    "options after '--' as the requests a host sends for that change: a desktop size as the "
    "record's new size with a VIDEOPARAMETERS set of VP_FLAGS_TV_MODE, the encoder settings as "
    "a property-set request, the TV output settings as one VIDEOPARAMETERS set, an output state "
    "as SetOutputState. Shows every register access of the change in order with the value it "
    "replaced, the registers whose content changed, the timing fields that differ and the record "
    "fields that differ. 'tr917 diff -- --help' lists the options of the change.";

constexpr const char* kDiffFooter = R"(
Examples:
  tr917 diff -- --brightness 70
  tr917 diff --standard ntsc-m -- --standard pal-b
  tr917 diff --desktop 640x480 --json -- --position 0,0
  tr917 diff -- --output-state blank
  tr917 diff --vcd change.vcd --bus-speed 1m -- --brightness 70)";

// Options that set up the run and do not belong to a change.
constexpr std::array<const char*, 13> kStartOnly = {
    "--chip-address", "--chip-revision", "--module",    "--hive",      "--json",
    "--trace",        "--bytes",         "--property-set", "--vcd",    "--bus-speed",
    "--fail-step",    "--then",          "--then-file"};

// The two sides of "--". The main parser fills `start` and ParseChange fills `change`, which has
// the narrower type because a change consists of device settings only.
struct DiffOptions {
    RunOptions start;
    DeviceOptions change;
    std::vector<std::string> startOnly;  // start-only options found after "--"
};

// Help texts for the options after "--". Both sides register their device options through
// AddDeviceOptions, and the scope words them for a change sent to a running device.
DeviceOptionScope ChangeScope() {
    DeviceOptionScope scope;
    scope.standardHelp =
        "TV standard, sent as a VIDEOPARAMETERS set: ntsc-m, ntsc-j, pal-b, pal-d, pal-g, pal-h, "
        "pal-i, pal-m, pal-n (the output goes to on), or none (the output goes to off)";
    scope.outputStateHelp = "SetOutputState, after the other requests: on, blank, off, disabled";
    scope.desktopHelp =
        "a new desktop size: the host puts it into the record, then sends a VIDEOPARAMETERS set "
        "with VP_FLAGS_TV_MODE";
    return scope;
}

// The counterpart of ChangeScope for the options before "--", where the same settings describe the
// state the device starts in.
DeviceOptionScope DiffStartScope() {
    DeviceOptionScope scope;
    scope.standardHelp =
        "TV standard to start with (as for tr917 program): ntsc-m, ntsc-j, pal-b, pal-d, pal-g, "
        "pal-h, pal-i, pal-m, pal-n, none";
    scope.outputStateHelp =
        "the output state Initialize starts in: on (default), blank, off, "
        "disabled";
    scope.desktopHelp = "desktop size before Initialize; default 800x600";
    return scope;
}

// Parses the arguments after "--". Returns false when they asked for help.
bool ParseChange(const std::vector<std::string>& args, DiffOptions& o) {
    // A parser of its own, apart from the application's, lets the same option names appear on both
    // sides of "--" with separate storage.
    CLI::App app("The change that tr917 diff sends to the started device.", "tr917 diff --");
    AddDeviceOptions(app, o.change, ChangeScope());
    for (const char* name : kStartOnly) {
        // Registered only so that the parser recognises them and the error below can name the
        // option and say where it belongs. Taking zero or one value covers flags such as --json as
        // well as options such as --module PATH, and the empty group keeps them out of the help.
        app.add_option_function<std::string>(
               name, [&o, name](const std::string&) { o.startOnly.push_back(name); })
            ->expected(0, 1)
            ->group("");
    }
    // CLI11's parse of a vector takes arguments from its back, so they have to be in reverse:
    // --brightness 70 is passed as {"70", "--brightness"}.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a help request as a ParseError with exit code 0; app.exit then prints the
        // help. Other codes are real mistakes and become a UsageError.
        if (e.get_exit_code() == 0) {
            app.exit(e);
            return false;
        }
        throw UsageError(fmt::format("the change after --: {}", e.what()));
    }
    // Tested before the check for an empty change, so "-- --json" alone is told that --json is
    // misplaced rather than that no change was given. Only the first such option is named.
    if (!o.startOnly.empty()) {
        throw UsageError(
            fmt::format("{} does not apply to the change after --: it sets up the "
                        "run; give it before --",
                        o.startOnly.front()));
    }
    if (o.change.Empty()) {
        throw UsageError(
            "diff needs a change: give the settings to change after --, for "
            "example tr917 diff -- --brightness 70");
    }
    return true;
}

// One difference, used for timing fields, record fields and registers alike. int64_t holds a full
// uint32_t as well as negative values. `hex` is consulted only when record fields are printed; the
// register list is printed in hexadecimal and the timing list in decimal regardless.
struct FieldChange {
    std::string field;
    int64_t before;
    int64_t after;
    bool hex;
};

// Checks the change, starts the device, copies its state, sends the change, and compares the new
// state with the copies. The order is essential: the copies have to be taken after the --then
// changes and before Send, or the differences would include effects of the start. `o` is not const
// because ParseChange fills in its change half.
int RunDiff(DiffOptions& o, const std::vector<std::string>& changeArgs) {
    if (changeArgs.empty()) {
        throw UsageError(
            "diff needs a change: give the settings to change after --, for "
            "example tr917 diff -- --brightness 70");
    }
    // False means that help was printed, which is a success and ends the command before a device
    // is started.
    if (!ParseChange(changeArgs, o)) return kExitOk;
    // Puts the change in the place of the start's device options so that it passes through the
    // same check as a start. The output state is left out because in a change it is a request and
    // not a starting state. Doing this before StartRun means that a rejected change never reaches
    // a device.
    RunOptions changeCheck = o.start;
    changeCheck.device = o.change;
    changeCheck.device.outputState.reset();
    CheckStartOptions(changeCheck);

    const uint32_t state = o.start.device.outputState.value_or(TvOn);
    Run run = StartRun(o.start, state, "tr917 diff");
    Session& s = *run.session;
    // The change goes as the tuner sends it: also after a --then change that
    // returned FALSE, not after a start that did.
    const bool startFailed = run.startFailed;
    // Remembers a failed --then change on its own, because the next line clears it from
    // run.failed. With a good start and a failed --then change, stepFailed becomes true and
    // run.failed goes back to false, so that after Send it tells only about the change.
    const bool stepFailed = run.failed && !startFailed;
    run.failed = startFailed;
    // The border between start and change. With 3 start calls, positions 0 to 2 and indexes 1 to 3
    // belong to the start; the change begins at position 3, index 4.
    const size_t startCalls = s.calls().size();
    // A copy, not a reference, so it keeps the old values while the change rewrites the record.
    const DeviceRecord before = s.Record();
    // Stays empty when the start made no TimingReport; the output below treats that case
    // separately.
    const std::optional<Session::Timing> timingBefore = s.LastTiming();
    std::array<uint8_t, 256> registersBefore{};
    // The counter is wider than a register number on purpose: a uint8_t would wrap from 255 to 0
    // and the loop would not end.
    for (unsigned reg = 0; reg < 256; ++reg) {
        registersBefore[reg] = s.chip().Register(static_cast<uint8_t>(reg));
    }

    // Notes of the start come first; those of the change get a "change: " prefix to tell them
    // apart.
    std::vector<std::string> notes = run.notes;
    // After a failed start nothing is sent, so the access list stays empty and no new timing is
    // found.
    if (!startFailed) {
        for (std::string& note : InputNotes(o.change)) notes.push_back("change: " + note);
        // The property set comes from the start side because --property-set is not accepted after
        // "--".
        std::vector<Request> requests =
            BuildRequests(o.change, o.start.propertySet, kChangePlan);
        run.Send(requests);
    }
    const DeviceRecord after = s.Record();
    const std::optional<WaveformSummary> waveform = WriteWaveform(o.start, s);
    for (std::string& note : RunNotes(o.change, after)) notes.push_back("change: " + note);

    // What the change did.
    std::vector<std::pair<size_t, const TracedAccess*>> accesses;
    // Overwritten by each report found below, so when a change makes several TimingReports the
    // last one is compared.
    std::optional<Session::Timing> timingAfter;
    for (size_t i = startCalls; i < s.calls().size(); ++i) {
        const CallRecord& call = s.calls()[i];
        for (const TraceEvent& e : call.events) {
            if (e.kind == TraceEvent::Kind::kAccess) {
                // Stores pointers into the session's call records. No further request may be sent
                // while `accesses` is in use, since adding calls could move them.
                accesses.emplace_back(call.index, &e.access);
            } else {
                timingAfter = Session::Timing{e.report, call.index};
            }
        }
    }
    std::vector<FieldChange> timingDiffs;
    // Needs a report from both sides. If one is missing the list stays empty, so an empty list
    // alone does not mean that the timing stayed the same.
    if (timingAfter && timingBefore) {
        for (const TimingField& f : TimingFields()) {
            const uint32_t b = timingBefore->report.*f.member;
            const uint32_t a = timingAfter->report.*f.member;
            if (a != b) timingDiffs.push_back({std::string(f.name), b, a, false});
        }
    }
    std::vector<FieldChange> recordDiffs;
    for (const RecordField& f : RecordFields()) {
        if (f.get(before) != f.get(after)) {
            recordDiffs.push_back({std::string(f.name), f.get(before), f.get(after), f.hex});
        }
    }
    // Compares only the contents before and after. A register rewritten with its old value, or
    // changed and then put back, is missing here but still appears among the accesses.
    std::vector<FieldChange> registerDiffs;
    for (unsigned reg = 0; reg < 256; ++reg) {
        const uint8_t now = s.chip().Register(static_cast<uint8_t>(reg));
        if (now != registersBefore[reg]) {
            registerDiffs.push_back({RegisterName(reg), registersBefore[reg], now, true});
        }
    }

    if (o.start.json) {
        using json = nlohmann::ordered_json;
        json doc = Envelope("diff");
        doc["module"] = s.modulePath();
        doc["hive"] = {{"temporary", run.hive->temporary()},
                       {"path", run.hive->temporary() ? json(nullptr) : json(run.hive->path())}};
        doc["chip"] = WhereJson(o.start, run);
        json startCallsJson = json::array();
        json changeCallsJson = json::array();
        for (const CallRecord& call : s.calls()) {
            // Indexes count from 1, so with 3 start calls index 4 is the first that satisfies
            // this. Calls of the change always carry their accesses; those of the start do so only
            // with --trace or --bytes.
            const bool ofChange = call.index > startCalls;
            (ofChange ? changeCallsJson : startCallsJson)
                .push_back(
                    CallJson(call, ofChange || o.start.trace || o.start.bytes, o.start.bytes));
        }
        doc["start"] = {{"options", OptionsJson(o.start.device)}, {"calls", startCallsJson}};
        doc["change"] = {{"options", OptionsJson(o.change)}, {"calls", changeCallsJson}};
        // True only if the start, the --then changes and the change all succeeded; stepFailed has
        // to be included because its failure was cleared from run.failed.
        doc["result"] = !run.failed && !stepFailed;
        json list = json::array();
        for (const auto& [call, access] : accesses) {
            list.push_back(AccessJson(*access, o.start.bytes, call));
        }
        doc["accesses"] = list;
        json regs = json::array();
        // Walks the registers again because registerDiffs keeps only the name, while the JSON
        // gives the register number.
        for (unsigned reg = 0; reg < 256; ++reg) {
            const uint8_t now = s.chip().Register(static_cast<uint8_t>(reg));
            if (now != registersBefore[reg]) {
                regs.push_back({{"reg", reg}, {"before", registersBefore[reg]}, {"after", now}});
            }
        }
        doc["registers_changed"] = regs;
        json diffs = json::array();
        for (const FieldChange& d : timingDiffs) {
            diffs.push_back({{"field", d.field}, {"before", d.before}, {"after", d.after}});
        }
        // A side without a report is null, together with its call. Readers have to look at those
        // nulls before taking empty "differences" to mean equal timing.
        doc["timing"] = {
            {"before", timingBefore ? TimingJson(timingBefore->report) : json(nullptr)},
            {"before_call", timingBefore ? json(timingBefore->call) : json(nullptr)},
            {"after", timingAfter ? TimingJson(timingAfter->report) : json(nullptr)},
            {"after_call", timingAfter ? json(timingAfter->call) : json(nullptr)},
            {"differences", diffs}};
        json fields = json::array();
        for (const FieldChange& d : recordDiffs) {
            fields.push_back({{"field", d.field}, {"before", d.before}, {"after", d.after}});
        }
        doc["record_changes"] = fields;
        doc["device"] = DeviceJson(after);
        doc["violations"] = s.Violations();
        doc["notes"] = notes;
        // The key is absent, not null, when no waveform was written.
        if (waveform) doc["waveform"] = WaveformJson(*waveform);
        PrintJson(doc);
    } else {
        std::string out;
        auto it = std::back_inserter(out);
        fmt::format_to(it, "tr917 diff: {}\n  {}; {}\n", DisplayPath(s.modulePath()),
                       WhereText(o.start, run), HiveText(*run.hive));
        out += "\nStart\n";
        for (size_t i = 0; i < startCalls; ++i) {
            AppendCall(out, s.calls()[i], o.start.trace || o.start.bytes, o.start.bytes);
        }
        // After a failed start the text leaves out the whole comparison, whereas the JSON document
        // keeps its keys with empty lists.
        if (!startFailed) {
            out += "\nChange\n";
            for (size_t i = startCalls; i < s.calls().size(); ++i) {
                AppendCall(out, s.calls()[i], true, o.start.bytes);
            }
            size_t writes = 0;
            for (const auto& entry : accesses) {
                if (entry.second->access.op == sim::Access::Op::kWrite) ++writes;
            }
            // Whatever is not a write is counted as a read, so the two numbers add up to the
            // total.
            fmt::format_to(it, "\nRegister accesses of the change: {} ({} writes, {} reads)\n",
                           accesses.size(), writes, accesses.size() - writes);
            if (registerDiffs.empty()) {
                out += "\nRegisters whose content changed: none\n";
            } else {
                out += "\nRegisters whose content changed\n";
                for (const FieldChange& d : registerDiffs) {
                    fmt::format_to(it, "  {}  0x{:02X} -> 0x{:02X}\n", d.field, d.before, d.after);
                }
            }
            out += "\nDisplay timing\n";
            // Four cases in order: no new report, so the old one stands or there was none at all;
            // a first report, shown in full for want of anything to compare; a new report equal to
            // the old; and a list of the fields that differ.
            if (!timingAfter) {
                out += timingBefore
                           ? fmt::format(
                                 "  the change made no TimingReport; the TimingReport "
                                 "of call {} stands\n",
                                 timingBefore->call)
                           : std::string("  no TimingReport, before or during the change\n");
            } else if (!timingBefore) {
                fmt::format_to(it, "  the first TimingReport (call {})\n", timingAfter->call);
                AppendTiming(out, timingAfter->report);
            } else if (timingDiffs.empty()) {
                fmt::format_to(it, "  a new TimingReport (call {}), the same as that of call {}\n",
                               timingAfter->call, timingBefore->call);
            } else {
                fmt::format_to(it, "  fields that differ (TimingReport of call {} -> call {})\n",
                               timingBefore->call, timingAfter->call);
                for (const FieldChange& d : timingDiffs) {
                    fmt::format_to(it, "  {:<22} {:>6} -> {}\n", d.field, d.before, d.after);
                }
            }
            out += "\nRecord fields that differ\n";
            if (recordDiffs.empty()) out += "  none\n";
            for (const FieldChange& d : recordDiffs) {
                if (d.hex) {
                    fmt::format_to(it, "  {:<22} 0x{:08X} -> 0x{:08X}\n", d.field, d.before,
                                   d.after);
                } else {
                    fmt::format_to(it, "  {:<22} {:>6} -> {}\n", d.field, d.before, d.after);
                }
            }
        }
        const std::vector<std::string> violations = s.Violations();
        AppendList(out, "Bus protocol violations", violations);
        AppendList(out, "Notes", notes);
        if (waveform) AppendWaveform(out, *waveform);
        Print(out);
    }
    // Separates a failed change from a failed start, as run.failed is set for both. If a --then
    // change and the change itself fail, the message names the change. A failed --then change
    // alone still ends in kExitFailed, even though the change went through.
    const bool changeFailed = run.failed && !startFailed;
    if (run.failed || stepFailed) {
        ReportError("tr917 diff", (startFailed    ? "the start failed: "
                                   : changeFailed ? "the change failed: "
                                                  : "a --then change failed: ") +
                                      run.FailureText());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

// `changeArgs` is kept as a pointer and read only when the Runner runs, so the vector may be
// filled after this call but has to outlive the Runner.
Runner AddDiffCommand(CLI::App& app, const std::vector<std::string>* changeArgs) {
    auto options = std::make_shared<DiffOptions>();
    CLI::App* sub = app.add_subcommand(
        "diff", "start a device, send a change, and show what the change rewrote");
    sub->footer(Wrap(kDiffDescription) + kDiffFooter);
    // Refers into the shared object, so the options bound through it stay valid after this
    // function returns, as long as the returned Runner exists.
    RunOptions& start = options->start;
    AddDeviceOptions(*sub, start.device, DiffStartScope());
    AddStepOption(*sub, start.steps);
    AddPropertySetOption(*sub, start.propertySet);
    AddChipOptions(*sub, start.chip);
    AddFaultOption(*sub, start);
    AddModuleOptions(*sub, start);
    AddBusOptions(*sub, start.bus);
    sub->add_flag("--json", start.json, "print one JSON document instead of text")->group("Output");
    sub->add_flag("--trace", start.trace,
                  "also list the register accesses of the start (the change's are always listed)")
        ->group("Output");
    sub->add_flag("--bytes", start.bytes, "also list every bus step of each access")
        ->group("Output");
    AddWaveformOptions(*sub, start);
    return [options, changeArgs] { return RunDiff(*options, *changeArgs); };
}

}  // namespace tool
