// SPDX-License-Identifier: MIT
#include "sim_wire.h"

#include <cerrno>
#include <utility>

#include "tr917.h"

namespace tool {

// Stores the index the next event will get, so a call that puts nothing on the wire shares its
// index with the call after it.
void WireRecorder::BeginCall() { callStarts_.push_back(events_.size()); }

std::vector<wire::BusEvent> WireRecorder::TakeEvents() {
    // The starts are indexes into events_, so they go with it; state_ stays, and an access still
    // on the wire continues in the new list.
    callStarts_.clear();
    return std::exchange(events_, {});
}

void WireRecorder::EndCall() {
    Stop();
    state_ = State::kIdle;
}

void WireRecorder::Stop() {
    // Only an access whose START went out gets a STOP, and kEnded then keeps a second Stop from
    // adding another.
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
    if (state_ != State::kTaken && state_ != State::kOnWire) return;
    const bool send = step.kind == Kind::kSend;
    // The first byte after a take gets the START whatever its flags; later only a send with the
    // address flag repeats it.
    if (state_ == State::kTaken) {
        events_.push_back(wire::Start());
        state_ = State::kOnWire;
    } else if (send && (step.flags & BUS_FLAG_ADDRESS)) {
        events_.push_back(wire::RepeatedStart());
    }
    const bool last = (step.flags & BUS_FLAG_LAST) != 0;
    events_.push_back(send ? wire::HostByte(step.data, step.ok)
                           : wire::DeviceByte(step.data, step.ok && !last));
    if (!step.ok || last) Stop();
}

void WireRecorder::OnTransfer(const i2cdev::WireTransfer& transfer) {
    Stop();
    if (transfer.messages.empty()) return;
    const size_t start = events_.size();
    for (size_t m = 0; m < transfer.messages.size(); ++m) {
        const i2cdev::Message& message = transfer.messages[m];
        events_.push_back(m == 0 ? wire::Start() : wire::RepeatedStart());
        // The address moves up one bit to make room for the read bit: 0x50 gives 0xA1 for a read
        // and 0xA0 for a write.
        events_.push_back(wire::HostByte(
            static_cast<uint8_t>(message.address << 1 | (message.read ? 1 : 0)), true));
        // A refused read brought no data back: it ends at its address byte.
        if (message.read && transfer.error != 0) break;
        for (size_t b = 0; b < message.bytes.size(); ++b) {
            const bool last = b + 1 == message.bytes.size();
            events_.push_back(message.read ? wire::DeviceByte(message.bytes[b], !last)
                                           : wire::HostByte(message.bytes[b], true));
        }
    }
    // Keeps only the START and the first address byte: a refused three-byte write has five events
    // here and is cut to two. This must come before the next line, which marks whichever event is
    // then last.
    if (transfer.error == ENXIO) events_.resize(start + 2);  // the adapter stops at the NACK
    if (transfer.error != 0) events_.back().ack = false;
    events_.push_back(wire::Stop());
}

}  // namespace tool
