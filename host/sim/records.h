// SPDX-License-Identifier: MIT
// What the simulated host records: every bus step, every register access
// rebuilt from the steps, every timing report, and the time-ordered event log
// that interleaves accesses and timing reports.
//
// Each record compares with == and prints readably (operator<<, which
// GoogleTest picks up):
//
//   take                      take failed
//   send 0xD4 [0x11]          receive 0xA5 [0x10]      send 0x0C [0x20] failed
//   release
//   W 0x0C <- 0x0019 (2)      R 0x00 -> 0x05A5 (2)     W 0x40 <- 0x21 (1) failed
//   timing HT 858 HA 720 ... flags 0x85 (eight 8)
#ifndef TR917_SIM_RECORDS_H
#define TR917_SIM_RECORDS_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "tr917.h"

namespace sim {

// One call of BusLock or BusTransfer, as the host answered it.
struct Step {
    enum class Kind : uint8_t {
        kTake,
        kRelease,
        kSend,     // Command BUS_COMMAND_SEND
        kReceive,  // Command BUS_COMMAND_RECEIVE
        kOther,    // any other Command; kept in `command`
    };
    Kind kind = Kind::kTake;
    uint8_t data = 0;      // the byte sent, or the byte handed back
    uint32_t flags = 0;    // Flags of a transfer
    uint32_t command = 0;  // Command, for kOther only
    bool ok = true;        // false when the host reported failure in Status

    friend bool operator==(const Step&, const Step&) = default;
};

constexpr Step Take() { return Step{Step::Kind::kTake, 0, 0, 0, true}; }
constexpr Step Release() { return Step{Step::Kind::kRelease, 0, 0, 0, true}; }
constexpr Step Send(uint8_t data, uint32_t flags) {
    return Step{Step::Kind::kSend, data, flags, 0, true};
}
constexpr Step Receive(uint8_t data, uint32_t flags) {
    return Step{Step::Kind::kReceive, data, flags, 0, true};
}
// The same step, reported failed: Failed(Take()), Failed(Send(0x0C, 0x20)).
constexpr Step Failed(Step step) {
    step.ok = false;
    return step;
}

// One register access, rebuilt from the steps between a take and its
// release.
struct Access {
    enum class Op : uint8_t {
        kUnknown,  // the access ended before its register byte
        kWrite,    // register byte sent with 0x10
        kRead,     // register byte sent with 0x20
    };
    Op op = Op::kUnknown;
    uint8_t address = 0;  // the first address byte sent; 0 when none was
    uint8_t reg = 0;      // the register byte, also when that step failed
    uint32_t value = 0;   // the data bytes that went through, lowest first
    uint32_t width = 0;   // how many data bytes went through
    // The take and every step went through and the last byte (flag 0x02)
    // was reached.
    bool ok = false;

    friend bool operator==(const Access&, const Access&) = default;
};

// One call of TimingCallback: the arguments, and a copy of the report as the
// module handed it over.
struct TimingCall {
    DeviceRecord* device = nullptr;
    TimingReport report{};
    uint32_t eight = 0;

    friend bool operator==(const TimingCall& a, const TimingCall& b);
};

// An entry of the time-ordered log.
struct Event {
    enum class Kind : uint8_t { kAccess, kTiming };
    Kind kind = Kind::kAccess;
    Access access;      // for kAccess
    TimingCall timing;  // for kTiming

    friend bool operator==(const Event&, const Event&) = default;
};

std::string ToString(const Step& step);
std::string ToString(const Access& access);
std::string ToString(const TimingCall& timing);
std::string ToString(const Event& event);
// "W 0x0C <- 0x0019 (2)": what an access with these fields prints as.
std::string DescribeAccess(Access::Op op, uint8_t reg, uint32_t value, uint32_t width, bool ok);

std::ostream& operator<<(std::ostream& os, const Step& step);
std::ostream& operator<<(std::ostream& os, const Access& access);
std::ostream& operator<<(std::ostream& os, const TimingCall& timing);
std::ostream& operator<<(std::ostream& os, const Event& event);

}  // namespace sim

#endif
