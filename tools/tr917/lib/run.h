// SPDX-License-Identifier: MIT
// What the commands and the tune server share on top of a Session: the
// options of a device run, their checks, starting a device with its hive and
// bus, the waveform writer, and the error kinds with their exit statuses:
//   0  done
//   1  the module answered FALSE, or the module or the hive could not be used
//   2  the command line is wrong (thrown as UsageError)
#ifndef TR917_TOOL_RUN_H
#define TR917_TOOL_RUN_H

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hive.h"
#include "real_bus.h"
#include "run_error.h"
#include "session.h"
#include "steps.h"
#include "values.h"
#include "wire.h"

namespace tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A command line that cannot be carried out as given: one line, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `text` broken into lines of at most 90 columns, after a blank line; for
// the long descriptions under a subcommand's options.
std::string Wrap(const std::string& text);

// One line on standard error: "tr917 <command>: <text>".
void ReportError(const std::string& command, const std::string& text);

// ---- Shared by program, diff and picture -------------------------------------

// The options of a device run: the settings, the chip, the module, the hive
// and the output form.
struct RunOptions {
    DeviceOptions device;
    std::vector<Step> steps;  // --then, sent after the start requests
    ChipOptions chip;
    PropertySet propertySet = PropertySet::kEncoderSetting;
    std::optional<std::string> module;
    std::optional<std::string> hive;
    // --stored: values the temporary hive holds before Initialize, by their
    // index in kPersistedSettings.
    std::vector<std::pair<size_t, uint32_t>> stored;
    BusOptions bus;
    bool json = false;
    bool trace = false;
    bool bytes = false;
    std::vector<uint32_t> failSteps;  // --fail-step, counted from the start of the run
    std::optional<std::string> vcd;   // --vcd FILE
    std::optional<wire::Speed> busSpeed;
    bool recordWire = false;  // keep the bus as I2C events without --vcd (check-trace)
};

// --module, --hive, --stored.
void AddModuleOptions(CLI::App& app, RunOptions& options);
// --fail-step.
void AddFaultOption(CLI::App& app, RunOptions& options);
// --vcd, --bus-speed.
void AddWaveformOptions(CLI::App& app, RunOptions& options);

// What --vcd wrote.
struct WaveformSummary {
    std::string file;
    wire::Speed speed = wire::Speed::k100k;
    wire::Totals totals;
    uint64_t durationNs = 0;
};
// Writes the run's bus traffic as a VCD when --vcd was given; throws
// RunError when the file cannot be written.
std::optional<WaveformSummary> WriteWaveform(const RunOptions& options, const Session& session);
// "\nBus waveform\n  wrote FILE: 586 bytes in 151 accesses: 13.9 ms at 400 kHz\n"
void AppendWaveform(std::string& out, const WaveformSummary& waveform);
nlohmann::ordered_json WaveformJson(const WaveformSummary& waveform);

// "Color=70": a stored setting by its name in the hive and a 32-bit value.
std::optional<std::pair<size_t, uint32_t>> ReadStoredSetting(std::string_view text,
                                                             std::string* error);
std::string StoredSettingText(size_t index, uint32_t value);

// Checks the combinations that the options' own readers cannot see.
void CheckStartOptions(const RunOptions& options);

// A started device with the hive it runs on; its calls stop at the first
// FALSE.
struct Run {
    // With --bus: the device lock, held from before Initialize until the run
    // ends (or is released).
    std::unique_ptr<DeviceLock> lock;
    std::unique_ptr<RealBus> real;  // with --bus; outlives the session
    std::unique_ptr<HiveScope> hive;
    std::unique_ptr<Session> session;
    bool failed = false;
    // Initialize or a start request returned FALSE (a --then change aside).
    bool startFailed = false;
    std::vector<std::string> notes;

    // The run's calls, sent until one returns FALSE; true when all returned
    // TRUE.
    bool Send(std::vector<Request>& requests);
    // The last call that returned FALSE: "Initialize returned FALSE in state
    // on; the output is now in disabled".
    std::string FailureText() const;
};

// Sets up the hive (temporary unless --hive), loads the module, opens the
// real bus with --bus (asking before it writes, as `command`) and takes the
// device lock of both encoder addresses on it, and calls
// Initialize with the start options, then sends the start requests, then
// each --then change as tr917 tune sends it (each also after a FALSE; the
// run counts as failed when any call of it returned FALSE). Throws RunError
// when the module, the hive or the bus cannot be used.
Run StartRun(const RunOptions& options, uint32_t outputState,
             const std::string& command = "tr917");

// How a change after the start goes, for tune, diff and --then: a desktop as a
// mode change, an output state as SetOutputState after the other requests.
inline constexpr RequestPlan kChangePlan{true, true, true};

// Sends each step's requests, each step also after one that returned FALSE;
// run.failed afterwards when any call so far returned FALSE.
void SendSteps(Run& run, const std::vector<Step>& steps, PropertySet set);

// "simulated TR917 at 0x94, revision 0x0001" or "a TR917 on /dev/i2c-0 (...)".
std::string WhereText(const RunOptions& options, const Run& run);
// The chip JSON object, with "bus" on a real bus.
nlohmann::ordered_json WhereJson(const RunOptions& options, const Run& run);

// Notes that only the run can tell (a position beyond the range the pass
// computed).
std::vector<std::string> RunNotes(const DeviceOptions& options, const DeviceRecord& record);

// "hive: temporary, empty" or "hive: FILE".
std::string HiveText(const HiveScope& hive);

}  // namespace tool

#endif
