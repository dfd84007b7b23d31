// SPDX-License-Identifier: MIT
// The protocol checker: watches the requests that reach the simulated host
// and records, as human-readable strings, every way in which they depart from
// the module's register-access protocol.
//
// An access is a take, byte steps, and a release, all with one request
// object. The byte steps follow one of two sequences, written as
// (Command, Flags):
//
//   write:  (send, 0x11) write-form address, (send, 0x10) register,
//           (send, 0x10)* data, (send, 0x12) last data;   1, 2 or 4 data bytes
//   read:   (send, 0x11) write-form address, (send, 0x20) register,
//           (send, 0x11) read-form address,
//           (receive, 0x10)* data, (receive, 0x22) last;  2 or 4 data bytes
//
// What is a violation:
//   - a byte step or release outside a take; a second take while taken; a
//     take still held at the end of an entry call (or when checked);
//   - a request that is not all zero at the take; at a step or release,
//     non-zero bytes 4..7 or 20..35, or 9..11 unless the host itself left
//     bytes there in this access (reported once per access);
//   - a request object other than the one of the take;
//   - a step that is not the next one of either sequence (a read-form address
//     as the first byte included; the repeated address must be the read form
//     of the first);
//   - a data width other than 1, 2, 4 (write) or 2, 4 (read);
//   - any byte step after a step (or take) that the host failed.
// An address that no chip acknowledges is not a violation: the host reports
// the step failed and the module must release.
//
// The simulated host (sim/host.h) owns a checker and feeds it; a program can
// also drive one directly through the On* calls.
//
// Cost: every call does a fixed amount of work (a few word operations and a
// switch), whatever the length of the run; no call allocates or builds a
// string unless it records a violation.
#ifndef TR917_SIM_CHECKER_H
#define TR917_SIM_CHECKER_H

#include <cstdint>
#include <string>
#include <vector>

#include "tr917.h"

namespace sim {

class ProtocolChecker {
public:
    // BusLock with take 1, before the host answers it.
    void OnTake(const BusRequest* request);
    // The Status the host gave the take.
    void OnTakeResult(bool ok);
    // BusTransfer, before the host answers it.
    void OnTransfer(const BusRequest* request);
    // The Status the host gave the step; `leftDataHigh` when the host put
    // bytes into 9..11 of the request.
    void OnTransferResult(bool ok, bool leftDataHigh);
    // BusLock with take 0.
    void OnRelease(const BusRequest* request);
    // BusLock with a take argument other than 0 or 1.
    void OnBadLock(uint32_t take);
    // The entry call is over: a take still held is a violation.
    void OnEndOfCall();
    // A violation found elsewhere by the host.
    void Note(std::string what);

    bool taken() const { return taken_; }
    // No violation recorded and no take held: what Violations().empty()
    // says, without building the list.
    bool Clean() const;
    // The violations recorded so far, plus one for a take still held.
    std::vector<std::string> Violations() const;
    void Clear();

private:
    enum class Phase {
        kAddress,      // expecting the write-form address
        kRegister,     // expecting the register byte
        kWriteData,    // expecting write data
        kReadAddress,  // expecting the read-form address
        kReadData,     // expecting read data
        kDone,         // the last byte went through; only the release may follow
        kFailed,       // a step or the take failed; only the release may follow
        kLost,         // after a sequence violation; sequence checks suspended
    };

    void Record(const std::string& what);
    std::string Where() const;
    void CheckZeroBytes(const BusRequest* request, bool all);
    void ReportNonZeroBytes(const BusRequest* request, bool all);
    void CheckSameRequest(const BusRequest* request, const char* what);
    void CheckSequence(const BusRequest& request);
    void Unexpected(const BusRequest& request, const std::string& expected);

    std::vector<std::string> violations_;
    bool taken_ = false;
    Phase phase_ = Phase::kAddress;
    const BusRequest* request_ = nullptr;
    bool dataHighAllowed_ = false;
    bool bytesReported_ = false;  // non-zero request bytes are reported once per access
    uint32_t access_ = 0;  // number of takes, names the access in messages
    uint32_t step_ = 0;    // byte steps in the current access
    uint8_t address_ = 0;  // the first address byte of the access
    uint32_t dataBytes_ = 0;
};

// "send 0x0C [0x20]", "receive [0x22]": a request as a step, for messages.
std::string DescribeRequest(const BusRequest& request);

}  // namespace sim

#endif
