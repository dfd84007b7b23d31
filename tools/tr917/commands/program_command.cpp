// SPDX-License-Identifier: MIT
// tr917 program: start a device on the simulated TR917 and show what the
// module did.
#include <fmt/format.h>

#include <iterator>
#include <memory>

#include "commands.h"
#include "report.h"

namespace tool {
namespace {

// Runs a device through its start and the requested changes, then prints everything observed about
// it. AddProgramCommand binds the options to a shared RunOptions and returns a runner for
// RunProgram. StartRun does all the work on the device; what follows only reads the session:
// record, last timing, calls, chip registers and bus violations. The same facts go out either as
// one JSON document or as text sections. A failed call does not cut the report short but decides
// the exit status after it.
constexpr const char* kProgramDescription =
    "Loads libtr917.so, starts a device on the simulated TR917 as a host does (Initialize in the "
    "output state asked for), then sends the parameter requests that the options ask for: one "
    "property-set request for the encoder settings, then one VIDEOPARAMETERS set for the TV "
    "output settings. Shows the result of each call, the display timing of the last "
    "TimingReport, the position ranges, and the registers the module wrote. --then sends further "
    "changes after that, one setting each, in the order given and as tr917 tune sends them, so "
    "that a device reached through a certain order of changes (an output state left and "
    "entered again, a desktop changed after the position) is made exactly again: the command "
    "that tr917 tune copies for a session has this form. With no option it runs on the defaults: output on, desktop 800x600, a TR917 at 0x94 (so PAL-B), revision 1.";

constexpr const char* kProgramFooter = R"(
Examples:
  tr917 program
  tr917 program --standard ntsc-m --desktop 640x480 --trace
  tr917 program --brightness 70 --contrast 40 --json
  tr917 program --output-state off --standard pal-n --bytes
  tr917 program --chip-address 0xD4 --chip-revision 0
  tr917 program --vcd run.vcd --bus-speed 400k
  tr917 program --fail-step 40 --vcd fault.vcd
  tr917 program --then output-state=off --then brightness=70 --then output-state=on)";

// Supplies the help texts for the device options. The other fields of the scope keep their
// defaults, so this command offers the output state and the standard "none", which tr917 picture
// turns off.
DeviceOptionScope ProgramStartScope() {
    DeviceOptionScope scope;
    scope.standardHelp =
        "TV standard: ntsc-m, ntsc-j, pal-b, pal-d, pal-g, pal-h, pal-i, pal-m, pal-n, or none "
        "(standard 0). In output state on it is sent as a VIDEOPARAMETERS set after Initialize; "
        "in blank or off it goes into the record's TvStandard before Initialize";
    scope.outputStateHelp =
        "the output state Initialize starts in: on (default), blank, off, disabled";
    scope.desktopHelp =
        "desktop size the host puts into the record before Initialize; default 800x600";
    return scope;
}

// Prints the full report for a failed run as well, so that the calls up to the failure can be
// studied, and only then returns kExitFailed.
int RunProgram(const RunOptions& o) {
    // The output state stays optional in the options, so the default is chosen here and o.device
    // still tells whether one was given.
    const uint32_t state = o.device.outputState.value_or(TvOn);
    Run run = StartRun(o, state, "tr917 program");
    const Session& s = *run.session;
    // Taken after StartRun has finished, so the position, the device section and the notes
    // describe the state after the last request.
    const DeviceRecord record = s.Record();
    std::vector<std::string> notes = run.notes;
    // The vector that RunNotes returns lives until the loop ends, so its strings can be moved out
    // instead of copied.
    for (std::string& note : RunNotes(o.device, record)) notes.push_back(std::move(note));
    const std::optional<Session::Timing> timing = s.LastTiming();
    // --bytes shows the steps inside each access, so it switches the list of accesses on by
    // itself.
    const bool trace = o.trace || o.bytes;
    // Reached for a failed run too, which lets --fail-step be combined with --vcd. It comes before
    // the printing because both forms of the report include its summary.
    const std::optional<WaveformSummary> waveform = WriteWaveform(o, s);

    if (o.json) {
        nlohmann::ordered_json doc = Envelope("program");
        doc["module"] = s.modulePath();
        // A temporary hive gets a null path, so a reader of the JSON does not take it for a file
        // to keep.
        doc["hive"] = {{"temporary", run.hive->temporary()},
                       {"path", run.hive->temporary() ? nlohmann::ordered_json(nullptr)
                                                      : nlohmann::ordered_json(run.hive->path())}};
        doc["chip"] = WhereJson(o, run);
        doc["options"] = OptionsJson(o.device);
        doc["then"] = nlohmann::ordered_json::array();
        for (const Step& step : o.steps) doc["then"].push_back(step.text);
        doc["calls"] = nlohmann::ordered_json::array();
        for (const CallRecord& call : s.calls()) {
            doc["calls"].push_back(CallJson(call, trace, o.bytes));
        }
        doc["result"] = !run.failed;
        // Both arms have to be of the same type, hence the explicit null. The key is present in
        // every document, whereas "waveform" appears only when there is one.
        doc["timing"] = timing ? TimingJson(timing->report) : nlohmann::ordered_json(nullptr);
        doc["timing_call"] =
            timing ? nlohmann::ordered_json(timing->call) : nlohmann::ordered_json(nullptr);
        doc["ranges"] = RangesJson(record);
        doc["device"] = DeviceJson(record);
        doc["registers"] = RegistersJson(s.chip());
        // Violations are reported but do not change "result" or the exit status; both depend on
        // run.failed alone.
        doc["violations"] = s.Violations();
        doc["notes"] = notes;
        if (waveform) doc["waveform"] = WaveformJson(*waveform);
        PrintJson(doc);
    } else {
        std::string out;
        auto it = std::back_inserter(out);
        // The iterator and the plain += append to the same string, so the sections appear in the
        // order of these statements.
        fmt::format_to(it, "tr917 program: {}\n  {}; {}\n", DisplayPath(s.modulePath()),
                       WhereText(o, run), HiveText(*run.hive));
        out += "\nCalls\n";
        for (const CallRecord& call : s.calls()) AppendCall(out, call, trace, o.bytes);
        // A device started in blank or off may never report a timing; the text then says why
        // instead of leaving the section out.
        if (timing) {
            fmt::format_to(it, "\nDisplay timing (the TimingReport of call {})\n", timing->call);
            AppendTiming(out, timing->report);
        } else {
            out +=
                "\nDisplay timing: no TimingReport (the module reports the timing after a full "
                "pass in output state on)\n";
        }
        out += "\nPosition\n";
        AppendPosition(out, record);
        out += "\nDevice\n";
        AppendDevice(out, record);
        out += "\nRegisters (i2cdump layout; -- not written by the module)\n";
        AppendRegisters(out, s.chip());
        const std::vector<std::string> violations = s.Violations();
        // Says outright that there were none, so that an empty list is not mistaken for a check
        // that did not run.
        if (violations.empty()) out += "\nBus protocol: no violations\n";
        AppendList(out, "Bus protocol violations", violations);
        AppendList(out, "Notes", notes);
        if (waveform) AppendWaveform(out, *waveform);
        Print(out);
    }
    // Comes after the output, unlike in tr917 picture, where a failed run leaves nothing to draw.
    if (run.failed) {
        ReportError("tr917 program", run.FailureText());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

Runner AddProgramCommand(CLI::App& app) {
    // The parser fills this object after the function has returned; the runner's copy of the
    // pointer keeps it alive until then and through the run.
    auto options = std::make_shared<RunOptions>();
    CLI::App* sub = app.add_subcommand("program",
                                       "program a simulated TR917 and show what the "
                                       "module wrote (the main job)");
    sub->footer(Wrap(kProgramDescription) + kProgramFooter);
    // The Add...Option helpers write to separate parts of the same RunOptions, which StartRun
    // later gets as a whole.
    AddDeviceOptions(*sub, options->device, ProgramStartScope());
    AddStepOption(*sub, options->steps);
    AddPropertySetOption(*sub, options->propertySet);
    AddChipOptions(*sub, options->chip);
    AddFaultOption(*sub, *options);
    AddModuleOptions(*sub, *options);
    AddBusOptions(*sub, options->bus);
    sub->add_flag("--json", options->json, "print one JSON document instead of text")
        ->group("Output");
    sub->add_flag("--trace", options->trace,
                  "list every register access of every call, in order, with the value it "
                  "replaced, and the timing reports")
        ->group("Output");
    // Has an effect of its own only when --trace is absent, since RunProgram combines the two
    // flags.
    sub->add_flag("--bytes", options->bytes,
                  "as --trace, with every bus step of each access (take, bytes with their flags, "
                  "release)")
        ->group("Output");
    AddWaveformOptions(*sub, *options);
    return [options] { return RunProgram(*options); };
}

}  // namespace tool
