// SPDX-License-Identifier: MIT
#include "session_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "setting_table.h"
#include "settings_file.h"

namespace tool {
namespace {

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}


// What Initialize loaded for the seven stored settings, from the record after
// it, as --stored values where they are not the start-up values.
std::vector<std::string> LoadedSettings(const Session& session) {
    std::vector<std::string> args;
    if (session.calls().empty()) return args;
    const StoredSettings loaded = StoredSettingsOf(session.calls().front().after.State);
    const StoredSettings startUp = StartUpStoredSettings();
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i] != startUp[i]) args.insert(args.end(), {"--stored", StoredSettingText(i, loaded[i])});
    }
    return args;
}

}  // namespace

SessionCommands::SessionCommands(const RunOptions& o, const Session& session) {
    const std::string& modulePath = session.modulePath();
    start_ = OptionArgs(o.device);
    auto add = [this](const char* name, std::string value) {
        start_.emplace_back(name);
        start_.push_back(std::move(value));
    };
    if (o.propertySet == PropertySet::kControlRange) add("--property-set", "control-range");
    const ChipOptions defaults;
    if (o.chip.address != defaults.address) {
        add("--chip-address", o.chip.address ? fmt::format("0x{:02X}", *o.chip.address) : "none");
    }
    if (o.chip.revision != defaults.revision) {
        add("--chip-revision", fmt::format("0x{:04X}", o.chip.revision));
    }
    // The module that was loaded, when the start chose it (by the option or
    // TR917_MODULE); otherwise the tool that runs the command finds its own,
    // as this one did.
    const char* variable = std::getenv("TR917_MODULE");
    if (o.module || (variable != nullptr && *variable != '\0')) add("--module", Absolute(modulePath));
    for (std::string& a : LoadedSettings(session)) start_.push_back(std::move(a));
    if (o.bus.bus) add("--bus", *o.bus.bus);
    for (const Step& step : o.steps) add("--then", step.text);
}

// The settings whose request runs a pass of only the groups they feed, so
// that the second of two such changes rewrites all that the first wrote.
bool RewritesOnlyItsGroups(const DeviceOptions& c) {
    for (const SettingRow& row : SettingRows()) {
        if (row.rewritesOnlyItsGroups && Holds(c, row)) return true;
    }
    return false;
}

// A step as --then takes it ("--then", "brightness=70"), after `args`.
void AddStep(std::vector<std::string>& args, const Setting& step) {
    args.emplace_back("--then");
    args.push_back(*StepText(ChangeOf(step)));
}

void SessionCommands::Push(const Sent& sent) {
    const DeviceOptions& change = sent.change;
    const Setting step = SettingOf(change);
    if (step.field == Setting::Field::kNone) return;
    const Pair programmed{sent.before.State.LastPositionX, sent.before.State.LastPositionY};
    const bool merge = lastMergeable_ && sent.result && !steps_.empty() &&
                       steps_.back().field == step.field &&
                       (!change.position ||
                        // First moved away from what was programmed before it,
                        // second back: the second alone would run no pass.
                        !(Pair{steps_.back().x, steps_.back().y} != lastProgrammedBefore_ &&
                          *change.position == lastProgrammedBefore_));
    if (merge) {
        steps_.back() = step;  // lastProgrammedBefore_ stays: the merged step starts there
    } else {
        steps_.push_back(step);
        lastProgrammedBefore_ = programmed;
    }
    lastMergeable_ = sent.result && (RewritesOnlyItsGroups(change) || change.position);
}

void SessionCommands::Add(const std::vector<Sent>& steps) {
    for (const Sent& sent : steps) Push(sent);
    if (steps.empty()) {
        // Nothing sent: the device stands as after the entry before.
        Entry same = entries_.empty() ? Entry{} : entries_.back();
        same.sent = 0;
        entries_.push_back(same);
        return;
    }
    entries_.push_back({steps_.size() - 1, steps_.back(),
                        static_cast<uint8_t>(std::min<size_t>(steps.size(), 2))});
}

std::vector<std::string> SessionCommands::Steps(size_t entries) const {
    std::vector<std::string> args;
    if (entries == 0 || entries > entries_.size()) return args;
    const Entry& e = entries_[entries - 1];
    if (e.last.field == Setting::Field::kNone) return args;  // no step yet
    for (size_t i = 0; i < e.kept; ++i) AddStep(args, steps_[i]);
    AddStep(args, e.last);
    return args;
}

std::string SessionCommands::Program(size_t entries) const {
    std::vector<std::string> args = {"tr917", "program"};
    args.insert(args.end(), start_.begin(), start_.end());
    for (std::string& a : Steps(entries)) args.push_back(std::move(a));
    return ShellLine(args);
}

std::string SessionCommands::StepsFile(size_t entries) const {
    std::vector<std::string> texts;
    const std::vector<std::string> args = Steps(entries);
    for (size_t i = 1; i < args.size(); i += 2) texts.push_back(args[i]);  // each after its --then
    return StepsFileText(texts);
}

std::string SessionCommands::ProgramWithFile(const std::string& file) const {
    std::vector<std::string> args = {"tr917", "program"};
    args.insert(args.end(), start_.begin(), start_.end());
    args.insert(args.end(), {"--then-file", file});
    return ShellLine(args);
}

std::string SessionCommands::Diff(size_t entry) const {
    if (entry == 0 || entry > entries_.size()) return {};
    std::vector<std::string> args = {"tr917", "diff"};
    args.insert(args.end(), start_.begin(), start_.end());
    const Entry& e = entries_[entry - 1];
    if (e.sent == 0) return {};
    if (e.sent > 1) {
        for (size_t i = 0; i < e.kept; ++i) AddStep(args, steps_[i]);
    } else {
        for (std::string& a : Steps(entry - 1)) args.push_back(std::move(a));
    }
    args.emplace_back("--");
    for (std::string& a : OptionArgs(ChangeOf(e.last))) args.push_back(std::move(a));
    return ShellLine(args);
}

}  // namespace tool
