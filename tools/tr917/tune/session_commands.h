// SPDX-License-Identifier: MIT
// The commands that make a tuned device again: the start options as the
// session was started (the chip, the module, the bus and every setting, and
// the stored settings that Initialize loaded as --stored: the session may
// have saved others into the hive since), then each step the session sent
// as a --then step, in the order it sent them: a change of the page is one
// step, a revert or the defaults one step a setting. Running the command
// for entry N gives the registers, the timing and the record that the
// device had after entry N; running the diff command for entry N shows
// that entry's change (its last step) from the device as it stood before
// it.
//
// A step that follows a step of the same setting replaces it in the
// commands where the two make exactly what the second alone makes: for the
// settings whose request rewrites only the register groups they feed
// (brightness, contrast, flicker, the encoder settings but the scan size),
// when both returned TRUE; for the position also, unless the first moved
// the picture away from the position last programmed before it and the
// second moves it back there (the second alone would then run no pass).
#ifndef TR917_TOOL_SESSION_COMMANDS_H
#define TR917_TOOL_SESSION_COMMANDS_H

#include <deque>
#include <string>
#include <vector>

#include "run.h"
#include "setting.h"
#include "steps.h"

namespace tool {

class SessionCommands {
public:
    // `start`: the options the session was started with; `session`: the
    // device they started.
    SessionCommands(const RunOptions& start, const Session& session);

    // One step as the device was sent it (one setting), with the record
    // before it and whether every call of it returned TRUE.
    struct Sent {
        DeviceOptions change;
        DeviceRecord before;
        bool result = false;
    };
    // One more entry: the steps it sent, in order (a change of the page one,
    // a revert or the defaults one a setting).
    void Add(const std::vector<Sent>& steps);
    size_t size() const { return entries_.size(); }

    // tr917 program ... that makes the device as it stood after the first
    // `entries` changes (0: the start).
    std::string Program(size_t entries) const;
    // The same as a steps file and the command that reads it, for a
    // session too long for one command line: the file holds the steps
    // after the start, the command reads it as --then-file `file`.
    std::string StepsFile(size_t entries) const;
    std::string ProgramWithFile(const std::string& file) const;
    // tr917 diff ... -- CHANGE for entry `entry` (1-based): the device as it
    // stood before the entry's last step (for an entry of one step, before
    // the entry), then that step.
    std::string Diff(size_t entry) const;

private:
    // The --then steps after an entry: the first `kept` of steps_, then the
    // step of `last` (which a later merge may have replaced in steps_), its
    // text made when a command is asked for. `sent`: the entry's steps, 0,
    // 1 or 2 for more (all but its last among the kept).
    struct Entry {
        size_t kept = 0;
        Setting last;
        uint8_t sent = 0;
    };
    std::vector<std::string> Steps(size_t entries) const;
    void Push(const Sent& sent);

    // Both grow without copying or spare room, as the history does. A step
    // is kept as its setting; its text is made from it when asked for.
    std::vector<std::string> start_;  // the start options, start --then steps included
    std::deque<Setting> steps_;        // as of the last entry, merged
    std::deque<Entry> entries_;
    // For the last of steps_: whether a change may merge into it, and the
    // position last programmed before it.
    bool lastMergeable_ = false;
    Pair lastProgrammedBefore_;
};

}  // namespace tool

#endif
