// SPDX-License-Identifier: MIT
// What the benchmarks and the figure programs share:
//
//   Quiet host   BusLock, BusTransfer and TimingCallback that do nothing but
//                report success (Status 0) and, on a receive, hand back a
//                plausible byte. With them in a DeviceRecord, the time and
//                the instructions of an entry call are the module's own.
//   Counting     the same callbacks, counting takes and byte steps; for the
//                instruction counts, which divide by the byte steps.
//   TempHive     TR917_HIVE at a fresh temporary folder, so that the
//                settings that Initialize loads are the start-up values and
//                no user's hive is touched.
//   Started      a device started as a host starts it (the simulated host,
//                Initialize in a given output state), ready to be switched to
//                the quiet callbacks.
//   WireCost     what a sequence of bus steps costs on the wire.
//
// Ordinary host-side C++; none of it is module code.
#ifndef TR917_BENCH_SUPPORT_H
#define TR917_BENCH_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "sim/blocks.h"
#include "sim/device.h"
#include "sim/host.h"
#include "sim/loader.h"
#include "sim/records.h"
#include "sim/scoped_hive.h"
#include "tr917.h"

namespace bench {

// ---- Quiet host -----------------------------------------------------------

// A receive hands back 0x18 for every byte but the last and 0x00 for the
// last one, so that a 2-byte read of the control word yields 0x0018: an
// enabled encoder with the disable bits clear.
void TR917_CALL QuietBusLock(uint32_t busHandle, uint32_t take, BusRequest* request);
void TR917_CALL QuietBusTransfer(uint32_t busHandle, BusRequest* request);
void TR917_CALL QuietTiming(DeviceRecord* device, TimingReport* report, uint32_t eight);

// The quiet callbacks with counters.
struct BusCounts {
    uint64_t takes = 0;
    uint64_t releases = 0;
    uint64_t transfers = 0;  // BusTransfer calls: the byte steps
    uint64_t timings = 0;
};
void TR917_CALL CountingBusLock(uint32_t busHandle, uint32_t take, BusRequest* request);
void TR917_CALL CountingBusTransfer(uint32_t busHandle, BusRequest* request);
void TR917_CALL CountingTiming(DeviceRecord* device, TimingReport* report, uint32_t eight);
BusCounts& Counts();

// Puts the quiet (or counting) callbacks into `record`.
void UseQuietHost(DeviceRecord* record);
void UseCountingHost(DeviceRecord* record);

// ---- Starting a device ----------------------------------------------------

using TempHive = sim::ScopedHive;

// A chip revision that is not 0, so that register 0x8D is programmed: the
// larger of the two passes.
inline constexpr uint16_t kRevision = 0x0001;
inline constexpr uint8_t kAddressPal = 0x94;   // answers at the first probe
inline constexpr uint8_t kAddressNtsc = 0xD4;  // answers at the second probe

struct StartOptions {
    uint32_t outputState = TvOn;
    uint8_t address = kAddressNtsc;
    uint16_t revision = kRevision;
    // The control word as the chip holds it before Initialize.
    uint16_t controlWord = 0x001B;
};

// A simulated host with a chip, and a device of `table` on it, initialised.
// Aborts with a message when Initialize fails: a figure taken from a device
// that did not start would mean nothing.
class Started {
public:
    Started(const InterfaceTable* table, const StartOptions& options = {});
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    sim::Host& host() { return host_; }
    sim::Device& device() { return device_; }
    DeviceRecord* record() { return device_.record(); }
    const InterfaceTable* table() const { return table_; }

private:
    sim::Host host_;
    sim::Device device_;
    const InterfaceTable* table_;
};

// The product, libtr917.so, loaded as a host loads it: from `path`, or from
// the path the build gave (TR917_MODULE_PATH) when `path` is null. Aborts
// with a message when it cannot be loaded.
std::unique_ptr<sim::ModuleLibrary> OpenProduct(const char* path = nullptr);

// ---- Wire cost ------------------------------------------------------------

// The wire model: every byte is 9 bit times (8 data bits and the
// acknowledge bit), whether it is acknowledged or not; a start, a repeated
// start and a stop are 1 bit time each. An access puts a start before its
// first address byte, a repeated start before a second address byte, and a
// stop at its end. A take that fails puts nothing on the wire. Not counted:
// the bus-free time between a stop and the next start, clock stretching,
// and the host's own time between steps.
struct WireCost {
    uint64_t accesses = 0;  // exchanges that reached the wire
    uint64_t reads = 0;     // of which reads (register byte flagged 0x20)
    uint64_t bytes = 0;     // bytes clocked, address bytes included
    uint64_t starts = 0;
    uint64_t restarts = 0;
    uint64_t stops = 0;
    uint64_t timings = 0;   // TimingCallback calls (no wire cost)

    uint64_t BitTimes() const { return 9 * bytes + starts + restarts + stops; }
    // Wire time in microseconds at a bus clock of `hertz`.
    double Microseconds(double hertz) const {
        return static_cast<double>(BitTimes()) * 1e6 / hertz;
    }
    friend bool operator==(const WireCost&, const WireCost&) = default;
};

inline constexpr double k100kHz = 100e3;
inline constexpr double k400kHz = 400e3;

// The cost of the steps recorded by a simulated host.
WireCost CostOf(const std::vector<sim::Step>& steps);
WireCost CostOf(const sim::Host& host);

}  // namespace bench

#endif
