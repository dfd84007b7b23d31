// SPDX-License-Identifier: MIT
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace bench {

// ---- Quiet host -----------------------------------------------------------

namespace {

// The quiet and the counting transfer both answer through here, so a device sees the same bytes
// under either. Data is written only for a receive; for other commands it stays as the caller left
// it.
inline void Answer(BusRequest* request) {
    request->Status = 0;
    if (request->Command == BUS_COMMAND_RECEIVE) {
        request->Data = (request->Flags & BUS_FLAG_LAST) != 0 ? 0x00 : 0x18;
    }
}

// One set of totals for the whole process. Installing the counting callbacks does not zero it, so
// a caller must reset it through Counts() or take differences.
BusCounts g_counts;

}  // namespace

void TR917_CALL QuietBusLock(uint32_t, uint32_t, BusRequest* request) { request->Status = 0; }
void TR917_CALL QuietBusTransfer(uint32_t, BusRequest* request) { Answer(request); }
void TR917_CALL QuietTiming(DeviceRecord*, TimingReport*, uint32_t) {}

void TR917_CALL CountingBusLock(uint32_t, uint32_t take, BusRequest* request) {
    // The conditional picks the counter itself, not a copy of it, so the increment lands in
    // g_counts; a nonzero take counts as a take.
    ++(take != 0 ? g_counts.takes : g_counts.releases);
    request->Status = 0;
}
void TR917_CALL CountingBusTransfer(uint32_t, BusRequest* request) {
    ++g_counts.transfers;
    Answer(request);
}
void TR917_CALL CountingTiming(DeviceRecord*, TimingReport*, uint32_t) { ++g_counts.timings; }

BusCounts& Counts() { return g_counts; }

void UseQuietHost(DeviceRecord* record) {
    record->BusLock = QuietBusLock;
    record->BusTransfer = QuietBusTransfer;
    record->TimingCallback = QuietTiming;
}

void UseCountingHost(DeviceRecord* record) {
    record->BusLock = CountingBusLock;
    record->BusTransfer = CountingBusTransfer;
    record->TimingCallback = CountingTiming;
}

// ---- Starting a device ----------------------------------------------------

namespace {

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(2);
}

sim::DeviceSetup SetupFor(const StartOptions& options) {
    sim::DeviceSetup setup;
    setup.outputState = options.outputState;
    return setup;
}

}  // namespace


Started::Started(const InterfaceTable* table, const StartOptions& options)
    : device_(host_, table, SetupFor(options)), table_(table) {
    // The chip must hold its address, revision and control word before Initialize runs against it.
    host_.chip().SetAddress(options.address);
    host_.chip().SetRevision(options.revision);
    host_.chip().SetWord(0x0C, options.controlWord, 2);
    // Lives until the constructor returns, so it covers the settings load inside Initialize but
    // not later calls on the device.
    const TempHive hive;
    if (device_.Initialize() != TR917_TRUE) {
        Die("Initialize failed on the simulated host");
    }
    // Drops what start-up logged, so that a later CostOf(host) covers only the calls made after
    // construction.
    host_.ClearLogs();
}

std::unique_ptr<sim::ModuleLibrary> OpenProduct(const char* path) {
#ifdef TR917_MODULE_PATH
    if (path == nullptr) {
        path = TR917_MODULE_PATH;
    }
#endif
    if (path == nullptr) {
        Die("no module path given");
    }
    std::string error;
    auto module = sim::ModuleLibrary::Open(path, &error);
    if (!module || module->GetInterface() == nullptr) {
        std::fprintf(stderr, "bench: cannot load %s: %s\n", path, error.c_str());
        std::exit(2);
    }
    return module;
}

// ---- Wire cost ------------------------------------------------------------

WireCost CostOf(const std::vector<sim::Step>& steps) {
    // Example: take, address, register byte flagged as a read, second address, two receives,
    // release. That is 5 bytes, 1 start, 1 restart and 1 stop, so 9 * 5 + 3 = 48 bit times, or 480
    // microseconds at 100 kHz.
    WireCost cost;
    bool started = false;  // the current access has put a start on the wire
    for (const sim::Step& step : steps) {
        switch (step.kind) {
        case sim::Step::Kind::kTake:
            started = false;
            break;
        case sim::Step::Kind::kSend:
            // Tested before the read flag, so an address byte never counts as a read, whatever
            // else it carries.
            if ((step.flags & BUS_FLAG_ADDRESS) != 0) {
                if (!started) {
                    started = true;
                    ++cost.starts;
                    ++cost.accesses;
                } else {
                    ++cost.restarts;
                }
            } else if ((step.flags & BUS_FLAG_READ) != 0) {
                // The register byte of a read; the last byte read carries
                // 0x20 too, but it is a receive.
                ++cost.reads;
            }
            ++cost.bytes;
            break;
        case sim::Step::Kind::kReceive:
            ++cost.bytes;
            break;
        case sim::Step::Kind::kRelease:
            // A release with no address sent since the take has no start to close, so it adds no
            // stop.
            if (started) {
                ++cost.stops;
            }
            started = false;
            break;
        case sim::Step::Kind::kOther:
            ++cost.bytes;
            break;
        }
    }
    return cost;
}

WireCost CostOf(const sim::Host& host) {
    WireCost cost = CostOf(host.Steps());
    // Timing calls are not among the steps, so the other overload leaves this count at 0.
    cost.timings = host.Timings().size();
    return cost;
}

}  // namespace bench
