// SPDX-License-Identifier: MIT
// tr917 settings: the seven persisted settings in the hive, shown and changed
// through the module's own EncoderSettingSet, so that what the module refuses
// is refused here too.
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "commands.h"
#include "report.h"
#include "settings_file.h"
#include "setup/defaults.h"
#include "sim/blocks.h"

namespace tool {
namespace {

// Reads the seven stored settings through the module, changes them if asked, and checks that the
// hive agrees. RunSettings checks options and hive first, starts a disabled device, sends at most
// one set, then a get, and compares the answer with the hive read again. ValuesOf,
// StoredAsSetting, kPersistedSettings and the stored arrays share one index order, Color first and
// ScanSizeY last, which has to stay the same in all of them. WriteExport runs only when everything
// has succeeded. AddSettingsCommand binds the options and returns the runner.
constexpr const char* kSettingsDescription =
    "Shows the seven settings that the module keeps in the hive (Color, Sharpness, "
    "ChromaFilter, LumaFilter, OutputFormat, ScanSizeX, ScanSizeY), and changes them. Loads "
    "libtr917.so and starts a device on the simulated TR917 in output state disabled, so that "
    "Initialize loads the stored settings as the module reads them; reads them back with an "
    "EncoderSettingSet get, and changes them with an EncoderSettingSet set, which the module "
    "checks and then saves (all seven values). The hive is --hive FILE, or where the registry "
    "stand-in looks by default: $TR917_HIVE, else $XDG_STATE_HOME/tr917/machine.reg, else "
    "$HOME/.local/state/tr917/machine.reg. A hive that cannot be read is reported and never "
    "written. --export writes the seven values as the module then holds them, as a .reg file "
    "for regedit (reg) or as an INF file whose AddReg section a driver package carries (inf).";

constexpr const char* kSettingsFooter = R"(
Examples:
  tr917 settings
  tr917 settings --hive machine.reg --color 30 --sharpness 400
  tr917 settings --scan-size -100,50 --json
  tr917 settings --hive machine.reg --sharpness 400 --export inf tr917-settings.inf)";

// The settings are optional so that a value not given differs from a given 0: only those given go
// into the set request.
struct SettingsOptions {
    std::optional<std::string> hive;
    std::optional<std::string> module;
    std::optional<int32_t> color;
    std::optional<int32_t> sharpness;
    std::optional<int32_t> chromaFilter;
    std::optional<int32_t> lumaFilter;
    std::optional<int32_t> outputFormat;
    // One option for both sizes, since they share a mask bit and so cannot be set separately.
    std::optional<Pair> scanSize;
    BusOptions bus;
    bool json = false;
    std::vector<std::string> exportTo;  // --export FORMAT FILE

    // Tests whether an option was given, not its value, so --color 0 counts as a change.
    bool Changes() const {
        return color || sharpness || chromaFilter || lumaFilter || outputFormat || scanSize;
    }
};

// The module's value of each of the seven, from an EncoderSettingSet get.
std::array<int64_t, 7> ValuesOf(const EncoderSettingBlock& b) {
    // The order is that of kPersistedSettings. The casts to int32_t read the low 32 bits as signed
    // before widening, so 0xFFFFFFFF becomes -1 and not 4294967295.
    return {static_cast<int32_t>(b.Color),
            static_cast<int32_t>(b.Sharpness),
            b.ChromaFilter,
            b.LumaFilter,
            static_cast<int32_t>(b.OutputFormat),
            b.ScanSizeX,
            b.ScanSizeY};
}

// Turns a 32-bit word of the hive into the number that ValuesOf gives for the same index. A
// ScanSizeX of -100 is stored as 0xFFFFFF9C; without the signed reading it would be 4294967196 and
// the comparison in RunSettings would report a mismatch.
int64_t StoredAsSetting(size_t index, uint32_t stored) {
    // Color, Sharpness, ScanSizeX and ScanSizeY are signed words.
    const bool isSigned = index == 0 || index == 1 || index == 5 || index == 6;
    return isSigned ? static_cast<int64_t>(static_cast<int32_t>(stored)) : stored;
}

// The answer comes back in the settings member of the request itself, so the caller has to keep
// the object and read it after Send.
Request GetRequest() {
    Request r;
    r.kind = Request::Kind::kEncoderSetting;
    r.settings = sim::EncoderSettings(ENCODER_SETTING_GET);
    r.description = "EncoderSettingSet get";
    return r;
}

// --export's form and file, checked before anything runs.
std::optional<std::pair<SettingsFormat, std::string>> ExportOf(const SettingsOptions& o) {
    // The vector is either empty or holds two entries, because the option is declared with
    // expected(2); indexing [0] and [1] below depends on that.
    if (o.exportTo.empty()) return std::nullopt;
    const std::optional<SettingsFormat> format = SettingsFormatNamed(o.exportTo[0]);
    if (!format) {
        throw UsageError(fmt::format("--export: '{}' is no export form; valid: reg, inf",
                                     o.exportTo[0]));
    }
    if (o.exportTo[1].empty()) throw UsageError("--export: give the name of the file to write");
    return std::make_pair(*format, o.exportTo[1]);
}

// The reverse of StoredAsSetting: the conversion to uint32_t wraps negative values, so -100
// becomes 0xFFFFFF9C, the form in which the hive stores it.
void WriteExport(SettingsFormat format, const std::string& file,
                 const std::array<int64_t, 7>& values) {
    StoredSettings words{};
    for (size_t i = 0; i < 7; ++i) words[i] = static_cast<uint32_t>(values[i]);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << SettingsFile(format, words);
    // Closed before the test so that an error while flushing is seen; a file that could not be
    // opened fails the same test.
    out.close();
    if (!out) {
        throw RunError(fmt::format("--export: '{}' cannot be written; give a file in a folder "
                                   "that exists and is writable",
                                   file));
    }
}

// The order of steps matters: whatever can be refused is checked before the device starts, because
// from the start on the module may create or write the hive.
int RunSettings(const SettingsOptions& o) {
    // A wrong --export is a usage error and has to surface before a change is saved, not after it.
    const auto exported = ExportOf(o);
    std::string error;
    std::unique_ptr<HiveScope> hive = HiveScope::User(o.hive, &error);
    if (!hive) throw RunError(error);
    // Borrows the check that the other commands make on --module; the RunOptions exists only for
    // this call.
    if (o.module) {
        RunOptions check;
        check.module = o.module;
        CheckStartOptions(check);
    }
    // Has to come before Start: once the module runs it could write over a hive that this check
    // would have refused.
    if (!hive->Check(o.Changes(), &error)) throw RunError(error + "; it is left as it is");
    std::array<std::optional<uint32_t>, 7> storedBefore{};
    bool existed = false;
    // existed can only be learned now, since the module creates a hive that is not there. The text
    // output uses it to say so.
    if (!hive->ReadStored(&storedBefore, &existed, &error)) throw RunError(error);

    const std::string modulePath = FindModule(o.module, &error);
    if (modulePath.empty()) throw RunError(error);
    // Locals are destroyed in reverse order: the session goes first, then the bus it uses, and the
    // lock last. Reordering these declarations would change that.
    std::unique_ptr<DeviceLock> lock;  // with --bus, for the whole run
    std::unique_ptr<RealBus> real;  // outlives the session
    std::unique_ptr<Session> session = Session::Load(modulePath, &error);
    if (!session) throw RunError(error);
    // The bus is opened first because the lock is taken on it, and it is handed to the session
    // before Start so that the start already runs on the real device.
    if (o.bus.bus) {
        real = OpenRealBus(o.bus, "tr917 settings", true);
        lock = LockDevice(*real, {kCandidates[0], kCandidates[1]}, "tr917 settings");
        session->UseRealBus(real->bus.get());
    }

    StartConfig config;
    // Disabled is enough here: Initialize still loads the stored settings, and no picture is
    // needed to read or change them.
    config.outputState = TvDisabled;
    // Indices into session->calls(): the start, then the set if any.
    std::optional<size_t> failedCall;
    // Keeps the first failure only. CallRecord::index counts from 1 and calls() from 0, so the
    // call with index 2 is kept as 1.
    auto record = [&](const CallRecord& call) {
        if (!call.result && !failedCall) failedCall = call.index - 1;
    };
    record(session->Start(config));

    std::optional<Request> set;
    std::optional<size_t> setCall;
    // No set is sent after a failed start, or when no setting was given; set and setCall then both
    // stay empty.
    if (!failedCall && o.Changes()) {
        DeviceOptions d;
        d.color = o.color;
        d.sharpness = o.sharpness;
        d.chromaFilter = o.chromaFilter;
        d.lumaFilter = o.lumaFilter;
        d.outputFormat = o.outputFormat;
        d.scanSize = o.scanSize;
        std::vector<Request> requests = BuildRequests(d, PropertySet::kEncoderSetting, {});
        // front() needs at least one request; the test of o.Changes() above makes sure that d
        // holds at least one setting.
        set = requests.front();
        const CallRecord& call = session->Send(*set);
        // The position is kept, not the reference, because the get below adds another record to
        // calls().
        setCall = call.index - 1;
        record(call);
    }
    // Fixed before the get, whose result is not passed to record and so does not count towards the
    // exit status.
    const bool failed = failedCall.has_value();
    // What the module holds now; a get answers in every state, and after a
    // refused value the accepted ones are stored and saved all the same.
    Request get = GetRequest();
    session->Send(get);

    std::array<std::optional<uint32_t>, 7> stored{};
    bool exists = false;
    // The second reading of the hive, after the set: it shows what was really saved, independently
    // of what the module answered.
    if (!hive->ReadStored(&stored, &exists, &error)) throw RunError(error);
    const std::array<int64_t, 7> values = ValuesOf(get.settings);
    // A set saves all seven: what the hive holds must be what the module holds.
    std::vector<std::string> problems;
    // Without a set there is nothing to compare: a value missing from the hive is then normal and
    // means that the start-up value applies.
    if (set) {
        for (size_t i = 0; i < 7; ++i) {
            // A missing value counts as a mismatch too. With 30 in the module and 25 in the hive
            // the text is "Color is 30 in the module but 25 in the hive".
            if (!stored[i] || StoredAsSetting(i, *stored[i]) != values[i]) {
                problems.push_back(fmt::format(
                    "{} is {} in the module but {} in the hive", kPersistedSettings[i], values[i],
                    stored[i] ? fmt::format("{}", StoredAsSetting(i, *stored[i]))
                              : std::string("missing")));
            }
        }
    }

    // The export, once the values are the module's and the hive's alike.
    const bool exporting = exported && !failed && problems.empty();
    if (exporting) WriteExport(exported->first, exported->second, values);
    // "reg" is also the result when no export was asked for, but the name is used only where
    // exporting is true.
    const char* exportedAs = exported && exported->first == SettingsFormat::kInf ? "inf" : "reg";

    if (o.json) {
        using json = nlohmann::ordered_json;
        json doc = Envelope("settings");
        doc["module"] = session->modulePath();
        doc["hive"] = {{"path", hive->path()}, {"existed", existed}};
        doc["key"] = kSettingsKey;
        json settings = json::object();
        for (size_t i = 0; i < 7; ++i) {
            // "value" is what the module holds and "stored" what the hive holds; null marks a
            // value that the hive lacks.
            settings[std::string(kPersistedSettings[i])] = {
                {"value", values[i]},
                {"stored", stored[i] ? json(StoredAsSetting(i, *stored[i])) : json(nullptr)}};
        }
        doc["settings"] = settings;
        doc["EncoderOption"] = get.settings.EncoderOption;
        if (set) {
            // setCall is filled in together with set, so testing set is enough before using it.
            const CallRecord& call = session->calls()[*setCall];
            doc["change"] = {{"block", call.block}, {"result", call.result}, {"hint", call.hint}};
        } else {
            doc["change"] = nullptr;
        }
        json list = json::array();
        for (const CallRecord& call : session->calls())
            list.push_back(CallJson(call, false, false));
        doc["calls"] = list;
        doc["export"] = exporting ? json{{"form", exportedAs}, {"file", exported->second}}
                                  : json(nullptr);
        // True only if the calls succeeded and the hive matches; these are the two conditions that
        // decide the exit status below.
        doc["result"] = !failed && problems.empty();
        doc["problems"] = problems;
        PrintJson(doc);
    } else {
        std::string out;
        auto it = std::back_inserter(out);
        fmt::format_to(it, "tr917 settings: the hive {}{}\n  key {}\n", DisplayPath(hive->path()),
                       existed ? "" : " (it did not exist; the module created it)", kSettingsKey);
        if (set) {
            const CallRecord& call = session->calls()[*setCall];
            fmt::format_to(it, "\n{}: {}\n", call.description, call.result ? "TRUE" : "FALSE");
            if (!call.result && !call.hint.empty()) fmt::format_to(it, "  why: {}\n", call.hint);
            out += "  the module saved all seven values as they now stand\n";
        }
        fmt::format_to(it, "\n  {:<13} {:>6}  {}\n", "setting", "value", "in the hive");
        for (size_t i = 0; i < 7; ++i) {
            fmt::format_to(it, "  {:<13} {:>6}  {}\n", kPersistedSettings[i], values[i],
                           stored[i] ? fmt::format("{}", StoredAsSetting(i, *stored[i]))
                                     : std::string("not stored (the start-up value)"));
        }
        if (exporting) {
            fmt::format_to(it, "\n  wrote {}: the seven values as {}\n", exported->second,
                           exported->first == SettingsFormat::kInf
                               ? "an INF file (AddReg section and [DefaultInstall])"
                               : "a .reg file for regedit");
        }
        AppendList(out, "Problems", problems);
        Print(out);
    }
    // Comes before the mismatch test, so a refused call is named as the cause even when problems
    // were found as well. The values have been printed by then in either case.
    if (failed) {
        const CallRecord& call = session->calls()[*failedCall];
        ReportError("tr917 settings", fmt::format("{} returned FALSE{}", call.description,
                                                  call.hint.empty() ? "" : ": " + call.hint));
        return kExitFailed;
    }
    // Can be true only after a set. Only the first mismatch goes into the error message; the
    // output above lists them all.
    if (!problems.empty()) {
        ReportError("tr917 settings",
                    "the module's save did not reach the hive: " + problems.front());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

Runner AddSettingsCommand(CLI::App& app) {
    // Owned jointly with the returned runner, because the parser writes to it only after this
    // function has ended.
    auto o = std::make_shared<SettingsOptions>();
    CLI::App* sub =
        app.add_subcommand("settings", "show and change the seven settings stored in the hive");
    sub->footer(Wrap(kSettingsDescription) + kSettingsFooter);
    const std::string group = "Settings to change (one EncoderSettingSet set)";
    // Builds the help text from the module's own limits, so that the two cannot drift apart. The
    // limits serve only as text here; the module itself checks the value when the set is sent.
    auto range = [](const char* name, auto min, auto max) {
        return fmt::format("{}, {}..{}", name, min, max);
    };
    AddRead(*sub, "--color", o->color, ReadInt32,
            range("Color", tr917::kColorMin, tr917::kColorMax), "N")
        ->group(group);
    AddRead(*sub, "--sharpness", o->sharpness, ReadInt32,
            range("Sharpness", tr917::kSharpnessMin, tr917::kSharpnessMax), "N")
        ->group(group);
    AddRead(*sub, "--chroma-filter", o->chromaFilter, ReadSwitch,
            "ChromaFilter: on, off, or a number (not 0 is on)", "on|off")
        ->group(group);
    AddRead(*sub, "--luma-filter", o->lumaFilter, ReadSwitch,
            "LumaFilter: on, off, or a number (not 0 is on)", "on|off")
        ->group(group);
    AddRead(*sub, "--output-format", o->outputFormat, ReadInt32,
            range("OutputFormat", tr917::kOutputFormatMin, tr917::kOutputFormatMax), "N")
        ->group(group);
    // Takes both numbers in one argument, such as -100,50, which become ScanSizeX and ScanSizeY.
    AddRead(*sub, "--scan-size", o->scanSize, ReadPair,
            fmt::format("ScanSizeX,ScanSizeY, each {}..{} (they share one mask bit)",
                        tr917::kScanSizeMin, tr917::kScanSizeMax),
            "X,Y")
        ->group(group);
    const std::string where = "Module and hive";
    sub->add_option("--hive", o->hive, "the hive (.reg file); default $TR917_HIVE, else "
                    "$XDG_STATE_HOME/tr917/machine.reg, else $HOME/.local/state/tr917/machine.reg")
        ->type_name("FILE")
        ->group(where);
    sub->add_option("--module", o->module,
                    "the libtr917.so to load; default $TR917_MODULE, else the installed one beside "
                    "this tool, else the build tree's (tr917 --version shows which)")
        ->type_name("PATH")
        ->group(where);
    AddBusOptions(*sub, o->bus);
    sub->add_flag("--json", o->json, "print one JSON document instead of text")->group("Output");
    // expected(2) makes the parser insist on both the form and the file name; whether the form is
    // a valid one is decided in ExportOf.
    sub->add_option("--export", o->exportTo,
                    "write the seven values the module holds (after the change) to FILE: reg, a "
                    ".reg file for regedit; inf, an INF file with an AddReg section and a "
                    "[DefaultInstall] naming it")
        ->expected(2)
        ->type_name("reg|inf FILE")
        ->group("Output");
    return [o] { return RunSettings(*o); };
}

}  // namespace tool
