// SPDX-License-Identifier: MIT
// The device behind tr917 tune: a started run, the changes a page asks for,
// each checked against the range the page offers and then sent as the
// requests a host makes for it (the requests tr917 diff sends), and the state
// that every page shows. Not tied to HTTP; every call into the module goes
// through one lock.
//
// A session may run all day, so nothing here costs more as it grows: a
// change's message carries only what that change did; the history is kept
// compact and read a page at a time; the bus traffic is kept as runs of I2C
// events in blocks that never move (BusEventLog), so that a waveform can be
// drawn from a snapshot of them outside the lock.
#ifndef TR917_TOOL_TUNER_H
#define TR917_TOOL_TUNER_H

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bus_event_log.h"
#include "device_lock.h"
#include "history.h"
#include "run.h"
#include "session_commands.h"
#include "settings_file.h"
#include "wire.h"

namespace tool {

// A change refused before it reaches the module: the field and what is valid.
struct ChangeError {
    std::string field;
    std::string error;  // "brightness: 140 is out of range; valid 0..100"
    nlohmann::ordered_json valid;
};

// The numbers of a body that are no integer its JSON holds exactly (1e30,
// 50.0, 123456789012345678901234567890), each as it was sent, by its path
// in the body ("value", "value[1]"): a refusal names them so, not as the
// double that was read.
using SentNumbers = std::map<std::string, std::string>;

class Tuner {
public:
    // How many history entries a page of the history holds at most.
    static constexpr size_t kHistoryPage = 200;

    // `start` are the options the run was started with; `run` a started run.
    Tuner(RunOptions start, Run run);

    // Checks {"field": F, "value": V} and, when valid, sends the change.
    // Returns the error without touching the device when it is not.
    std::optional<ChangeError> Change(const nlohmann::json& body, const SentNumbers& sent = {});
    // {"index": N}: brings the device to the settings history entry N left,
    // through the same requests as a change, and checks the registers and
    // the record's settings against those recorded after entry N.
    std::optional<ChangeError> Revert(const nlohmann::json& body, const SentNumbers& sent = {});
    // {}: the device back to the session's start: every setting, the
    // standard, desktop and output state as the record held them then.
    std::optional<ChangeError> Defaults(const nlohmann::json& body, const SentNumbers& sent = {});

    // What the last change did, as every open page is sent it: its entry,
    // its calls and accesses, the registers it wrote, and the values,
    // ranges, timing and raster afterwards. Its size does not depend on how
    // long the session is.
    std::string Delta() const;
    // Everything a page shows when it opens: the above, all registers, and
    // the newest page of the history.
    std::string State() const;
    // Up to `count` entries older than entry `before`, newest first.
    nlohmann::ordered_json History(size_t before, size_t count) const;
    // The picture of the device as it stands (empty when the module reported
    // no timing yet).
    std::string PictureSvg() const;
    // The session's bus traffic so far, and the speed to draw it at.
    BusEventLog::Snapshot Wire() const;
    wire::Speed speed() const;
    // The seven stored settings as the module holds them, as a .reg file for
    // regedit or an INF file, as tr917 settings --export writes them.
    std::string SettingsFile(SettingsFormat format) const;

    // The command that makes the device as it stands: tr917 program with
    // every start option and every step the session sent as a --then step,
    // in order.
    std::string SessionCommand() const;
    // For history entry `index` (1-based): the tr917 program command that
    // makes the device as it stood after the entry, and the tr917 diff
    // command that shows the entry's change alone. Built when asked for.
    std::string EntryCommand(size_t index) const;
    std::string EntryDiffCommand(size_t index) const;
    // {"entry", "command", "diff_command", "steps_file": {"name", "text"},
    // "file_command"} for history entry `entry`, or for the newest (the
    // session's command; entry 0 and a null diff_command before the first
    // change); nullopt for an entry the history lacks. The steps file and
    // the command that reads it make the same device as the command, for a
    // session too long for one command line.
    // Pushes and history pages carry no command: their text grows with the
    // session.
    std::optional<nlohmann::ordered_json> Commands(std::optional<size_t> entry) const;

private:
    using Entry = tool::History::Entry;
    // An entry as it is made, before it is kept.
    struct Made {
        Entry entry;
        tool::History::After after;
        tool::History::Arrival arrival;  // a revert's or the defaults'
    };

    // The page's controls: each field with its kind and valid values.
    nlohmann::ordered_json Controls() const;
    std::optional<ChangeError> Parse(const nlohmann::json& body, const SentNumbers& sent,
                                     DeviceOptions* change) const;
    // The entry of the steps `send` makes, each through SendStep, with the
    // registers and the record's settings they leave, for the history.
    template <typename F>
    Made Record(Entry entry, F&& send);
    // Brings the device to `goal` (every setting as a record holds it) one
    // setting at a time, each step sent alone and only where the record, as
    // the steps before left it, differs. The steps go into the session's
    // commands as they were sent.
    bool StepTowards(const DeviceOptions& goal, std::vector<SessionCommands::Sent>& sent);
    // A revert's or the defaults' entry towards `target`: its steps, and
    // what differs from the target afterwards.
    Made Arrive(Entry entry, const tool::History::After& target);
    // One step: its requests sent, kept for the session's commands.
    bool SendStep(const DeviceOptions& step, std::vector<SessionCommands::Sent>& sent);
    // Every setting as the record holds it now, the position as the last
    // full pass programmed it.
    DeviceOptions Now() const;
    // Where the changes go to a real bus, the device lock, else nothing.
    std::optional<ChangeError> LockDevice(std::unique_ptr<DeviceLock>* held) const;
    // The value of a change's control read back afterwards, into its entry.
    void ReadBack(Entry& entry);
    std::vector<uint8_t> Verify();
    nlohmann::ordered_json EntryJson(size_t index) const;
    // The message without the last change (its "last" null), and the text
    // of `head` with the last change added.
    nlohmann::ordered_json DeltaHead() const;
    std::string DeltaText(const nlohmann::ordered_json& head) const;

    mutable std::mutex lock_;
    RunOptions start_;
    Run run_;
    SessionCommands commands_;
    tool::History history_;  // every entry, compact (history.h)
    std::vector<uint8_t> mismatches_;  // on a real bus: registers the last change did not leave as written
    std::array<uint8_t, 256> before_{};  // the registers before the last change
    size_t lastSets_ = 0;  // of the calls since the last change began, its requests
    BusEventLog wire_;
    uint64_t version_ = 0;
};

}  // namespace tool

#endif
