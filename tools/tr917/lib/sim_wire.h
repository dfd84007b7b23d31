// SPDX-License-Identifier: MIT
// What the simulated host's bus steps look like on the wire: the recorder
// turns each answered step (sim::Step) into I2C conditions and bytes
// (wire::BusEvent), as a host adapter would drive them.
//
//   take                     nothing yet; a failed take puts nothing on the wire
//   send, flag 0x01          START (or repeated START inside an access), address byte
//   send                     the byte; the device's ACK, or NACK when the step failed
//   receive                  the device's byte; the host ACKs it, or NACKs the
//                            last one (flag 0x02) and one that failed
//   flag 0x02, a failure     STOP after the byte
//   release                  STOP, when the access is still on the wire
//
// A step the host failed after an earlier failure, or outside a take, never
// reached the wire.
//
// On a real bus the kernel carries a whole access at once; OnTransfer adds
// its messages as the adapter drove them: START, address byte, the bytes, a
// repeated START before each further message, STOP. The kernel reports only
// the outcome of the whole transfer: ENXIO is a NACK of the first address
// byte; another refusal does not say which byte failed, and the waveform shows
// it at the transfer's last byte.
#ifndef TR917_TOOL_SIM_WIRE_H
#define TR917_TOOL_SIM_WIRE_H

#include <cstddef>
#include <vector>

#include "i2cdev/bus.h"
#include "sim/records.h"
#include "wire.h"

namespace tool {

class WireRecorder {
public:
    // A call of the module begins, or ends (an access it left taken ends
    // with a STOP).
    void BeginCall();
    void EndCall();
    void OnStep(const sim::Step& step);
    void OnTransfer(const i2cdev::WireTransfer& transfer);

    const std::vector<wire::BusEvent>& events() const { return events_; }
    // Hands over the events so far and forgets them (with the call starts),
    // for a caller that keeps them in a form of its own.
    std::vector<wire::BusEvent> TakeEvents();
    // For each call, the index in events() of its first event.
    const std::vector<size_t>& callStarts() const { return callStarts_; }

private:
    enum class State {
        kIdle,    // between accesses
        kTaken,   // taken, nothing on the wire yet
        kOnWire,  // a START went out
        kEnded,   // stopped or failed; waiting for the release
    };
    void Stop();

    State state_ = State::kIdle;
    std::vector<wire::BusEvent> events_;
    std::vector<size_t> callStarts_;
};

}  // namespace tool

#endif
