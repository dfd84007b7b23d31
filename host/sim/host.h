// SPDX-License-Identifier: MIT
// The simulated host bus: one serial bus with a TR917 on it (sim/chip.h), the
// host callbacks that the module calls, a protocol checker
// (sim/checker.h), fault injection, and a recorder of everything that
// crossed the bus (sim/records.h).
//
// Each Host is one bus, known to the callbacks by its bus handle: BusLock and
// BusTransfer look the handle up and act on that Host's chip, so several
// devices run side by side, each on a bus of its own. A DeviceRecord whose
// BusHandle is the Host's handle reaches it. TimingCallback finds its Host by
// the DeviceRecord, which must be attached to it (sim/device.h does that).
// A callback that reaches no Host is kept in StrayCalls() and answered with a
// failed Status.
//
//   sim::Host host;                         // chip answering at 0x94
//   host.chip().SetWord(0x0C, 0x001B);      // the control word starts disabled
//   record->BusHandle = host.busHandle();
//   record->BusLock = sim::BusLock;  ...    // or use sim::Device
//   ... run the module ...
//   EXPECT_THAT(host.Accesses(), ElementsAre(Read(0x0C, 0x001B, 2), ...));
//   EXPECT_TRUE(sim::NoViolations(host));   // sim/matchers.h
//
// How the host answers the module's steps: a take succeeds (Status 0) unless
// a fault is armed. A send with flag 0x01 is a (repeated) start with that
// address byte: Status is non-zero when the chip does not acknowledge. Other
// sends go to the chip as bytes; a receive reads one byte from it into Data.
// Flag 0x02 ends the exchange after its byte; so does the release. A step
// that fails (injected, not acknowledged, or after an earlier failure in the
// same access) leaves the chip as it was; a failed receive puts
// kFailedReceiveData into Data.
//
// Cost per bus step: constant. The handle look-up is a per-thread cache in
// front of a hash map, the checker does a fixed amount of work, the fault
// injector tests one counter, and only what SetRecording() asks for is kept.
//
// Not thread-safe: one test thread drives a Host.
#ifndef TR917_SIM_HOST_H
#define TR917_SIM_HOST_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/checker.h"
#include "sim/chip.h"
#include "sim/records.h"
#include "tr917.h"

namespace sim {

// The host callbacks, to be stored in a DeviceRecord.
void TR917_CALL BusLock(uint32_t busHandle, uint32_t take, BusRequest* request);
void TR917_CALL BusTransfer(uint32_t busHandle, BusRequest* request);
void TR917_CALL TimingCallback(DeviceRecord* device, TimingReport* report, uint32_t eight);

// Callbacks that reached no Host, described, in order; and their reset.
std::vector<std::string> StrayCalls();
void ClearStrayCalls();

class Host {
public:
    // The Status of a step or take that the host fails.
    static constexpr uint32_t kFailStatus = 0xC0000185u;
    // Data after a receive that failed.
    static constexpr uint8_t kFailedReceiveData = 0xEE;

    using TimingHook = std::function<void(DeviceRecord*, TimingReport*, uint32_t)>;
    using StepHook = std::function<void(const Step&)>;

    // A bus with a fresh, unused handle.
    Host();
    // A bus with the given handle; aborts when another Host has it.
    explicit Host(uint32_t busHandle);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    uint32_t busHandle() const { return busHandle_; }
    // Moves the bus to another handle; aborts when another Host has it.
    void SetBusHandle(uint32_t busHandle);

    Chip& chip() { return chip_; }
    const Chip& chip() const { return chip_; }

    // TimingCallback with `device` reaches this Host.
    void Attach(DeviceRecord* device);
    void Detach(DeviceRecord* device);

    // ---- Fault injection ------------------------------------------------
    // Counted from the call on, across accesses; several may be armed.

    // The n-th take from now (1 = the next) reports failure.
    void FailTake(uint32_t n = 1);
    // The n-th byte step (BusTransfer) from now reports failure.
    void FailStep(uint32_t n = 1);
    // After every successful receive, bytes 9..11 of the request get these
    // values, as a host that writes Data as a whole word may do. nullopt:
    // they are left alone.
    void SetReceiveGarbage(std::optional<std::array<uint8_t, 3>> garbage);
    void ClearFaults();

    // ---- Hooks ----------------------------------------------------------

    // Runs inside every TimingCallback, after the call has been recorded;
    // may change the report or the DeviceRecord.
    void SetTimingHook(TimingHook hook) { timingHook_ = std::move(hook); }
    // Runs after every step has been answered and recorded (a tool can
    // trace the bus; a test can look at the DeviceRecord mid-access).
    void SetStepHook(StepHook hook) { stepHook_ = std::move(hook); }

    // ---- Logs -----------------------------------------------------------

    // What the logs keep; by default everything. A run that only needs the
    // checker and the counts below (a fuzz target, a benchmark) records
    // nothing and then costs no allocation per step. Logs that are switched
    // off stay as they are (empty unless they were filled before).
    enum Recording : unsigned {
        kRecordNothing = 0,
        kRecordSteps = 1u << 0,     // Steps()
        kRecordAccesses = 1u << 1,  // Accesses()
        kRecordTimings = 1u << 2,   // Timings()
        kRecordEvents = 1u << 3,    // Events()
        kRecordAll = kRecordSteps | kRecordAccesses | kRecordTimings | kRecordEvents,
    };
    void SetRecording(unsigned what);
    unsigned recording() const { return recording_; }

    // Counted whatever is recorded, never cleared: every step as Steps()
    // would log it (takes and releases included), every access as
    // Accesses() would log it, every TimingCallback.
    uint64_t StepCount() const { return stepCount_; }
    uint64_t AccessCount() const { return accessCount_; }
    uint64_t TimingCount() const { return timingCount_; }

    const std::vector<Step>& Steps() const { return steps_; }
    // One entry per released access (or per take cut short by a second
    // take or the end of a call).
    const std::vector<Access>& Accesses() const { return accesses_; }
    const std::vector<TimingCall>& Timings() const { return timings_; }
    // Accesses and timing calls in the order they happened.
    const std::vector<Event>& Events() const { return events_; }
    // Empties the four logs; violations and the chip stay.
    void ClearLogs();

    // ---- Protocol checker -----------------------------------------------

    // Everything the checker found so far, plus a take still held.
    std::vector<std::string> Violations() const { return checker_.Violations(); }
    // Violations().empty(), without building the list.
    bool Clean() const { return checker_.Clean(); }
    void ClearViolations() { checker_.Clear(); }
    // Marks the end of an entry call: a take still held becomes a
    // violation and its access is logged as failed.
    void FinishCall();

    // ---- The callbacks' work (BusLock, BusTransfer, TimingCallback) ------

    void OnBusLock(uint32_t take, BusRequest* request);
    void OnBusTransfer(BusRequest* request);
    void OnTiming(DeviceRecord* device, TimingReport* report, uint32_t eight);

    // The Host with this handle, or null.
    static Host* ForHandle(uint32_t busHandle);
    // The Host that `device` is attached to, or null.
    static Host* ForDevice(const DeviceRecord* device);

private:
    // The access being rebuilt between a take and its release.
    struct Pending {
        Access access;
        bool open = false;      // a take has been seen
        bool failed = false;    // the take or a step failed
        bool complete = false;  // the last byte went through
        bool sawAddress = false;
        bool sawRegister = false;
    };

    void HandleTake(BusRequest* request);
    void HandleRelease(BusRequest* request);
    bool Deliver(BusRequest* request);
    void Rebuild(const BusRequest& request, bool ok);
    void RebuildAccess(const BusRequest& request, bool ok);
    void CloseAccess();
    void Log(const Step& step);

    uint32_t busHandle_;
    Chip chip_;
    ProtocolChecker checker_;

    uint64_t takes_ = 0;
    uint64_t transfers_ = 0;
    std::set<uint64_t> failingTakes_;
    std::set<uint64_t> failingSteps_;
    std::optional<std::array<uint8_t, 3>> receiveGarbage_;

    unsigned recording_ = kRecordAll;
    bool rebuild_ = true;  // accesses are rebuilt from the steps
    uint64_t stepCount_ = 0;
    uint64_t accessCount_ = 0;
    uint64_t timingCount_ = 0;

    const BusRequest* takeRequest_ = nullptr;  // the request of the last take

    Pending pending_;
    std::vector<Step> steps_;
    std::vector<Access> accesses_;
    std::vector<TimingCall> timings_;
    std::vector<Event> events_;
    TimingHook timingHook_;
    StepHook stepHook_;
};

}  // namespace sim

#endif
