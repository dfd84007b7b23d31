/*
 * Turns the steps of the simulated bus host into wire events. OnStep follows the bus from idle
 * through taken to on the wire and ended, adding conditions and bytes as it goes. BeginCall marks
 * where a call's events start, and EndCall closes an access the call left open.
 */
#include "sim_wire.h"

#include "tr917.h"

namespace tool {

void WireRecorder::BeginCall() { callStarts_.push_back(events_.size()); }

void WireRecorder::EndCall() {
    Stop();
    state_ = State::kIdle;
}

// Can be called repeatedly: a STOP is recorded only after a START, and an ended access stays ended
// until the next take or release.
void WireRecorder::Stop() {
    if (state_ == State::kOnWire) events_.push_back(wire::Stop());
    if (state_ != State::kIdle) state_ = State::kEnded;
}

void WireRecorder::OnStep(const sim::Step& step) {
    using Kind = sim::Step::Kind;
    switch (step.kind) {
        case Kind::kTake:
            Stop();  // a second take ends the access before it
            state_ = step.ok ? State::kTaken : State::kEnded;
            return;
        case Kind::kRelease:
            Stop();
            state_ = State::kIdle;
            return;
        case Kind::kOther:
            Stop();  // the host fails a step it does not know
            return;
        case Kind::kSend:
        case Kind::kReceive:
            break;
    }
    // Bytes after a failed take or an ended access leave no events.
    if (state_ != State::kTaken && state_ != State::kOnWire) return;
    const bool send = step.kind == Kind::kSend;
    // START waits for the first byte, so a take without bytes records nothing.
    if (state_ == State::kTaken) {
        events_.push_back(wire::Start());
        state_ = State::kOnWire;
    } else if (send && (step.flags & BUS_FLAG_ADDRESS)) {
        events_.push_back(wire::RepeatedStart());
    }
    const bool last = (step.flags & BUS_FLAG_LAST) != 0;
    // The host answers its last read byte with a NACK, even when the step succeeded.
    events_.push_back(send ? wire::HostByte(step.data, step.ok)
                           : wire::DeviceByte(step.data, step.ok && !last));
    if (!step.ok || last) Stop();
}

}  // namespace tool
