// The commands that make a tuned device again: the start options as the
// session was started (the chip, the module, the bus and every setting, and
// the stored settings that Initialize loaded as --stored: the session may
// have saved others into the hive since), then each change of the session
// as a --then step, in the order the page sent them. Running the command for entry N gives the registers,
// the timing and the record that the device had after entry N; running the
// diff command for entry N shows that entry's change from the device as it
// stood before it.
#ifndef TR917_TOOL_SESSION_COMMANDS_H
#define TR917_TOOL_SESSION_COMMANDS_H

#include <string>
#include <vector>

#include "run.h"
#include "steps.h"

namespace tool {

class SessionCommands {
public:
    // `start`: the options the session was started with; `session`: the
    // device they started.
    SessionCommands(const RunOptions& start, const Session& session);

    // One more change, as the page sent it (one setting).
    void Add(const DeviceOptions& change);
    size_t size() const { return steps_.size(); }

    // tr917 program ... that makes the device as it stood after the first
    // `entries` changes (0: the start).
    std::string Program(size_t entries) const;
    // tr917 diff ... -- CHANGE for entry `entry` (1-based): the device as it
    // stood before the entry, then the entry's change.
    std::string Diff(size_t entry) const;

private:
    std::vector<std::string> start_;  // the start options, start --then steps included
    std::vector<Step> steps_;
};

}  // namespace tool

#endif
