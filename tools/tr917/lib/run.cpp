// SPDX-License-Identifier: MIT
// What program, diff and picture share: the module and hive options, the
// checks of option combinations, and starting a device.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run.h"
#include "vcd.h"
#include "platform/reg_file.h"
#include "report.h"

namespace tool {
namespace {

constexpr uint32_t kRegDword = 4;  // REG_DWORD

}  // namespace

// A text that holds line breaks, such as one built from several messages, still comes out as one
// line, because the breaks become spaces in a copy first.
void ReportError(const std::string& command, const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n') c = ' ';
    }
    std::fprintf(stderr, "%s: %s\n", command.c_str(), line.c_str());
}

// Fills lines greedily, word by word. A line of 84 columns takes a word of 5 (84 + 1 + 5 = 90),
// while a word of 6 starts a new line. A word longer than 90 columns is not cut and stands on its
// own line. A line break already in the text counts as an ordinary character of its word, so the
// column count does not restart there.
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
        // Steps over the space. After the last word this lies beyond the text's size, which ends
        // the loop.
        start = end + 1;
    }
    return out + "\n";
}

void AddModuleOptions(CLI::App& app, RunOptions& options) {
    const std::string group = "Module and hive";
    app.add_option("--module", options.module, ModuleOptionHelp())
        ->type_name("PATH")
        ->group(group);
    app.add_option(
           "--hive", options.hive,
           "the hive (.reg file) whose stored settings Initialize loads and that "
           "EncoderSettingSet saves to; default a temporary empty hive, removed at the end, "
           "so that your own hive is never touched")
        ->type_name("FILE")
        ->group(group);
    // The text is read twice: the validator below reads it to report an error, and this callback
    // reads it again for the value. The callback dereferences the result unchecked, which holds
    // because CLI11 runs the validators before the callback.
    CLI::Option* stored = app.add_option_function<std::vector<std::string>>(
        "--stored",
        [&options](const std::vector<std::string>& texts) {
            // Starts from an empty list, so that running the callback again replaces the earlier
            // values instead of adding to them.
            options.stored.clear();
            for (const std::string& t : texts) options.stored.push_back(*ReadStoredSetting(t, nullptr));
        },
        fmt::format("a stored setting that the temporary hive holds before Initialize loads it, "
                    "as NAME=VALUE with NAME one of {}; may be given more than once; not with "
                    "--hive",
                    fmt::join(kPersistedSettings, ", ")));
    stored->check(CLI::Validator(
        [](std::string& text) {
            std::string error;
            return ReadStoredSetting(text, &error) ? std::string() : error;
        },
        ""));
    // An option that fills a vector would otherwise also take the words that follow its value.
    // With this, each --stored takes one NAME=VALUE and is repeated for more.
    stored->allow_extra_args(false);
    stored->type_name("NAME=VALUE")->group(group);
}

// Splits at the first '=' and returns the name's index in kPersistedSettings with the value's 32
// bits. A known name with a bad value gets the number reader's reason, and anything else gets the
// list of names. The error pointer may be null when the caller wants no text.
std::optional<std::pair<size_t, uint32_t>> ReadStoredSetting(std::string_view text,
                                                             std::string* error) {
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // Without an '=' the loop does not run at all, so a bare name ends in the message that shows
    // the NAME=VALUE form.
    for (size_t i = 0; i < kPersistedSettings.size() && equals != std::string_view::npos; ++i) {
        if (name != kPersistedSettings[i]) continue;
        const std::string_view value = text.substr(equals + 1);
        std::string why;
        if (std::optional<int32_t> n = ReadInt32(value, &why)) {
            // The value is read as signed and kept as its bit pattern: -1 becomes 0xFFFFFFFF.
            // StoredSettingText casts back, so it is shown as -1 again.
            return std::pair{i, static_cast<uint32_t>(*n)};
        }
        if (error != nullptr) *error = fmt::format("'{}': {}", text, why);
        return std::nullopt;
    }
    if (error != nullptr) {
        *error = fmt::format("'{}' is no stored setting; give NAME=VALUE with NAME one of {}", text,
                             fmt::join(kPersistedSettings, ", "));
    }
    return std::nullopt;
}

std::string StoredSettingText(size_t index, uint32_t value) {
    return fmt::format("{}={}", kPersistedSettings.at(index), static_cast<int32_t>(value));
}

void AddFaultOption(CLI::App& app, RunOptions& options) {
    // Steps are counted from 1, so the range check turns 0 away. The check's empty description
    // keeps the long numeric range out of the help text.
    app.add_option("--fail-step", options.failSteps,
                   "the N-th byte step of the run (1 = the first) fails: the device does not "
                   "acknowledge that byte, or a receive fails; may be given more than once")
        ->check(CLI::Range(1u, 0xFFFFFFFFu).description(""))
        ->type_name("N")
        ->group("Simulated chip");
}

void AddWaveformOptions(CLI::App& app, RunOptions& options) {
    const std::string group = "Bus waveform";
    app.add_option("--vcd", options.vcd,
                   "also write the run's bus traffic as a Value Change Dump with the wires SCL "
                   "and SDA (time in ns), for sigrok-cli, PulseView or any VCD viewer")
        ->type_name("FILE")
        ->group(group);
    // The speed stays unset when the option is absent. CheckStartOptions needs that difference to
    // refuse a speed without --vcd, and WriteWaveform puts in the 100k default.
    AddRead(app, "--bus-speed", options.busSpeed, wire::ReadSpeed,
            "the I2C speed mode of the --vcd waveform, with its timing minimums: 100k "
            "(standard, the default), 400k (fast), 1m (fast plus)",
            "100k|400k|1m")
        ->group(group);
}

// Needs a session that recorded its wire from the start: StartRun turns the recorder on for --vcd
// before Initialize. Without --vcd or without a recorder there is nothing to write and the result
// is empty.
std::optional<WaveformSummary> WriteWaveform(const RunOptions& o, const Session& session) {
    if (!o.vcd || session.wire() == nullptr) return std::nullopt;
    WaveformSummary summary;
    summary.file = *o.vcd;
    summary.speed = o.busSpeed.value_or(wire::Speed::k100k);
    const std::vector<wire::BusEvent>& events = session.wire()->events();
    const wire::Waveform waveform = wire::WriteVcd(events, summary.speed);
    summary.totals = wire::Count(events);
    summary.durationNs = waveform.durationNs;
    std::ofstream file(*o.vcd, std::ios::binary | std::ios::trunc);
    file << waveform.vcd;
    // Closing before the test matters: buffered data may reach the disk only here, and a failure
    // to write it shows in the stream's state afterwards.
    file.close();
    if (!file) {
        throw RunError(fmt::format("--vcd: '{}' cannot be written; give a file in a folder "
                                   "that exists and is writable",
                                   *o.vcd));
    }
    return summary;
}

void AppendWaveform(std::string& out, const WaveformSummary& w) {
    out += fmt::format("\nBus waveform\n  wrote {}: {}\n", w.file,
                       wire::WireTimeText(w.totals, w.durationNs, w.speed));
}

nlohmann::ordered_json WaveformJson(const WaveformSummary& w) {
    return {{"file", w.file},
            {"bus_speed", wire::TimingOf(w.speed).hz},
            {"accesses", w.totals.accesses},
            {"bytes", w.totals.bytes},
            {"duration_ns", w.durationNs}};
}

// Throws at the first combination that cannot work. StartRun calls this before it makes a hive,
// loads the module or opens a bus, so a wrong command line changes nothing.
void CheckStartOptions(const RunOptions& o) {
    const DeviceOptions& d = o.device;
    if (!o.stored.empty() && o.hive) {
        throw UsageError(
            "--stored fills the temporary hive that a run without --hive starts on; give it "
            "without --hive, or store the value in the hive file");
    }
    if (o.busSpeed && !o.vcd) {
        throw UsageError(
            "--bus-speed sets the timing of the --vcd waveform; give --vcd FILE with it");
    }
    if (d.standard && d.outputState && *d.outputState == TvDisabled) {
        throw UsageError(fmt::format(
            "--standard {} does not apply with --output-state disabled: a disabled output has no "
            "TV standard; give --output-state on, blank or off",
            *StandardNameOf(*d.standard)));
    }
    // The setting is signed, so both ends are tested. 7 is binary 111 and fits the three bits,
    // while 8 is 1000 and would need a fourth. The encoder-setting set carries the format as a
    // whole number and is not limited here.
    if (o.propertySet == PropertySet::kControlRange && d.outputFormat &&
        (*d.outputFormat < 0 || *d.outputFormat > kControlRangeOutputFormatMax)) {
        throw UsageError(fmt::format(
            "--output-format {} cannot be sent through ControlRangeSet, whose three output bits "
            "carry 0..7; give 0..7, or --property-set encoder-setting",
            *d.outputFormat));
    }
    // The --then changes travel through the same property set as the start settings, so the same
    // limit holds for each of them, and the message names the step.
    for (const Step& step : o.steps) {
        if (o.propertySet == PropertySet::kControlRange && step.change.outputFormat &&
            (*step.change.outputFormat < 0 ||
             *step.change.outputFormat > kControlRangeOutputFormatMax)) {
            throw UsageError(fmt::format(
                "--then {} cannot be sent through ControlRangeSet, whose three output bits "
                "carry 0..7; give 0..7, or --property-set encoder-setting",
                step.text));
        }
    }
    if (o.module) {
        // The error_code form reports a path that cannot be examined as false instead of throwing,
        // so it ends in the same usage error.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*o.module, ec)) {
            throw UsageError(
                fmt::format("--module: '{}' is not a file; give the path of {}", *o.module,
                            ModuleFileName()));
        }
    }
}

std::string HiveText(const HiveScope& hive) {
    return hive.temporary() ? std::string("a temporary empty hive")
                            : fmt::format("the hive {}", hive.path());
}

bool Run::Send(std::vector<Request>& requests) {
    for (Request& request : requests) {
        // Tested before each request, so a run that has already failed, for example in Initialize,
        // sends nothing from the list.
        if (failed) return false;
        failed = !session->Send(request).result;
    }
    return !failed;
}

// Searches the calls from the newest backwards. If none returned FALSE it describes the last call,
// so at least one call must have been made.
std::string Run::FailureText() const {
    const std::vector<CallRecord>& calls = session->calls();
    auto failedCall = std::find_if(calls.rbegin(), calls.rend(),
                                   [](const CallRecord& c) { return !c.result; });
    const CallRecord& call = failedCall != calls.rend() ? *failedCall : calls.back();
    // The description of Initialize already begins with the call's name, so the entry is put in
    // front for the other calls only.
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
    // The address is read from the record as it stands now, after any probing by the module, and
    // is null when there is no session.
    return {{"address", run.session ? nlohmann::ordered_json(run.session->Record().State.EncoderAddress)
                                    : nlohmann::ordered_json(nullptr)},
            {"bus", run.real->device},
            {"path", run.real->path == i2cdev::Path::kPlainI2c ? "i2c" : "smbus-i2c-block"}};
}

// Send refuses to work once run.failed is set, so the flag is cleared before each step and the
// total is kept aside. If the start failed and a step then succeeds, run.failed still ends up
// true. Inside one step, the first FALSE still stops the step's remaining requests.
void SendSteps(Run& run, const std::vector<Step>& steps, PropertySet set) {
    bool failed = run.failed;
    for (const Step& step : steps) {
        run.failed = false;
        std::vector<Request> requests = BuildRequests(step.change, set, kChangePlan);
        run.Send(requests);
        failed = failed || run.failed;
    }
    run.failed = failed;
}

// The order of the stages matters. The hive is filled before the module can load it, recording,
// failing steps and the real bus are set on the session before the device is made, and the start
// requests follow Initialize.
Run StartRun(const RunOptions& o, uint32_t outputState, const std::string& command) {
    CheckStartOptions(o);
    const DeviceOptions& d = o.device;
    Run run;
    std::string error;
    run.hive = o.hive ? HiveScope::User(o.hive, &error) : HiveScope::Temporary(&error);
    if (!run.hive) throw RunError(error);
    // CheckStartOptions has refused --stored together with --hive, so the file overwritten here is
    // the temporary hive.
    if (!o.stored.empty()) {
        tr917::reg::Hive hive = tr917::reg::NewHive();
        tr917::reg::AddSection(hive, kSettingsKey);
        for (const auto& [index, value] : o.stored) {
            tr917::reg::Value v;
            v.name = std::string(kPersistedSettings[index]);
            v.type = kRegDword;
            // Lowest byte first, as the registry stores a DWORD: 70 (0x46) becomes 46 00 00 00.
            for (int b = 0; b < 4; ++b) v.data.push_back(static_cast<uint8_t>(value >> (8 * b)));
            tr917::reg::SetValue(hive, kSettingsKey, v);
        }
        std::ofstream file(run.hive->path(), std::ios::binary | std::ios::trunc);
        file << tr917::reg::Format(hive);
        file.close();
        if (!file) throw RunError("--stored: the temporary hive cannot be written");
    }
    // A user's hive is checked before the module is loaded, so one that fails the check ends the
    // run before any call.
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
    if (o.vcd || o.recordWire) run.session->RecordWire();
    // Set before Initialize, since the numbers count byte steps from the start of the run.
    for (uint32_t n : o.failSteps) run.session->FailStep(n);
    if (o.bus.bus) {
        run.real = OpenRealBus(o.bus, command, true);
        run.lock = LockDevice(*run.real, {kCandidates[0], kCandidates[1]}, command);
        // The session gets a plain pointer, while the Run owns the bus. It must be set before
        // Start, which chooses the device's bus callbacks by it.
        run.session->UseRealBus(run.real->bus.get());
    }

    StartConfig config;
    config.chip = o.chip;
    config.outputState = outputState;
    if (d.desktop) config.desktop = *d.desktop;
    // With the output on, the standard is sent as a request after Initialize. In the other states
    // it goes into the record instead, for the reason the note below gives.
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
    for (const Step& step : o.steps) {
        for (std::string& note : InputNotes(step.change)) {
            run.notes.push_back(fmt::format("--then {}: {}", step.text, note));
        }
    }

    run.failed = !run.session->Start(config).result;
    // The plan's other two members stay false: the desktop and the output state already went in
    // with the start configuration.
    std::vector<Request> requests = BuildRequests(d, o.propertySet, {standardByRequest});
    run.Send(requests);
    // Taken before the --then steps, so that a failing step does not count as a failed start.
    run.startFailed = run.failed;
    SendSteps(run, o.steps, o.propertySet);
    return run;
}

std::vector<std::string> RunNotes(const DeviceOptions& d, const DeviceRecord& r) {
    std::vector<std::string> notes;
    // Only a Y above the computed maximum gives a note: with a maximum of 20, 25 is reported and
    // 20 is not.
    if (d.position && d.position->y > r.PositionYMax) {
        notes.push_back(
            fmt::format("position Y {} is above its range {}..{}: the timing "
                        "computation clamps it to {}",
                        d.position->y, r.PositionYMin, r.PositionYMax, r.PositionYMax));
    }
    return notes;
}

}  // namespace tool
