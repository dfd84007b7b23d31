// SPDX-License-Identifier: MIT
#include "sim/checker.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

constexpr uint32_t kAddressFlags = BUS_FLAG_WRITE | BUS_FLAG_ADDRESS;    // 0x11
// Also the flags of a receive that is not the last one: CheckSequence passes this to IsReceive as
// well as to IsSend.
constexpr uint32_t kByteFlags = BUS_FLAG_WRITE;                          // 0x10
constexpr uint32_t kLastWriteFlags = BUS_FLAG_WRITE | BUS_FLAG_LAST;     // 0x12
// Goes with a send, not a receive: it marks the register byte of a read, and is what tells a read
// from a write.
constexpr uint32_t kReadRegisterFlags = BUS_FLAG_READ;                   // 0x20
constexpr uint32_t kLastReadFlags = BUS_FLAG_READ | BUS_FLAG_LAST;       // 0x22

// Every byte of the request is one of these fields (the report below lists
// the bytes by offset).
static_assert(sizeof(BusRequest) == 36 && offsetof(BusRequest, Reserved1) == 20);

// Pads to two digits, so 5 gives 0x05; a larger value takes more, and the longest, 0xFFFFFFFF,
// fits the buffer with its terminator.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

bool IsSend(const BusRequest& r, uint32_t flags) {
    return r.Command == BUS_COMMAND_SEND && r.Flags == flags;
}

bool IsReceive(const BusRequest& r, uint32_t flags) {
    return r.Command == BUS_COMMAND_RECEIVE && r.Flags == flags;
}

}  // namespace

std::string DescribeRequest(const BusRequest& request) {
    switch (request.Command) {
    case BUS_COMMAND_SEND:
        return "send " + Hex(request.Data) + " [" + Hex(request.Flags) + "]";
    case BUS_COMMAND_RECEIVE:
        return "receive [" + Hex(request.Flags) + "]";
    default:
        return "command " + std::to_string(request.Command) + " [" + Hex(request.Flags) + "]";
    }
}

void ProtocolChecker::Record(const std::string& what) { violations_.push_back(Where() + what); }

// Before the first step of an access step_ is 0 and the step part is left out: "access 3: " at the
// take, "access 3, step 2: " at the second byte step.
std::string ProtocolChecker::Where() const {
    std::string where = "access " + std::to_string(access_);
    if (step_ > 0) {
        where += ", step " + std::to_string(step_);
    }
    return where + ": ";
}

void ProtocolChecker::Note(std::string what) { violations_.push_back(std::move(what)); }

void ProtocolChecker::OnTake(const BusRequest* request) {
    // Recorded before access_ goes up, so the message carries the number and step of the access
    // that was still open. The new take then replaces that access.
    if (taken_) {
        Record("a second take while the bus is taken");
    }
    ++access_;
    step_ = 0;
    taken_ = true;
    phase_ = Phase::kAddress;
    // Kept only to compare addresses in CheckSameRequest; it is never dereferenced.
    request_ = request;
    dataHighAllowed_ = false;
    bytesReported_ = false;
    address_ = 0;
    dataBytes_ = 0;
    if (request == nullptr) {
        Record("take with a null request");
        return;
    }
    CheckZeroBytes(request, true);
}

void ProtocolChecker::OnTakeResult(bool ok) {
    if (!ok) {
        phase_ = Phase::kFailed;
    }
}

void ProtocolChecker::OnTransfer(const BusRequest* request) {
    if (request == nullptr) {
        Record("byte step with a null request");
        return;
    }
    if (!taken_) {
        // Pushed without Where(), which would name the previous access, one this step does not
        // belong to.
        violations_.push_back("a byte step outside a take: " + DescribeRequest(*request));
        return;
    }
    // Counted before the checks, so that messages number the steps from 1.
    ++step_;
    CheckSameRequest(request, "byte step");
    CheckZeroBytes(request, false);
    CheckSequence(*request);
}

void ProtocolChecker::OnTransferResult(bool ok, bool leftDataHigh) {
    if (!taken_) {
        return;
    }
    if (leftDataHigh) {
        // Stays set until the next take: once the host has filled bytes 9..11, later steps and the
        // release may carry them.
        dataHighAllowed_ = true;
    }
    if (!ok) {
        // Replaces whatever CheckSequence chose for this step, kDone and kLost included, so a
        // release after a failure is accepted at any point.
        phase_ = Phase::kFailed;
    }
}

void ProtocolChecker::OnRelease(const BusRequest* request) {
    if (!taken_) {
        violations_.push_back("a release without a take");
        return;
    }
    if (request == nullptr) {
        Record("release with a null request");
    } else {
        CheckSameRequest(request, "release");
        CheckZeroBytes(request, false);
    }
    // A sequence violation has already been recorded when the phase is kLost, so an early release
    // adds no second message.
    switch (phase_) {
    case Phase::kDone:
    case Phase::kFailed:
    case Phase::kLost:
        break;
    case Phase::kAddress:
        Record("released before any byte was sent");
        break;
    case Phase::kRegister:
    case Phase::kReadAddress:
        Record("released before the last byte");
        break;
    case Phase::kWriteData:
    case Phase::kReadData:
        Record("released after " + std::to_string(dataBytes_) +
               " data byte(s) without the last byte");
        break;
    }
    taken_ = false;
    request_ = nullptr;
}

void ProtocolChecker::OnBadLock(uint32_t take) {
    Record("BusLock with take " + std::to_string(take) + " (must be 1 or 0)");
}

void ProtocolChecker::OnEndOfCall() {
    if (taken_) {
        Record("the call ended with the bus still taken (take without release)");
        // The held take is now in violations_; clearing taken_ keeps Violations() from adding it
        // again and lets the next take start without a complaint.
        taken_ = false;
        request_ = nullptr;
    }
}

bool ProtocolChecker::Clean() const { return violations_.empty() && !taken_; }

std::vector<std::string> ProtocolChecker::Violations() const {
    std::vector<std::string> all = violations_;
    if (taken_) {
        all.push_back(Where() + "the bus is still taken (take without release)");
    }
    return all;
}

// Leaves the access state alone: a take still held keeps Clean() false, and the access numbers
// continue.
void ProtocolChecker::Clear() { violations_.clear(); }

void ProtocolChecker::CheckSameRequest(const BusRequest* request, const char* what) {
    if (request != request_) {
        Record(std::string(what) + " with another request object than the take's");
    }
}

// The request must not be null; the callers test that first. With `all` set, as at the take, the
// fields a step may fill are included too.
void ProtocolChecker::CheckZeroBytes(const BusRequest* request, bool all) {
    if (bytesReported_) {
        return;
    }
    // The fast test, once per step: the fields that must be 0 ORed together,
    // each loaded as the width the module stores it in (a wider load over
    // narrower stores just made stalls the costliest part of a step). The
    // message is built only when a byte is found.
    const BusRequest& r = *request;
    // These fields must cover the same bytes as the offsets in ReportNonZeroBytes, or a report
    // could come out with no bytes listed.
    uint32_t found = r.Reserved0 | r.Reserved1[0] | r.Reserved1[1] | r.Reserved1[2] |
                     r.Reserved1[3];
    if (all || !dataHighAllowed_) {
        found |= r.DataHigh[0] | r.DataHigh[1] | r.DataHigh[2];
    }
    if (all) {
        found |= r.Command | r.Data | r.Flags | r.Status;
    }
    if (found != 0) {
        ReportNonZeroBytes(request, all);
    }
}

void ProtocolChecker::ReportNonZeroBytes(const BusRequest* request, bool all) {
    uint8_t bytes[sizeof(BusRequest)];
    std::memcpy(bytes, request, sizeof bytes);
    std::string found;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        const bool mustBeZero = all || (i >= 4 && i <= 7) || i >= 20 ||
                                (i >= 9 && i <= 11 && !dataHighAllowed_);
        // Byte 9 holding 5 at a step, before the host has left anything there, adds " 9=0x05" to
        // the message.
        if (mustBeZero && bytes[i] != 0) {
            found += " " + std::to_string(i) + "=" + Hex(bytes[i]);
        }
    }
    bytesReported_ = true;
    Record(std::string(all ? "request not cleared before the take, bytes"
                           : "request bytes that must be 0:") +
           found);
}

void ProtocolChecker::Unexpected(const BusRequest& request, const std::string& expected) {
    Record(DescribeRequest(request) + " where " + expected + " belongs");
    // Suspends the sequence checks, so that one wrong step does not make each later one look wrong
    // as well.
    phase_ = Phase::kLost;
}

void ProtocolChecker::CheckSequence(const BusRequest& r) {
    switch (phase_) {
    case Phase::kAddress:
        if (!IsSend(r, kAddressFlags)) {
            Unexpected(r, "(send, 0x11) with the write-form address");
        } else if (r.Data & 0x01u) {
            Record("the first address byte " + Hex(r.Data) + " is in read form");
            phase_ = Phase::kLost;
        } else {
            address_ = r.Data;
            phase_ = Phase::kRegister;
        }
        return;
    case Phase::kRegister:
        // The flags of the register byte choose the branch: 0x10 leads to write data, 0x20 to the
        // repeated address.
        if (IsSend(r, kByteFlags)) {
            phase_ = Phase::kWriteData;
        } else if (IsSend(r, kReadRegisterFlags)) {
            phase_ = Phase::kReadAddress;
        } else {
            Unexpected(r, "(send, 0x10) or (send, 0x20) with the register number");
        }
        return;
    case Phase::kWriteData:
        if (IsSend(r, kByteFlags)) {
            ++dataBytes_;
        } else if (IsSend(r, kLastWriteFlags)) {
            ++dataBytes_;
            // Sends flagged 0x10, 0x10, 0x12 make dataBytes_ 3, which is recorded. The phase still
            // becomes kDone, because the sequence itself did end and the release is in order.
            if (dataBytes_ != 1 && dataBytes_ != 2 && dataBytes_ != 4) {
                Record("a write of " + std::to_string(dataBytes_) +
                       " data bytes (1, 2 or 4 allowed)");
            }
            phase_ = Phase::kDone;
        } else {
            Unexpected(r, "(send, 0x10) or (send, 0x12) with a data byte");
        }
        return;
    case Phase::kReadAddress:
        if (!IsSend(r, kAddressFlags)) {
            Unexpected(r, "(send, 0x11) with the read-form address");
        } else if (r.Data != (address_ | 0x01u)) {
            Record("the repeated address " + Hex(r.Data) + " is not the read form " +
                   Hex(address_ | 0x01u) + " of the first");
            phase_ = Phase::kLost;
        } else {
            phase_ = Phase::kReadData;
        }
        return;
    case Phase::kReadData:
        if (IsReceive(r, kByteFlags)) {
            ++dataBytes_;
        } else if (IsReceive(r, kLastReadFlags)) {
            ++dataBytes_;
            if (dataBytes_ != 2 && dataBytes_ != 4) {
                Record("a read of " + std::to_string(dataBytes_) +
                       " data bytes (2 or 4 allowed)");
            }
            phase_ = Phase::kDone;
        } else {
            Unexpected(r, "(receive, 0x10) or (receive, 0x22)");
        }
        return;
    case Phase::kDone:
        Record(DescribeRequest(r) + " after the last byte");
        // Further steps after this one are not recorded, whereas kFailed below keeps its phase and
        // records each of them.
        phase_ = Phase::kLost;
        return;
    case Phase::kFailed:
        Record(DescribeRequest(r) + " after the host failed the take or a step");
        return;
    case Phase::kLost:
        return;
    }
}

}  // namespace sim
