// SPDX-License-Identifier: MIT
#include "sim/host.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#if TR917_SIM_REGION_CHECKS
#include <sanitizer/asan_interface.h>
#endif

namespace sim {
namespace {

// The fuzz build compiles the simulated host without AddressSanitizer (it is
// the harness, and its every load would be checked at every bus step). What
// the instrumentation would have caught there, it checks itself, once per
// record the module hands over: that the record lies wholly in memory the
// module may use. Elsewhere the host is instrumented like the rest and this
// is empty.
void RequireAddressable(const void* record, size_t size, const char* what) {
#if TR917_SIM_REGION_CHECKS
    // A null record passes, because the callbacks accept null and deal with it themselves.
    if (record != nullptr && __asan_region_is_poisoned(const_cast<void*>(record), size) != nullptr) {
        std::fprintf(stderr, "sim::Host: %s at %p: its %zu bytes are not all addressable\n", what,
                     record, size);
        __asan_describe_address(const_cast<void*>(record));
        std::abort();
    }
#else
    (void)record;
    (void)size;
    (void)what;
#endif
}

// State shared by all Hosts, guarded by one mutex. BusLock and BusTransfer find their Host through
// hosts, TimingCallback through devices. The pointers are not owned: a Host removes its own
// entries when it is destroyed.
struct Registry {
    std::mutex mutex;
    std::unordered_map<uint32_t, Host*> hosts;
    std::unordered_map<const DeviceRecord*, Host*> devices;
    std::vector<std::string> strays;
    uint32_t nextHandle = 0xB0500001u;
};

// Moves on at every change of the registry's hosts, so that a thread's
// cached look-up is known to be stale. Constant-initialised, outside the
// registry so that a step that hits the cache never reaches the registry.
std::atomic<uint64_t> g_generation{1};

// Built on first use, so a Host with static storage can claim its handle whatever the order in
// which files are initialised.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The last handle a thread looked up, and what it found then: a bus step
// finds its Host without the lock while no Host came or went since.
struct HandleCache {
    // g_generation starts at 1 and counts up, so 0 marks an unused cache and even a look-up of
    // handle 0 misses at first.
    uint64_t generation = 0;
    uint32_t busHandle = 0;
    Host* host = nullptr;
};
thread_local HandleCache t_handleCache;

void Claim(uint32_t busHandle, Host* host) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // emplace leaves an existing entry as it is, so the entry still names the holder. Claiming a
    // handle again for the same Host is accepted.
    auto [it, inserted] = r.hosts.emplace(busHandle, host);
    if (!inserted && it->second != host) {
        std::fprintf(stderr, "sim::Host: bus handle 0x%08X is already in use\n",
                     static_cast<unsigned>(busHandle));
        std::abort();
    }
    // Raised after the map has changed and still under the lock. This also makes cached misses
    // stale, so a handle that had no Host before is found once one claims it.
    g_generation.fetch_add(1, std::memory_order_release);
}

void Unclaim(uint32_t busHandle, Host* host) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.hosts.find(busHandle);
    // Removes the entry only if it belongs to this Host.
    if (it != r.hosts.end() && it->second == host) {
        r.hosts.erase(it);
        g_generation.fetch_add(1, std::memory_order_release);
    }
}

uint32_t UnusedHandle() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Skips handles that were claimed explicitly: with 0xB0500001 taken, the first result is
    // 0xB0500002. The handle is only chosen here; Claim registers it.
    while (r.hosts.count(r.nextHandle) != 0) {
        ++r.nextHandle;
    }
    return r.nextHandle++;
}

void Stray(const std::string& what) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.strays.push_back(what);
}

std::string HandleText(uint32_t busHandle) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(busHandle));
    return text;
}

// Whether the fault armed for the `count`-th take or step is due, and then
// disarms it. The armed counts are ordered, so only the first is looked at;
// one that is already behind (armed with n = 0) can never come and goes.
bool DueSlow(std::set<uint64_t>& armed, uint64_t count) {
    while (!armed.empty() && *armed.begin() < count) {
        armed.erase(armed.begin());
    }
    if (armed.empty() || *armed.begin() != count) {
        return false;
    }
    armed.erase(armed.begin());
    return true;
}
inline bool Due(std::set<uint64_t>& armed, uint64_t count) {
    // With nothing armed, a step costs just this test.
    return !armed.empty() && DueSlow(armed, count);
}

Step::Kind KindOf(uint32_t command) {
    switch (command) {
    case BUS_COMMAND_SEND:
        return Step::Kind::kSend;
    case BUS_COMMAND_RECEIVE:
        return Step::Kind::kReceive;
    default:
        return Step::Kind::kOther;
    }
}

}  // namespace

void TR917_CALL BusLock(uint32_t busHandle, uint32_t take, BusRequest* request) {
    if (Host* host = Host::ForHandle(busHandle)) {
        host->OnBusLock(take, request);
        return;
    }
    Stray("BusLock(" + HandleText(busHandle) + ", " + std::to_string(take) +
          ") reached no host");
    // No Host will fill in Status, so the failure is set here.
    if (request != nullptr) {
        request->Status = Host::kFailStatus;
    }
}

void TR917_CALL BusTransfer(uint32_t busHandle, BusRequest* request) {
    if (Host* host = Host::ForHandle(busHandle)) {
        host->OnBusTransfer(request);
        return;
    }
    Stray("BusTransfer(" + HandleText(busHandle) + ") reached no host");
    if (request != nullptr) {
        request->Status = Host::kFailStatus;
    }
}

void TR917_CALL TimingCallback(DeviceRecord* device, TimingReport* report, uint32_t eight) {
    if (Host* host = Host::ForDevice(device)) {
        host->OnTiming(device, report, eight);
        return;
    }
    Stray("TimingCallback with a device record attached to no host");
}

std::vector<std::string> StrayCalls() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The copy is made while the lock is still held.
    return r.strays;
}

void ClearStrayCalls() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.strays.clear();
}

Host* Host::ForHandle(uint32_t busHandle) {
    HandleCache& cache = t_handleCache;
    // Both must match: the handle, and the generation at which it was looked up. A null result is
    // cached too, so repeated calls with an unknown handle also avoid the lock.
    if (cache.busHandle == busHandle &&
        cache.generation == g_generation.load(std::memory_order_acquire)) {
        return cache.host;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.hosts.find(busHandle);
    Host* host = it == r.hosts.end() ? nullptr : it->second;
    // Relaxed order is enough, because the generation changes only under the mutex held here.
    cache = HandleCache{g_generation.load(std::memory_order_relaxed), busHandle, host};
    return host;
}

Host* Host::ForDevice(const DeviceRecord* device) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.devices.find(device);
    return it == r.devices.end() ? nullptr : it->second;
}

Host::Host() : Host(UnusedHandle()) {}

Host::Host(uint32_t busHandle) : busHandle_(busHandle) { Claim(busHandle_, this); }

Host::~Host() {
    Unclaim(busHandle_, this);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // erase returns the following element, so the loop steps on by itself only past entries it
    // keeps. A record left attached would otherwise lead TimingCallback to a destroyed Host.
    for (auto it = r.devices.begin(); it != r.devices.end();) {
        it = it->second == this ? r.devices.erase(it) : std::next(it);
    }
}

void Host::SetBusHandle(uint32_t busHandle) {
    // Needed for more than speed: claiming the same handle would succeed, and Unclaim would then
    // remove the entry the bus still uses.
    if (busHandle == busHandle_) {
        return;
    }
    // The new handle is claimed before the old one is given up, so the bus can be reached
    // throughout.
    Claim(busHandle, this);
    Unclaim(busHandle_, this);
    busHandle_ = busHandle;
}

void Host::Attach(DeviceRecord* device) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Attaching a record that another Host holds moves it here; the other Host's Detach then
    // leaves it alone.
    r.devices[device] = this;
}

void Host::Detach(DeviceRecord* device) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.devices.find(device);
    if (it != r.devices.end() && it->second == this) {
        r.devices.erase(it);
    }
}

// Stored as an absolute count: after 5 takes, FailTake(2) arms take 7. HandleTake raises takes_
// before it asks Due, so n = 1 is the next take.
void Host::FailTake(uint32_t n) { failingTakes_.insert(takes_ + n); }

void Host::FailStep(uint32_t n) { failingSteps_.insert(transfers_ + n); }

void Host::SetReceiveGarbage(std::optional<std::array<uint8_t, 3>> garbage) {
    receiveGarbage_ = garbage;
}

void Host::ClearFaults() {
    failingTakes_.clear();
    failingSteps_.clear();
    receiveGarbage_.reset();
}

void Host::ClearLogs() {
    steps_.clear();
    accesses_.clear();
    timings_.clear();
    events_.clear();
}

void Host::FinishCall() {
    checker_.OnEndOfCall();
    // Logs the access and clears pending_ for the next call; stopping the chip makes it refuse
    // bytes until a new start.
    if (pending_.open) {
        CloseAccess();
        chip_.Stop();
    }
}

void Host::OnBusLock(uint32_t take, BusRequest* request) {
    if (take == 1) {
        HandleTake(request);
    } else if (take == 0) {
        HandleRelease(request);
    } else {
        // Other values are only reported: no Status is set and no step is logged.
        checker_.OnBadLock(take);
    }
}

void Host::HandleTake(BusRequest* request) {
    RequireAddressable(request, sizeof *request, "the request of a take");
    // Remembered so that steps and the release using the same request skip the memory check.
    takeRequest_ = request;
    checker_.OnTake(request);
    if (pending_.open) {
        CloseAccess();  // a second take: the first access ends here
    }
    ++takes_;
    const bool ok = !Due(failingTakes_, takes_);
    if (request != nullptr) {
        request->Status = ok ? 0 : kFailStatus;
    }
    checker_.OnTakeResult(ok);
    pending_ = Pending{};
    pending_.open = true;
    // A failed take still opens an access. Its steps then fail without reaching the chip, and the
    // release logs it as a failed access.
    pending_.failed = !ok;
    Step step = Take();
    step.ok = ok;
    Log(step);
}

void Host::HandleRelease(BusRequest* request) {
    if (request != takeRequest_) {
        RequireAddressable(request, sizeof *request, "the request of a release");
    }
    checker_.OnRelease(request);
    chip_.Stop();
    // Logged before the access is closed, so a step hook running here does not yet find the access
    // in Accesses().
    Log(Release());
    if (pending_.open) {
        CloseAccess();
    }
}

void Host::OnBusTransfer(BusRequest* request) {
    // Counted ahead of every test, so FailStep numbers each BusTransfer call, including one with a
    // null request.
    ++transfers_;
    if (request != takeRequest_) {
        RequireAddressable(request, sizeof *request, "the request of a byte step");
    }
    // Asked even when the step would fail anyway, so an armed fault is used up by its own step and
    // does not wait for a later one.
    const bool injected = Due(failingSteps_, transfers_);
    checker_.OnTransfer(request);
    if (request == nullptr) {
        return;
    }
    bool ok = false;
    bool leftDataHigh = false;
    // Rebuild sets pending_.failed at the first failure, so every later step fails here until the
    // next take opens a new access.
    if (pending_.open && !pending_.failed && !injected) {
        ok = Deliver(request);
        if (ok && request->Command == BUS_COMMAND_RECEIVE && receiveGarbage_) {
            for (size_t i = 0; i < 3; ++i) {
                request->DataHigh[i] = (*receiveGarbage_)[i];
            }
            leftDataHigh = true;
        }
    }
    if (!ok && request->Command == BUS_COMMAND_RECEIVE) {
        // Replaces whatever the request held, so that old data cannot pass for a received byte.
        request->Data = kFailedReceiveData;
    }
    request->Status = ok ? 0 : kFailStatus;
    checker_.OnTransferResult(ok, leftDataHigh);
    if (pending_.open) {
        // Has to follow the delivery, since the access value is built from the byte the chip put
        // into Data.
        Rebuild(*request, ok);
    }
    Log(Step{KindOf(request->Command), request->Data, request->Flags,
             KindOf(request->Command) == Step::Kind::kOther ? request->Command : 0, ok});
}

bool Host::Deliver(BusRequest* request) {
    bool ack = false;
    switch (request->Command) {
    case BUS_COMMAND_SEND:
        // The address flag decides whether the chip sees a start or a plain byte; the
        // acknowledgement of either becomes the result of the step.
        ack = (request->Flags & BUS_FLAG_ADDRESS) ? chip_.Start(request->Data)
                                                  : chip_.Write(request->Data);
        break;
    case BUS_COMMAND_RECEIVE:
        request->Data = chip_.Read();
        // A receive counts as successful even when the chip is not in read direction; Data is then
        // kFloatingBus.
        ack = true;
        break;
    default:
        break;
    }
    if (ack && (request->Flags & BUS_FLAG_LAST)) {
        chip_.Stop();
    }
    return ack;
}

void Host::Rebuild(const BusRequest& request, bool ok) {
    Pending& p = pending_;
    if (p.complete || p.failed) {
        return;  // what follows the last byte or a failure is no part of the access
    }
    // Only the details of the access depend on recording. The failed mark below is kept up
    // regardless, because OnBusTransfer relies on it.
    if (rebuild_) {
        RebuildAccess(request, ok);
    }
    if (!ok) {
        p.failed = true;
    } else if (request.Flags & BUS_FLAG_LAST) {
        p.complete = true;
    }
}

// Sorts the steps of an access by position. For a read of 0x0C they are address 0x94, register
// 0x0C with the read flag, start 0x95, then the received bytes; 0x1B and 0x00 give value 0x001B
// and width 2. Address and register are noted even when their step failed, so a failed access
// shows how far it came.
void Host::RebuildAccess(const BusRequest& request, bool ok) {
    Pending& p = pending_;
    const bool send = request.Command == BUS_COMMAND_SEND;
    const bool addressByte = send && (request.Flags & BUS_FLAG_ADDRESS);
    bool data = false;
    if (!p.sawAddress) {
        p.sawAddress = true;
        p.access.address = request.Data;
    } else if (!p.sawRegister && send && !addressByte) {
        p.sawRegister = true;
        p.access.reg = request.Data;
        p.access.op = (request.Flags & BUS_FLAG_READ) ? Access::Op::kRead : Access::Op::kWrite;
    } else if (p.sawRegister && !addressByte) {
        // Only bytes in the direction of the access are data: sends for a write, receives for a
        // read. A repeated start is an address byte and never gets here.
        data = p.access.op == Access::Op::kWrite ? send
                                                 : request.Command == BUS_COMMAND_RECEIVE;
    }
    if (ok && data) {
        // The value holds the first four bytes, and a further shift would be undefined; width
        // still counts the rest.
        if (p.access.width < 4) {
            p.access.value |= static_cast<uint32_t>(request.Data) << (8 * p.access.width);
        }
        ++p.access.width;
    }
}

void Host::CloseAccess() {
    ++accessCount_;
    if (rebuild_) {
        // An access released before a byte with the last flag went through is not ok, even if no
        // step failed.
        pending_.access.ok = !pending_.failed && pending_.complete;
        if (recording_ & kRecordAccesses) {
            accesses_.push_back(pending_.access);
        }
        if (recording_ & kRecordEvents) {
            events_.push_back(Event{Event::Kind::kAccess, pending_.access, {}});
        }
    }
    pending_ = Pending{};
}

void Host::Log(const Step& step) {
    ++stepCount_;
    if (recording_ & kRecordSteps) {
        steps_.push_back(step);
    }
    // Called whether or not steps are recorded, and after the step is stored, so the hook finds it
    // at the end of Steps().
    if (stepHook_) {
        stepHook_(step);
    }
}

void Host::SetRecording(unsigned what) {
    recording_ = what & kRecordAll;
    // Events contain accesses, so either log needs the rebuilding; without both it is skipped at
    // each step.
    rebuild_ = (recording_ & (kRecordAccesses | kRecordEvents)) != 0;
}

void Host::OnTiming(DeviceRecord* device, TimingReport* report, uint32_t eight) {
    // Noted as a violation, but neither counted nor recorded, and the hook does not run.
    if (report == nullptr) {
        checker_.Note("TimingCallback with a null report");
        return;
    }
    RequireAddressable(report, sizeof *report, "the timing report");
    // A wrong value is noted and the call still handled as usual.
    if (eight != 8) {
        checker_.Note("TimingCallback with eight = " + std::to_string(eight));
    }
    ++timingCount_;
    // Taken before the hook runs, so the logs hold the report as the module passed it, even if the
    // hook changes it.
    const TimingCall call{device, *report, eight};
    if (recording_ & kRecordTimings) {
        timings_.push_back(call);
    }
    if (recording_ & kRecordEvents) {
        events_.push_back(Event{Event::Kind::kTiming, {}, call});
    }
    if (timingHook_) {
        timingHook_(device, report, eight);
    }
}

}  // namespace sim
