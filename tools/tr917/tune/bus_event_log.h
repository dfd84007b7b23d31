// SPDX-License-Identifier: MIT
// The bus events of a tr917 tune session, kept for its waveform: appended in
// blocks of a fixed size that never move once made, so that a snapshot
// shares the blocks and stays valid while the session goes on.
//
// They are kept as runs rather than as wire::BusEvent's four bytes each. A
// run is one byte that says what opens it (a START, a repeated START or
// nothing), how many bytes of one kind follow (0..7: driven by the host or
// by the device, ACKed or not) and whether a STOP closes it, then those
// bytes. A write access of N bytes (N + 2 events, 4 N + 8 bytes as events)
// takes N + 1 bytes for N up to 7. A START, a repeated START or a STOP is
// kept as its kind alone, with the other members as wire::Start(),
// wire::RepeatedStart() and wire::Stop() give them, as every recorder of
// the tool makes them.
#ifndef TR917_TOOL_BUS_EVENT_LOG_H
#define TR917_TOOL_BUS_EVENT_LOG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "wire.h"

namespace tool {

class BusEventLog {
public:
    static constexpr size_t kBlock = 65536;  // bytes of runs
    using Block = std::array<uint8_t, kBlock>;

    struct Snapshot {
        std::vector<std::shared_ptr<const Block>> blocks;
        size_t bytes = 0;  // of runs, over the blocks in order
        size_t size = 0;   // events
    };

    // A snapshot's events, in order.
    class Reader {
    public:
        Reader() = default;
        explicit Reader(Snapshot snapshot);
        bool AtEnd() const { return opening_ == 0 && left_ == 0 && !stop_ && at_ == events_.bytes; }
        // The next event; only before the end.
        wire::BusEvent Next();

    private:
        uint8_t Byte();

        Snapshot events_;
        size_t at_ = 0;  // bytes read
        // What is left of the run being read: its opening, its bytes (and
        // their kind), its STOP.
        uint8_t opening_ = 0;
        uint8_t left_ = 0;
        bool fromHost_ = true;
        bool ack_ = false;
        bool stop_ = false;
    };

    void Append(const std::vector<wire::BusEvent>& events);
    Snapshot Take() const;
    size_t size() const { return size_; }

private:
    void Put(uint8_t byte);

    std::vector<std::shared_ptr<Block>> blocks_;
    size_t bytes_ = 0;
    size_t size_ = 0;
};

}  // namespace tool

#endif
