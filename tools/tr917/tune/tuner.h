// The device behind tr917 tune: a started run, the changes a page asks for,
// each checked against the range the page offers and then sent as the
// requests a host makes for it (the requests tr917 diff sends), and the state
// that every page shows. Not tied to HTTP; every call into the module goes
// through one lock.
#ifndef TR917_TOOL_TUNER_H
#define TR917_TOOL_TUNER_H

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "run.h"
#include "session_commands.h"

namespace tool {

// A change refused before it reaches the module: the field and what is valid.
struct ChangeError {
    std::string field;
    std::string error;  // "brightness: 140 is out of range; valid 0..100"
    nlohmann::ordered_json valid;
};

class Tuner {
public:
    // `start` are the options the run was started with; `run` a started run.
    Tuner(RunOptions start, Run run);

    // Checks {"field": F, "value": V} and, when valid, sends the change.
    // Returns the error without touching the device when it is not.
    std::optional<ChangeError> Change(const nlohmann::json& body);

    // Everything a page shows, and a counter that grows with every change.
    nlohmann::ordered_json State() const;
    uint64_t Version() const;
    // The picture of the device as it stands (empty when the module reported
    // no timing yet).
    std::string PictureSvg() const;
    // The session's bus traffic as a VCD waveform.
    std::string Vcd() const;
    // The seven stored settings as the module holds them, as a .reg file for
    // regedit.
    std::string RegFile() const;

    // The command that makes the device as it stands: tr917 program with
    // every start option and every change of the session as a --then step,
    // in order.
    std::string SessionCommand() const;
    // For history entry `index` (1-based): the tr917 program command that
    // makes the device as it stood after the entry, and the tr917 diff
    // command that shows the entry's change alone.
    std::string EntryCommand(size_t index) const;
    std::string EntryDiffCommand(size_t index) const;

private:
    struct Entry {
        size_t index = 0;
        std::string field;
        nlohmann::ordered_json value;  // as sent (a position brought into its ranges)
        bool result = false;
        size_t firstCall = 0;  // the calls of the change, [firstCall, lastCall)
        size_t lastCall = 0;
        nlohmann::ordered_json held;  // what a get reads back afterwards
        std::vector<uint8_t> mismatches;  // on a real bus: registers not holding what was written
    };

    // The page's controls: each field with its kind and valid values.
    nlohmann::ordered_json Controls() const;
    std::optional<ChangeError> Parse(const nlohmann::json& body, DeviceOptions* change) const;
    nlohmann::ordered_json ReadBack(const std::string& field);
    std::vector<uint8_t> Verify(size_t firstCall);
    nlohmann::ordered_json StateLocked() const;

    mutable std::mutex lock_;
    RunOptions start_;
    Run run_;
    SessionCommands commands_;
    std::vector<Entry> history_;
    std::array<uint8_t, 256> before_{};  // the registers before the last change
    uint64_t version_ = 0;
};

}  // namespace tool

#endif
