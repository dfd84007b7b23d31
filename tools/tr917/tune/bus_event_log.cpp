// SPDX-License-Identifier: MIT
#include "bus_event_log.h"

namespace tool {
namespace {

using EventKind = wire::BusEvent::Kind;

// A run's first byte: bits 7..6 its opening, bit 5 its STOP, bits 4 and 3
// its bytes' kind (driven by the host; ACKed), bits 2..0 how many follow.
constexpr uint8_t kOpenedByStart = 1;
constexpr uint8_t kOpenedByRepeatedStart = 2;
constexpr unsigned kOpeningShift = 6;
constexpr uint8_t kStopBit = 0x20;
constexpr uint8_t kFromHostBit = 0x10;
constexpr uint8_t kAckBit = 0x08;
constexpr uint8_t kCountBits = 0x07;
constexpr uint8_t kMaxBytes = kCountBits;

bool SameKind(const wire::BusEvent& e, const wire::BusEvent& first) {
    return e.kind == EventKind::kByte && e.fromHost == first.fromHost && e.ack == first.ack;
}

}  // namespace

void BusEventLog::Put(uint8_t byte) {
    if (bytes_ == blocks_.size() * kBlock) blocks_.push_back(std::make_shared<Block>());
    (*blocks_.back())[bytes_ % kBlock] = byte;
    ++bytes_;
}

// Each run takes as much as it can: its opening, up to seven bytes of one
// kind, its STOP. Every run holds at least one event.
void BusEventLog::Append(const std::vector<wire::BusEvent>& events) {
    size_t i = 0;
    while (i < events.size()) {
        uint8_t head = 0;
        if (events[i].kind == EventKind::kStart) {
            head |= kOpenedByStart << kOpeningShift;
            ++i;
        } else if (events[i].kind == EventKind::kRepeatedStart) {
            head |= kOpenedByRepeatedStart << kOpeningShift;
            ++i;
        }
        size_t count = 0;
        if (i < events.size() && events[i].kind == EventKind::kByte) {
            const wire::BusEvent& first = events[i];
            if (first.fromHost) head |= kFromHostBit;
            if (first.ack) head |= kAckBit;
            while (count < kMaxBytes && i + count < events.size() && SameKind(events[i + count], first)) {
                ++count;
            }
        }
        const size_t bytesAt = i;
        i += count;
        if (i < events.size() && events[i].kind == EventKind::kStop) {
            head |= kStopBit;
            ++i;
        }
        Put(static_cast<uint8_t>(head | count));
        for (size_t b = 0; b < count; ++b) Put(events[bytesAt + b].byte);
    }
    size_ += events.size();
}

// A writer only ever fills places beyond the bytes a snapshot took, so the
// blocks it shares are never written where it reads them.
BusEventLog::Snapshot BusEventLog::Take() const {
    return Snapshot{{blocks_.begin(), blocks_.end()}, bytes_, size_};
}

BusEventLog::Reader::Reader(Snapshot snapshot) : events_(std::move(snapshot)) {}

uint8_t BusEventLog::Reader::Byte() {
    const uint8_t byte = (*events_.blocks[at_ / kBlock])[at_ % kBlock];
    ++at_;
    return byte;
}

wire::BusEvent BusEventLog::Reader::Next() {
    for (;;) {
        if (opening_ != 0) {
            const uint8_t opening = opening_;
            opening_ = 0;
            return opening == kOpenedByStart ? wire::Start() : wire::RepeatedStart();
        }
        if (left_ > 0) {
            --left_;
            const uint8_t byte = Byte();
            return fromHost_ ? wire::HostByte(byte, ack_) : wire::DeviceByte(byte, ack_);
        }
        if (stop_) {
            stop_ = false;
            return wire::Stop();
        }
        const uint8_t head = Byte();
        opening_ = static_cast<uint8_t>(head >> kOpeningShift);
        stop_ = (head & kStopBit) != 0;
        fromHost_ = (head & kFromHostBit) != 0;
        ack_ = (head & kAckBit) != 0;
        left_ = static_cast<uint8_t>(head & kCountBits);
    }
}

}  // namespace tool
