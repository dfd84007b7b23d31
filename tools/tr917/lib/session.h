// SPDX-License-Identifier: MIT
// One device driven as a host drives it: libtr917.so loaded by path, a
// DeviceRecord on the simulated TR917's bus, Initialize, then requests. Every
// call is recorded with what crossed the bus during it: each register access
// with the registers' content before it, its bus steps, and the timing
// reports.
#ifndef TR917_TOOL_SESSION_H
#define TR917_TOOL_SESSION_H

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "requests.h"
#include "sim_wire.h"
#include "sim/device.h"
#include "sim/host.h"
#include "i2cdev/bus.h"
#include "sim/loader.h"
#include "values.h"

namespace tool {

// The module to load, the first of: `given` (--module); the environment
// variable TR917_MODULE; the installed copy relative to the tool's folder
// (../lib/<multiarch>/libtr917.so, where cmake --install and the package
// put it); the module of the build tree the tool was built in. Empty, with
// *error, when the one asked for or all of them are missing. *source, when
// given, says which one was taken: "option", "environment", "installed" or
// "build-tree".
std::string FindModule(const std::optional<std::string>& given, std::string* error,
                       std::string* source = nullptr);
// The module's file on this system: "libtr917.so", or "tr917.sys" on Windows.
const char* ModuleFileName();
// The help text of --module.
std::string ModuleOptionHelp();

struct TracedAccess {
    sim::Access access;
    // What the accessed registers held just before the access, as many bytes
    // as went through, lowest first.
    uint32_t before = 0;
    std::vector<sim::Step> steps;  // from the take to the release
    // On a real bus: what the kernel was asked and what it answered.
    std::vector<std::string> kernel;
};

struct TraceEvent {
    enum class Kind { kAccess, kTiming };
    Kind kind = Kind::kAccess;
    TracedAccess access;    // kAccess
    TimingReport report{};  // kTiming
};

struct CallRecord {
    size_t index = 0;              // 1-based, in the order of the calls
    std::string entry;             // "Initialize", "ParameterRequest", "SetOutputState"
    std::string description;       // what was asked
    nlohmann::ordered_json block;  // the block's words, for ParameterRequest
    bool result = false;
    DeviceRecord before{};  // the record before and after the call
    DeviceRecord after{};
    std::vector<TraceEvent> events;
    size_t accesses = 0;
    size_t timings = 0;
    std::vector<std::string> violations;  // bus protocol violations during the call
    std::string hint;                     // on FALSE: what the record and the bus say about why
};

// What the host sets up before Initialize.
struct StartConfig {
    ChipOptions chip;
    uint32_t outputState = TvOn;
    DesktopSize desktop = kFallbackDesktop;
    // TvStandard left in the record by the host; Initialize keeps it unless
    // it starts the output in TvOn.
    std::optional<uint32_t> recordStandard;
};

class Session {
public:
    static std::unique_ptr<Session> Load(const std::string& modulePath, std::string* error);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& modulePath() const { return modulePath_; }

    // Drives the device on a real bus instead of the simulated chip; before
    // Start or Detect. `bus` must outlive the Session.
    void UseRealBus(i2cdev::Bus* bus);
    bool onRealBus() const { return real_ != nullptr; }

    // Puts the chip on the bus, fills a DeviceRecord as a host does and calls
    // Initialize.
    const CallRecord& Start(const StartConfig& config);
    // DetectEncoder at `address` on a record that no Initialize has seen (the
    // first call makes the record, as Start would).
    const CallRecord& Detect(const StartConfig& config, uint8_t address);
    // ParameterRequest with the request's block, or SetOutputState. The
    // module writes a get's reply into the request's block.
    const CallRecord& Send(Request& request);

    // The calls since the start, or since the last ForgetCalls.
    const std::vector<CallRecord>& calls() const { return calls_; }
    // Drops the records of the calls so far, for a tool that runs for hours
    // and keeps what it needs of them itself; the numbering of later calls
    // goes on, and LastTiming still gives the last report.
    void ForgetCalls();
    DeviceRecord Record() const { return device_->Snapshot(); }
    // The simulated chip; on a real bus, what the module wrote to the chip
    // and read from it, as far as the tool saw it.
    const sim::Chip& chip() const { return real_ ? shadow_ : host_.chip(); }
    const StartConfig& config() const { return config_; }

    // The last timing report and the index of the call that made it.
    struct Timing {
        TimingReport report;
        size_t call;
    };
    std::optional<Timing> LastTiming() const;

    // Every protocol violation and stray callback so far.
    std::vector<std::string> Violations() const;

    // From now on, keep what crosses the bus as I2C conditions and bytes
    // (for a waveform or a comparison with a capture). Off by default, so
    // that a run that does not ask for it does no work per step.
    void RecordWire();
    const WireRecorder* wire() const { return wire_.get(); }
    WireRecorder* wire() { return wire_.get(); }

    // The n-th byte step from now (1 = the next) fails, as a device that
    // does not acknowledge it.
    void FailStep(uint32_t n) { host_.FailStep(n); }

private:
    Session(std::unique_ptr<sim::ModuleLibrary> module, const InterfaceTable* table,
            std::string modulePath);
    void MakeDevice(const StartConfig& config);
    // The registers before a real-bus access, as the tool last saw them;
    // then takes the access into shadow_.
    uint32_t FollowRealBus(const sim::Access& access);
    const CallRecord& Run(std::string entry, std::string description, nlohmann::ordered_json block,
                          const std::function<Tr917Bool()>& call, const Request* request);

    std::unique_ptr<sim::ModuleLibrary> module_;
    const InterfaceTable* table_;
    std::string modulePath_;
    StartConfig config_;
    sim::Host host_;
    i2cdev::Bus* real_ = nullptr;
    sim::Chip shadow_{std::nullopt};
    std::optional<sim::Device> device_;
    std::vector<std::array<uint8_t, 256>> snapshots_;  // the registers at each take
    std::vector<CallRecord> calls_;
    size_t forgotten_ = 0;                 // calls dropped by ForgetCalls
    std::optional<Timing> forgottenTiming_;  // the last report among them
    std::vector<std::string> violations_;
    std::unique_ptr<WireRecorder> wire_;
};

// `path` relative to the working folder when it lies below it, for text.
std::string DisplayPath(const std::string& path);

// "PAL-B (0x00000004)"; the DeviceRecord's TvStandard, or, while it is 0,
// "none (DefaultStandard PAL-B programmed)".
std::string DescribeStandard(const DeviceRecord& record);

}  // namespace tool

#endif
