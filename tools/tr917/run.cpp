// What program, diff and picture share: the module and hive options, the
// checks of option combinations, and starting a device.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "report.h"

namespace tool {

// Line breaks in the text become spaces, so one error takes one line of stderr, after the
// command's name.
void ReportError(const std::string& command, const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "%s: %s\n", command.c_str(), line.c_str());
}

// Breaks greedily at spaces, with a line break before and after the text. A line of 85 columns
// takes a word of 4 (85 + 1 + 4 = 90), while a word of 5 would make 91 and starts a new line. A
// word longer than 90 is not split and gets a line of its own. Line breaks already in the text
// count as ordinary characters of a word.
std::string Wrap(const std::string& text) {
    constexpr size_t kColumns = 90;
    std::string out = "\n";
    size_t lineLength = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (lineLength > 0 && lineLength + 1 + word.size() > kColumns) {
            out += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
        start = end + 1;
    }
    return out + "\n";
}

// CLI11 keeps references to these fields and writes them while parsing, so `options` has to
// outlive the parse. An option that is not given leaves its field empty, which StartRun takes as
// the default.
void AddModuleOptions(CLI::App& app, RunOptions& options) {
    const std::string group = "Module and hive";
    app.add_option("--module", options.module,
                   "the libtr917.so to load; default the one built beside this tool")
        ->type_name("PATH")
        ->group(group);
    app.add_option(
           "--hive", options.hive,
           "the hive (.reg file) whose stored settings Initialize loads and that "
           "EncoderSettingSet saves to; default a temporary empty hive, removed at the end, "
           "so that your own hive is never touched")
        ->type_name("FILE")
        ->group(group);
}

// Looks at the options alone and throws UsageError. StartRun calls it first, so a wrong
// combination ends the run before a hive is opened or a module is loaded.
void CheckStartOptions(const RunOptions& o) {
    const DeviceOptions& d = o.device;
    if (d.standard && d.outputState && *d.outputState == TvDisabled) {
        throw UsageError(fmt::format(
            "--standard {} does not apply with --output-state disabled: a disabled output has no "
            "TV standard; give --output-state on, blank or off",
            *StandardNameOf(*d.standard)));
    }
    if (o.propertySet == PropertySet::kControlRange && d.outputFormat &&
        (*d.outputFormat < 0 || *d.outputFormat > kControlRangeOutputFormatMax)) {
        throw UsageError(fmt::format(
            "--output-format {} cannot be sent through ControlRangeSet, whose three output bits "
            "carry 0..7; give 0..7, or --property-set encoder-setting",
            *d.outputFormat));
    }
    if (o.module) {
        // With the error_code overload a path that cannot be examined does not throw a filesystem
        // exception; it gets the same usage error as a missing file.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*o.module, ec)) {
            throw UsageError(
                fmt::format("--module: '{}' is not a file; give the path of "
                            "libtr917.so",
                            *o.module));
        }
    }
}

std::string HiveText(const HiveScope& hive) {
    return hive.temporary() ? std::string("a temporary empty hive")
                            : fmt::format("the hive {}", hive.path());
}

// Sends in order and stops at the first FALSE. `failed` stays set: when the second of three
// requests fails, the third is not sent, and a run whose Start failed sends none.
bool Run::Send(std::vector<Request>& requests) {
    for (Request& request : requests) {
        if (failed) return false;
        failed = !session->Send(request).result;
    }
    return !failed;
}

// Needs a run that has failed. Because nothing is sent after a failure, the last recorded call is
// the one that returned FALSE; with no recorded call, back() would be undefined.
std::string Run::FailureText() const {
    const CallRecord& call = session->calls().back();
    std::string text = fmt::format(
        "{} returned FALSE in output state {}; the output is now in state {}",
        call.entry == "Initialize" ? call.description
                                   : fmt::format("{} {}", call.entry, call.description),
        OutputStateName(call.before.OutputState), OutputStateName(call.after.OutputState));
    if (!call.hint.empty()) text += ": " + call.hint;
    return text;
}

std::string WhereText(const RunOptions& o, const Run& run) {
    if (run.real) return "the TR917 on " + run.real->Text();
    return ChipText(o.chip);
}

nlohmann::ordered_json WhereJson(const RunOptions& o, const Run& run) {
    if (!run.real) return ChipJson(o.chip);
    // Both branches are spelled as JSON values because ?: needs one common type. The address is
    // null while the run has no session.
    return {{"address", run.session ? nlohmann::ordered_json(run.session->Record().State.EncoderAddress)
                                    : nlohmann::ordered_json(nullptr)},
            {"bus", run.real->device},
            {"path", run.real->path == i2cdev::Path::kPlainI2c ? "i2c" : "smbus-i2c-block"}};
}

// What goes wrong before Start throws. A FALSE from Start or from a request does not: the Run
// comes back with `failed` set, so that the caller can still report its calls and states.
Run StartRun(const RunOptions& o, uint32_t outputState, const std::string& command) {
    CheckStartOptions(o);
    const DeviceOptions& d = o.device;
    Run run;
    std::string error;
    run.hive = o.hive ? HiveScope::User(o.hive, &error) : HiveScope::Temporary(&error);
    if (!run.hive) throw RunError(error);
    // Only a hive the user named is checked, and before the module is loaded. The check is told
    // whether this run is going to save to it.
    if (!run.hive->temporary()) {
        // EncoderSettingSet saves every set; ControlRangeSet does not.
        const bool saves =
            d.encoderOption || d.scanSize ||
            (o.propertySet == PropertySet::kEncoderSetting &&
             (d.color || d.sharpness || d.chromaFilter || d.lumaFilter || d.outputFormat));
        if (!run.hive->Check(saves, &error)) throw RunError(error + "; it is left as it is");
    }
    const std::string module = FindModule(o.module, &error);
    if (module.empty()) throw RunError(error);
    run.session = Session::Load(module, &error);
    if (!run.session) throw RunError(error);
    if (o.bus.bus) {
        run.real = OpenRealBus(o.bus, command, true);
        // The session gets a bare pointer while run.real keeps the ownership, so run.real has to
        // live as long as the session uses the bus. It is set before Start so that Initialize
        // already runs on it.
        run.session->UseRealBus(run.real->bus.get());
    }

    StartConfig config;
    config.chip = o.chip;
    config.outputState = outputState;
    if (d.desktop) config.desktop = *d.desktop;
    // A standard has two ways in: with TvOn it is left to the requests built below, in any other
    // state it is put into the record before Start. Exactly one of them applies.
    const bool standardByRequest = outputState == TvOn;
    if (d.standard && !standardByRequest) {
        config.recordStandard = *d.standard;
        run.notes.push_back(fmt::format(
            "the TV standard {} goes into the record's TvStandard before Initialize, which keeps "
            "it in output state {} (a VIDEOPARAMETERS set of a standard would switch the output "
            "on)",
            StandardDisplay(*d.standard), OutputStateName(outputState)));
    }
    for (std::string& note : InputNotes(d)) run.notes.push_back(std::move(note));

    // When Start fails, the requests are still built, but Send returns at once and the output
    // state stays as Start left it.
    run.failed = !run.session->Start(config).result;
    std::vector<Request> requests = BuildRequests(d, o.propertySet, {standardByRequest});
    run.Send(requests);
    return run;
}

std::vector<std::string> RunNotes(const DeviceOptions& d, const DeviceRecord& r) {
    std::vector<std::string> notes;
    // A Y equal to the maximum gets no note. With a maximum of 20, a Y of 25 is reported as
    // clamped to 20.
    if (d.position && d.position->y > r.PositionYMax) {
        notes.push_back(
            fmt::format("position Y {} is above its range {}..{}: the timing "
                        "computation clamps it to {}",
                        d.position->y, r.PositionYMin, r.PositionYMax, r.PositionYMax));
    }
    return notes;
}

}  // namespace tool
