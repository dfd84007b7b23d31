// SPDX-License-Identifier: MIT
// Random sessions on the tuner: every control, every output state and
// desktop, both chip addresses and revisions, both property sets, reverts to
// random entries and the defaults. After each change the session command,
// run as a shell runs it, must make the device the tuner holds: the same
// registers, display timing and record (position and ranges included); a
// revert must bring back its entry's registers; a position outside the
// ranges of the last pass is refused and changes nothing; at the end,
// earlier entries' commands and diff commands must make the device as it
// stood after those entries.
//
// TR917_SESSION_SEED picks the first seed (default 1), TR917_SESSION_COUNT the
// number of sessions (default 4) and TR917_SESSION_CHANGES the changes per
// session (default 10); a failure names the seed of its session. The
// defaults keep the test to seconds in CI (about 70 runs of the tool).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "shell_json.h"
#include "tuner.h"

namespace {

using json = nlohmann::json;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoul(text, nullptr, 10) : fallback;
}

// What must be the same: the registers, the last display timing and the
// record as the tuner's state and tr917 program --json give them.
struct Device {
    json registers;
    json timing;
    json device;
    // The record's settings as the page shows them, and the encoder option.
    json settings;
};

// The state a page opens with.
nlohmann::ordered_json StateOf(const tool::Tuner& tuner) {
    return nlohmann::ordered_json::parse(tuner.State());
}

Device OfState(const nlohmann::ordered_json& state) {
    json settings = json::parse(state["values"].dump());
    settings["encoder_option"] = state["device"]["record"]["EncoderOption"];
    return {json::parse(state["registers"].dump()), json::parse(state["timing"].dump()),
            json::parse(state["device"].dump()), settings};
}

// A revert or the defaults arrived at `target`: the record's settings are
// the target's (the output state too, whatever a standard change on the
// way did to it); the registers are, or the entry names those that are
// not; it says it matches only when both are the target's.
void ExpectArrived(const nlohmann::ordered_json& state, const Device& target, const std::string& what) {
    const Device now = OfState(state);
    EXPECT_EQ(now.settings, target.settings) << what;
    json settingsDiffer = json::array();
    for (const auto& [name, value] : target.settings.items()) {
        if (now.settings[name] != value) settingsDiffer.push_back(name);
    }
    json differs = json::array();
    for (size_t reg = 0; reg < 256; ++reg) {
        if (now.registers["values"][reg] != target.registers["values"][reg]) differs.push_back(reg);
    }
    const auto& last = state["last"];
    std::vector<std::string> said(last["settings_differ"].begin(), last["settings_differ"].end());
    std::vector<std::string> want(settingsDiffer.begin(), settingsDiffer.end());
    std::sort(said.begin(), said.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(said, want) << what;
    EXPECT_EQ(json::parse(last["differs"].dump()), differs) << what;
    EXPECT_EQ(last["matches"], differs.empty() && settingsDiffer.empty()) << what;
}

// Runs a copied command line through the shell, with the built tool in place
// of its leading "tr917" and --json after the subcommand; the parsed
// standard output. `folder`: where it is run (the folder a steps file it
// names lies in).
json RunCopied(const std::string& command, const std::string& folder = {}) {
    const std::string prefix = "tr917 ";
    EXPECT_EQ(command.compare(0, prefix.size(), prefix), 0) << command;
    const size_t subcommandEnd = command.find(' ', prefix.size());
    const std::string line = (folder.empty() ? std::string() : "cd '" + folder + "' && ") + "'" +
                             TR917_TOOL_PATH + "' " +
                             command.substr(prefix.size(), subcommandEnd - prefix.size()) +
                             " --json" + command.substr(subcommandEnd);
    return tuner_test::ShellJson(line);
}

void ExpectSame(const Device& want, const json& program, const std::string& what) {
    ASSERT_TRUE(program.is_object()) << what;
    EXPECT_EQ(program["registers"], want.registers) << what;
    EXPECT_EQ(program["timing"], want.timing) << what;
    EXPECT_EQ(program["device"], want.device) << what;
}

// The position shown, sent back, leaves the picture where it was: the same
// display timing and the same scaler registers (0x00..0x09, 0x38, 0x39), as
// long as it lies in the ranges the page offers (X is read on a scale of
// 200, so an X beyond the module's PositionXMax cannot be sent as it is).
void ExpectNotMoved(const nlohmann::ordered_json& before, const nlohmann::ordered_json& after) {
    const auto& shown = before["values"]["position"];
    if (shown[0] > before["ranges"]["x"]["max"]) return;
    EXPECT_EQ(after["timing"], before["timing"]) << "position " << shown.dump() << " sent back";
    for (size_t reg : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x38, 0x39}) {
        EXPECT_EQ(after["registers"]["values"][reg], before["registers"]["values"][reg])
            << "register " << reg << " after the position " << shown.dump() << " was sent back";
    }
}

// A folder of the test's own for a hive, removed with what is in it.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tuner-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// Whether a position lies in the ranges of the last pass.
bool InRanges(const json& position, const nlohmann::ordered_json& state) {
    const auto& ranges = state["ranges"];
    return position[0] >= ranges["x"]["min"] && position[0] <= ranges["x"]["max"] &&
           position[1] >= ranges["y"]["min"] && position[1] <= ranges["y"]["max"];
}

// The position as the page sends it: clamped to the ranges of the last pass.
json Clamped(const json& position, const nlohmann::ordered_json& state) {
    const auto& r = state["ranges"];
    return {std::clamp(position[0].get<int64_t>(), r["x"]["min"].get<int64_t>(), r["x"]["max"].get<int64_t>()),
            std::clamp(position[1].get<int64_t>(), r["y"]["min"].get<int64_t>(), r["y"]["max"].get<int64_t>())};
}

// The command and diff command of history entry `entry` make the device as
// it stood after it; `after[k]` is the device after entry k (0: the start).
// `fromEntryBefore`: the entry is a change of the page, one step.
void ExpectEntryMade(const tool::Tuner& tuner, const std::vector<Device>& after, size_t entry,
                     bool fromEntryBefore = true) {
    const std::string command = tuner.EntryCommand(entry);
    ExpectSame(after[entry], RunCopied(command), command);
    const std::string diffCommand = tuner.EntryDiffCommand(entry);
    if (diffCommand.empty()) {  // an entry that sent nothing
        EXPECT_EQ(after[entry].registers, after[entry - 1].registers) << "entry " << entry;
        return;
    }
    const json diff = RunCopied(diffCommand);
    ASSERT_TRUE(diff.is_object()) << diffCommand;
    EXPECT_EQ(diff["device"], after[entry].device) << diffCommand;
    const json& timing = diff["timing"];
    EXPECT_EQ(timing["after"].is_null() ? timing["before"] : timing["after"], after[entry].timing)
        << diffCommand;
    // A change's diff starts from the entry before; a revert's or the
    // defaults' shows their last step, from where their steps before it
    // left the device: only where it ends is known here.
    const json& want = after[entry].registers["values"];
    if (!fromEntryBefore) {
        for (const json& r : diff["registers_changed"]) {
            EXPECT_EQ(want[r["reg"].get<size_t>()], r["after"]) << diffCommand;
        }
        return;
    }
    json registers = after[entry - 1].registers["values"];
    for (const json& r : diff["registers_changed"]) {
        EXPECT_EQ(registers[r["reg"].get<size_t>()], r["before"]) << diffCommand;
        registers[r["reg"].get<size_t>()] = r["after"];
    }
    EXPECT_EQ(registers, want) << diffCommand;
}

class Session {
public:
    explicit Session(unsigned long seed) : rng_(seed) {}

    template <class T>
    T Pick(const std::vector<T>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng_)];
    }
    int64_t Int(int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng_);
    }
    bool Chance(int percent) { return Int(1, 100) <= percent; }

    tool::RunOptions Start(const std::string& folder) {
        tool::RunOptions o;
        // A hive of the test's own, with stored settings in it half the
        // time, or stored settings given to the temporary hive.
        auto someStored = [this] {
            return "color=" + std::to_string(Int(0, 100)) + " --sharpness " +
                   std::to_string(Int(0, 1000)) + " --scan-size " + std::to_string(Int(-1000, 1000)) +
                   "," + std::to_string(Int(-1000, 1000)) + " --output-format " +
                   std::to_string(Int(1, 4));
        };
        if (Chance(30)) {
            o.hive = folder + "/machine.reg";
            if (Chance(50)) RunCopied("tr917 program --hive " + *o.hive + " --" + someStored());
        } else if (Chance(20)) {
            o.stored = {{0, static_cast<uint32_t>(Int(0, 100))},
                        {5, static_cast<uint32_t>(Int(-1000, 1000))},
                        {4, static_cast<uint32_t>(Int(1, 4))}};
        }
        o.module = TR917_MODULE_PATH;
        o.chip.address = Pick<uint8_t>({0x94, 0xD4});
        o.chip.revision = Pick<uint16_t>({0x0000, 0x0001, 0x0002});
        o.propertySet = Chance(30) ? tool::PropertySet::kControlRange
                                   : tool::PropertySet::kEncoderSetting;
        if (Chance(40)) o.device.outputState = Pick<uint32_t>({TvOn, TvBlank, TvOff, TvDisabled});
        if (Chance(40)) {
            o.device.desktop = Pick<tool::DesktopSize>({{640, 480}, {720, 480}, {720, 576}, {800, 600}});
        }
        // A disabled output has no standard to start with.
        if (Chance(40) && o.device.outputState.value_or(TvOn) != TvDisabled) {
            o.device.standard = Pick(tool::Standards()).bit;
        }
        if (Chance(20)) o.device.brightness = static_cast<int32_t>(Int(0, 100));
        return o;
    }

    // A change the page could send: a control and a value in the range it
    // offers; the position also outside its ranges, and as an arrow key
    // moves it from the position shown. Often the control of the change
    // before (a slider dragged, an arrow held), whose changes the commands
    // may merge.
    json Change(const nlohmann::ordered_json& state) {
        std::vector<nlohmann::ordered_json> controls(state["controls"].begin(),
                                                     state["controls"].end());
        nlohmann::ordered_json control = Pick(controls);
        for (const auto& c : controls) {
            if (c["field"] == previous_ && Chance(40)) control = c;
        }
        previous_ = control["field"];
        const std::string field = control["field"];
        const auto& valid = control["valid"];
        const std::string kind = control["kind"];
        json value;
        if (kind == "int") {
            value = Int(valid["min"], valid["max"]);
        } else if (kind == "choice") {
            value = Pick(std::vector<std::string>(valid.begin(), valid.end()));
        } else if (field == "position" && Chance(50)) {
            const auto& shown = state["values"]["position"];
            const int64_t step = Chance(70) ? 1 : 10;
            const bool x = Chance(50);
            value = {shown[0].get<int64_t>() + (x ? Pick<int64_t>({-step, step}) : 0),
                     shown[1].get<int64_t>() + (x ? 0 : Pick<int64_t>({-step, step}))};
        } else {
            const int64_t beyond = field == "position" && Chance(30) ? 40 : 0;
            value = {Int(valid["x"]["min"].get<int64_t>() - beyond, valid["x"]["max"].get<int64_t>() + beyond),
                     Int(valid["y"]["min"].get<int64_t>() - beyond, valid["y"]["max"].get<int64_t>() + beyond)};
        }
        return {{"field", field}, {"value", value}};
    }

private:
    std::mt19937_64 rng_;
    std::string previous_;
};

TEST(SessionReplay, CommandsMakeTheTunersDevice) {
    const unsigned long first = EnvNumber("TR917_SESSION_SEED", 1);
    const unsigned long sessions = EnvNumber("TR917_SESSION_COUNT", 4);
    const unsigned long changes = EnvNumber("TR917_SESSION_CHANGES", 10);
    for (unsigned long seed = first; seed < first + sessions; ++seed) {
        SCOPED_TRACE("TR917_SESSION_SEED=" + std::to_string(seed));
        Session random(seed);
        const Folder folder;
        tool::RunOptions start = random.Start(folder.path);
        tool::Run run = tool::StartRun(start, start.device.outputState.value_or(TvOn), "tr917 tune");
        tool::Tuner tuner(start, std::move(run));

        std::vector<Device> after = {OfState(StateOf(tuner))};
        std::vector<bool> changeOfThePage = {true};
        ExpectSame(after[0], RunCopied(tuner.SessionCommand()), tuner.SessionCommand());
        for (unsigned long i = 1; i <= changes; ++i) {
            const nlohmann::ordered_json before = StateOf(tuner);
            std::string what;
            std::optional<size_t> revertedTo;
            if (i > 1 && random.Chance(15)) {
                revertedTo = static_cast<size_t>(random.Int(1, static_cast<int64_t>(i - 1)));
                what = "revert to " + std::to_string(*revertedTo);
                const std::optional<tool::ChangeError> error = tuner.Revert({{"index", *revertedTo}});
                ASSERT_FALSE(error) << what << ": " << error->error;
            } else if (i > 1 && random.Chance(8)) {
                what = "defaults";
                const std::optional<tool::ChangeError> error = tuner.Defaults(json::object());
                ASSERT_FALSE(error) << what << ": " << error->error;
            } else {
                const bool sendBack = random.Chance(15);
                json change = sendBack ? json{{"field", "position"},
                                              {"value", before["values"]["position"]}}
                                       : random.Change(before);
                if (change["field"] == "position" && !InRanges(change["value"], before)) {
                    // Refused, nothing changed; the page sends it clamped.
                    const std::optional<tool::ChangeError> refused = tuner.Change(change);
                    EXPECT_TRUE(refused && refused->field == "position") << change.dump();
                    EXPECT_EQ(StateOf(tuner)["version"], before["version"]) << change.dump();
                    change["value"] = Clamped(change["value"], before);
                }
                what = change.dump();
                const std::optional<tool::ChangeError> error = tuner.Change(change);
                ASSERT_FALSE(error) << what << ": " << error->error;
                if (sendBack) ExpectNotMoved(before, StateOf(tuner));
            }
            const nlohmann::ordered_json state = StateOf(tuner);
            after.push_back(OfState(state));
            changeOfThePage.push_back(revertedTo || what == "defaults" ? false : true);
            const std::string command = tuner.SessionCommand();
            const size_t newest = state["history_size"].get<size_t>();
            EXPECT_EQ(tuner.EntryCommand(newest), command);
            const std::optional<nlohmann::ordered_json> asked = tuner.Commands(std::nullopt);
            ASSERT_TRUE(asked);
            EXPECT_EQ((*asked)["entry"], newest);
            EXPECT_EQ((*asked)["command"], command);
            EXPECT_EQ(*asked, tuner.Commands(newest));
            ExpectSame(after.back(), RunCopied(command), what + "\n" + command);
            // A revert and the defaults arrive at their target's record and
            // say whether its registers came back (a register the module
            // wrote since and no pass clears stays).
            if (revertedTo) ExpectArrived(state, after[*revertedTo], what);
            if (what == "defaults") ExpectArrived(state, after[0], what);
            if (HasFailure()) return;
        }
        // The session as a steps file and the short command that reads it.
        const std::optional<nlohmann::ordered_json> asked = tuner.Commands(std::nullopt);
        ASSERT_TRUE(asked);
        const auto& file = (*asked)["steps_file"];
        std::ofstream(folder.path + "/" + file["name"].get<std::string>()) << file["text"].get<std::string>();
        const std::string fileCommand = (*asked)["file_command"];
        ExpectSame(after.back(), RunCopied(fileCommand, folder.path), fileCommand);
        // Earlier entries, and the diff command of one.
        for (int k = 0; k < 2; ++k) {
            const size_t entry = static_cast<size_t>(random.Int(1, static_cast<int64_t>(changes)));
            ExpectEntryMade(tuner, after, entry, changeOfThePage[entry]);
        }
    }
}

// A tuner on the built module, started with the options `start` sets.
std::unique_ptr<tool::Tuner> StartedWith(const std::function<void(tool::RunOptions&)>& start) {
    tool::RunOptions options;
    options.module = TR917_MODULE_PATH;
    start(options);
    tool::Run run = tool::StartRun(options, options.device.outputState.value_or(TvOn), "tr917 tune");
    return std::make_unique<tool::Tuner>(options, std::move(run));
}

// Sessions that once failed, and merged commands: each change's
// command, every entry's command and diff command make the tuner's device;
// the session command has `steps` --then steps.
struct KnownChange {
    std::string field;
    json value;               // or, when null, `move` from the position shown
    std::array<int, 2> move{};
};
struct KnownSession {
    const char* name;
    std::function<void(tool::RunOptions&)> start;
    std::vector<KnownChange> changes;
    size_t steps;
};
void PrintTo(const KnownSession& s, std::ostream* os) { *os << s.name; }

class KnownSessionTest : public ::testing::TestWithParam<KnownSession> {};

TEST_P(KnownSessionTest, CommandsMakeTheTunersDevice) {
    const KnownSession& c = GetParam();
    const std::unique_ptr<tool::Tuner> started = StartedWith(c.start);
    tool::Tuner& tuner = *started;
    std::vector<Device> after = {OfState(StateOf(tuner))};
    for (const KnownChange& k : c.changes) {
        const nlohmann::ordered_json before = StateOf(tuner);
        const auto& shown = before["values"]["position"];
        const json value = k.value.is_null() ? json{shown[0].get<int>() + k.move[0],
                                                    shown[1].get<int>() + k.move[1]}
                                             : k.value;
        const std::optional<tool::ChangeError> error = tuner.Change({{"field", k.field}, {"value", value}});
        ASSERT_FALSE(error) << error->error;
        after.push_back(OfState(StateOf(tuner)));
        ExpectSame(after.back(), RunCopied(tuner.SessionCommand()), tuner.SessionCommand());
    }
    for (size_t entry = 1; entry <= c.changes.size(); ++entry) ExpectEntryMade(tuner, after, entry);
    const std::string command = tuner.SessionCommand();
    size_t steps = 0;
    for (size_t at = command.find(" --then "); at != std::string::npos; at = command.find(" --then ", at + 1)) {
        ++steps;
    }
    EXPECT_EQ(steps, c.steps) << command;
    EXPECT_NE(command.find(std::string(" --module ") + TR917_MODULE_PATH), std::string::npos) << command;
}

KnownChange Set(std::string field, json value) { return {std::move(field), std::move(value)}; }
KnownChange Move(int dx, int dy) { return {"position", nullptr, {dx, dy}}; }
void Defaults(tool::RunOptions&) {}

INSTANTIATE_TEST_SUITE_P(
    Sessions, KnownSessionTest,
    ::testing::Values(
        KnownSession{"blank", Defaults, {Set("output_state", "blank")}, 1},
        KnownSession{"off_then_brightness", Defaults,
                     {Set("output_state", "off"), Set("brightness", 80)}, 2},
        KnownSession{"disabled_then_on", Defaults,
                     {Set("output_state", "disabled"), Set("output_state", "on")}, 2},
        KnownSession{"desktop_720x576", Defaults, {Set("desktop", "720x576"), Move(1, 0)}, 2},
        KnownSession{"chip_at_0xD4", [](tool::RunOptions& o) { o.chip.address = 0xD4; },
                     {Set("brightness", 60)}, 1},
        KnownSession{"revision_0", [](tool::RunOptions& o) { o.chip.revision = 0; },
                     {Set("standard", "ntsc-m")}, 1},
        // Away from the programmed position and back, in blank, where a full
        // pass of a position change undoes the blanking: not merged.
        KnownSession{"arrow_away_and_back_in_blank",
                     [](tool::RunOptions& o) { o.device.outputState = TvBlank; },
                     {Move(1, 0), Move(-1, 0)}, 2},
        KnownSession{"arrows_held", Defaults, {Move(0, 1), Move(0, 1), Move(1, 0)}, 1},
        KnownSession{"slider_dragged", Defaults,
                     {Set("brightness", 10), Set("brightness", 20), Set("brightness", 30)}, 1},
        KnownSession{"output_format_in_off", [](tool::RunOptions& o) { o.device.outputState = TvOff; },
                     {Set("output_format", 1), Set("output_format", 4), Set("output_state", "on")},
                     2},
        // A tuner started from a copied command: its own --then steps first.
        KnownSession{"started_with_then",
                     [](tool::RunOptions& o) {
                         o.steps = {*tool::ReadStep("output-state=disabled", nullptr),
                                    *tool::ReadStep("brightness=20", nullptr)};
                     },
                     {Set("output_state", "on"), Set("brightness", 30)}, 4}),
    [](const ::testing::TestParamInfo<KnownSession>& info) { return std::string(info.param.name); });

// Reverts and the defaults where a standard change on the way turns the
// output on: each ends in its target's output state and standard, says so
// only when it did, and its session command makes the same device. A step
// is a change {field, value}, a revert {"revert": N} or {"defaults"}.
struct KnownArrival {
    const char* name;
    std::function<void(tool::RunOptions&)> start;
    std::vector<json> steps;
    const char* outputState;  // the output state it must end in
    const char* standard;
};
void PrintTo(const KnownArrival& a, std::ostream* os) { *os << a.name; }

class KnownArrivalTest : public ::testing::TestWithParam<KnownArrival> {};

TEST_P(KnownArrivalTest, EndsWhereItsTargetWas) {
    const KnownArrival& c = GetParam();
    const std::unique_ptr<tool::Tuner> started = StartedWith(c.start);
    tool::Tuner& tuner = *started;
    std::vector<Device> after = {OfState(StateOf(tuner))};
    for (const json& step : c.steps) {
        std::optional<tool::ChangeError> error;
        std::optional<size_t> target;
        if (step.contains("revert")) {
            target = step["revert"].get<size_t>();
            error = tuner.Revert({{"index", *target}});
        } else if (step.contains("defaults")) {
            target = 0;
            error = tuner.Defaults(json::object());
        } else {
            error = tuner.Change(step);
        }
        ASSERT_FALSE(error) << step.dump() << ": " << error->error;
        const nlohmann::ordered_json state = StateOf(tuner);
        after.push_back(OfState(state));
        if (target) ExpectArrived(state, after[*target], step.dump());
        ExpectSame(after.back(), RunCopied(tuner.SessionCommand()), tuner.SessionCommand());
    }
    EXPECT_EQ(after.back().settings["output_state"], c.outputState);
    EXPECT_EQ(after.back().settings["standard"], c.standard);
}

json To(const char* field, json value) { return {{"field", field}, {"value", std::move(value)}}; }
json RevertTo(size_t entry) { return {{"revert", entry}}; }
const json kDefaults = {{"defaults", true}};
auto StartIn(uint32_t outputState, uint32_t standard) {
    return [=](tool::RunOptions& o) {
        o.device.outputState = outputState;
        o.device.standard = standard;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, KnownArrivalTest,
    ::testing::Values(
        KnownArrival{"defaults_after_a_standard_in_off", StartIn(TvOff, VP_TV_STANDARD_NTSC_M),
                     {To("standard", "pal-i"), kDefaults}, "off", "ntsc-m"},
        KnownArrival{"defaults_after_a_standard_in_blank", StartIn(TvBlank, VP_TV_STANDARD_NTSC_M),
                     {To("standard", "pal-i"), kDefaults}, "blank", "ntsc-m"},
        // Entry 2 was on: the standard change of entry 1 turned it on.
        KnownArrival{"revert_past_an_output_turned_off", StartIn(TvBlank, VP_TV_STANDARD_NTSC_M),
                     {To("standard", "ntsc-j"), To("brightness", 70), To("output_state", "off"),
                      RevertTo(2)},
                     "on", "ntsc-j"},
        // NTSC-M and NTSC-J program the same registers: only the record
        // tells them apart.
        KnownArrival{"revert_to_a_standard_of_the_same_registers", StartIn(TvOn, VP_TV_STANDARD_NTSC_M),
                     {To("standard", "ntsc-j"), To("standard", "ntsc-m"), RevertTo(1)},
                     "on", "ntsc-j"},
        KnownArrival{"revert_then_defaults_in_off", StartIn(TvOff, VP_TV_STANDARD_PAL_B),
                     {To("output_state", "on"), To("standard", "ntsc-m"), RevertTo(1),
                      To("output_state", "blank"), kDefaults},
                     "off", "pal-b"}),
    [](const ::testing::TestParamInfo<KnownArrival>& info) { return std::string(info.param.name); });

// Each control says whether the device holds a value it offers, so that a
// page can say so: a start value or a stored setting beyond a control's
// range, a disabled output's missing standard; a change back into the
// range makes it true again for that control.
struct HeldOutside {
    const char* name;
    std::function<void(tool::RunOptions&)> start;
    std::vector<std::string> outside;  // the controls whose value lies outside
    json change;                       // then
    std::vector<std::string> after;    // and those outside after it
};
void PrintTo(const HeldOutside& h, std::ostream* os) { *os << h.name; }

class HeldOutsideTest : public ::testing::TestWithParam<HeldOutside> {};

std::vector<std::string> Outside(const nlohmann::ordered_json& state) {
    std::vector<std::string> fields;
    for (const auto& c : state["controls"]) {
        if (!c["in_range"].get<bool>()) fields.push_back(c["field"]);
    }
    return fields;
}

TEST_P(HeldOutsideTest, ControlsSayWhetherTheValueIsOffered) {
    const HeldOutside& c = GetParam();
    const std::unique_ptr<tool::Tuner> tuner = StartedWith(c.start);
    EXPECT_EQ(Outside(StateOf(*tuner)), c.outside);
    ASSERT_FALSE(tuner->Change(c.change)) << c.change.dump();
    EXPECT_EQ(Outside(StateOf(*tuner)), c.after) << c.change.dump();
    EXPECT_EQ(Outside(json::parse(tuner->Delta())), c.after) << c.change.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, HeldOutsideTest,
    ::testing::Values(
        HeldOutside{"the_defaults", Defaults, {}, To("brightness", 60), {}},
        HeldOutside{"a_stored_color_of_300",
                    [](tool::RunOptions& o) { o.stored = {{0, 300u}}; }, {"color"}, To("color", 100), {}},
        HeldOutside{"brightness_400_and_flicker_minus_1",
                    [](tool::RunOptions& o) {
                        o.device.brightness = 400;
                        o.device.flicker = -1;
                    },
                    {"brightness", "flicker"}, To("brightness", 70), {"flicker"}},
        HeldOutside{"disabled", [](tool::RunOptions& o) { o.device.outputState = TvDisabled; },
                    {"standard"}, To("output_state", "on"), {}}),
    [](const ::testing::TestParamInfo<HeldOutside>& info) { return std::string(info.param.name); });

// The position shown is what the last pass programmed, in the ranges of
// that pass: after the start 100,100 (not the centred 102,57 of the
// record); after a desktop change whose range of Y is smaller, within it.
TEST(TunerPositionTest, ShowsWhatTheLastPassProgrammed) {
    tool::RunOptions start;
    start.module = TR917_MODULE_PATH;
    tool::Run run = tool::StartRun(start, TvOn, "tr917 tune");
    tool::Tuner tuner(start, std::move(run));
    nlohmann::ordered_json state = StateOf(tuner);
    EXPECT_EQ(state["values"]["position"], nlohmann::ordered_json({100, 100}));
    EXPECT_EQ(state["device"]["position"], nlohmann::ordered_json({{"x", 102}, {"y", 57}}));
    ASSERT_FALSE(tuner.Change({{"field", "desktop"}, {"value", "720x576"}}));
    state = StateOf(tuner);
    const auto& shown = state["values"]["position"];
    EXPECT_EQ(shown[1], state["ranges"]["y"]["max"]) << state["ranges"].dump();
    EXPECT_LT(shown[1].get<int>(), 57);
    EXPECT_EQ(shown[0], 102);
}

// A revert finds the settings, the position and the registers after its
// target from the checkpoint at or before it (one every 64 entries) and the
// entries since, a change by its own value, a revert or the defaults by the
// settings they left. Targets on either side of a checkpoint, and a revert
// (to entry 2, before most settings were first given) and the defaults
// among the entries since, must bring back what the device showed after
// the target: its values and position, and as "differs" the registers that
// do not hold what they held then.
TEST(TunerRevertTest, BringsBackEntriesOnEitherSideOfACheckpoint) {
    tool::RunOptions start;
    start.module = TR917_MODULE_PATH;
    tool::Run run = tool::StartRun(start, TvOn, "tr917 tune");
    tool::Tuner tuner(start, std::move(run));
    struct Shown {
        nlohmann::ordered_json values;
        nlohmann::ordered_json registers;
    };
    auto shown = [&tuner] {
        const nlohmann::ordered_json state = StateOf(tuner);
        return Shown{state["values"], state["registers"]["values"]};
    };
    std::vector<Shown> after = {shown()};  // after entry k (0: the start)
    auto expectBack = [&](size_t target) {
        SCOPED_TRACE("revert to " + std::to_string(target));
        ASSERT_FALSE(tuner.Revert({{"index", target}}));
        const nlohmann::ordered_json state = StateOf(tuner);
        EXPECT_EQ(state["values"], after[target].values);
        json differs = json::array();
        for (size_t reg = 0; reg < 256; ++reg) {
            if (state["registers"]["values"][reg] != after[target].registers[reg]) differs.push_back(reg);
        }
        EXPECT_EQ(state["last"]["differs"], differs);
        after.push_back(shown());
    };
    // Settings of every kind, each changed again every few entries, with a
    // scan size (which resets the overscan), standards and desktops whose
    // passes move the position's ranges, and the position moved a step in
    // them. The output stays on: a full pass turns a blanked or switched-off
    // output on again without a change of the setting, so the output state
    // shown after an entry is not always the one a revert to it restores.
    auto change = [&tuner](size_t i) -> json {
        const int v = static_cast<int>(i);
        if (i % 10 == 3) {
            const nlohmann::ordered_json state = StateOf(tuner);
            const json moved = {state["values"]["position"][0].get<int>() + (i % 4 == 1 ? 1 : -1),
                                state["values"]["position"][1]};
            return {{"field", "position"}, {"value", Clamped(moved, state)}};
        }
        switch (i % 9) {
            case 0: return {{"field", "brightness"}, {"value", v % 100}};
            case 1: return {{"field", "standard"}, {"value", i % 2 ? "ntsc-m" : "pal-b"}};
            case 2: return {{"field", "overscan"}, {"value", {v % 50, v % 30}}};
            case 3: return {{"field", "scan_size"}, {"value", {v % 40, -(v % 20)}}};
            case 4: return {{"field", "desktop"}, {"value", i % 4 ? "800x600" : "720x576"}};
            case 5: return {{"field", "color"}, {"value", v % 100}};
            case 6: return {{"field", "chroma_filter"}, {"value", v % 2}};
            case 7: return {{"field", "contrast"}, {"value", (v * 7) % 100}};
            default: return {{"field", "flicker"}, {"value", (v * 13) % 1000}};
        }
    };
    for (size_t i = 1; i <= 130; ++i) {
        if (i == 40) {
            ASSERT_FALSE(tuner.Defaults(json::object()));
            after.push_back(shown());
        } else if (i == 100 || i == 129) {
            expectBack(i == 100 ? 2 : 60);
        } else {
            const json body = change(i);
            ASSERT_FALSE(tuner.Change(body)) << body.dump();
            after.push_back(shown());
        }
    }
    for (size_t target : {63, 64, 65, 127, 128, 129, 100, 40, 1}) expectBack(target);
}

}  // namespace
