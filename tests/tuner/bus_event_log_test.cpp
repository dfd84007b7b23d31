// SPDX-License-Identifier: MIT
// The session's bus events kept as runs: whatever the events and however
// they are appended, a snapshot reads back exactly the events appended
// before it, in order, also across the blocks and after later appends.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bus_event_log.h"

namespace {

using wire::BusEvent;

// Any event: the markers as the recorders make them, a byte of any kind.
BusEvent AnyEvent(std::mt19937& rng) {
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0: return wire::Start();
        case 1: return wire::RepeatedStart();
        case 2: return wire::Stop();
        default: break;
    }
    const auto byte = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
    // Mostly the host's ACKed bytes of a write, in runs longer than one run
    // holds; now and then a device's byte or a NACK.
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind < 7) return wire::HostByte(byte, true);
    return kind == 7 ? wire::HostByte(byte, false) : wire::DeviceByte(byte, kind == 8);
}

std::vector<BusEvent> Read(const tool::BusEventLog::Snapshot& snapshot) {
    std::vector<BusEvent> events;
    tool::BusEventLog::Reader reader(snapshot);
    while (!reader.AtEnd()) events.push_back(reader.Next());
    return events;
}

// Accesses as the simulated bus makes them (writes, reads with a repeated
// START, a NACKed address), with bytes outside any access, markers in a row
// and runs of every length, appended in pieces of random sizes; enough to
// fill several blocks.
TEST(BusEventLogTest, ReadsBackWhatWasAppended) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::vector<BusEvent> all;
        tool::BusEventLog log;
        while (log.Take().bytes < 3 * tool::BusEventLog::kBlock) {
            std::vector<BusEvent> piece;
            const int accesses = std::uniform_int_distribution<int>(0, 6)(rng);
            for (int a = 0; a < accesses; ++a) {
                piece.push_back(wire::Start());
                const int bytes = std::uniform_int_distribution<int>(0, 20)(rng);
                for (int b = 0; b < bytes; ++b) {
                    piece.push_back(wire::HostByte(static_cast<uint8_t>(b * 37 + a), b != 0 || a % 5 != 4));
                }
                if (a % 3 == 1) {
                    piece.push_back(wire::RepeatedStart());
                    piece.push_back(wire::HostByte(0x95, true));
                    for (int b = 0; b < bytes; ++b) {
                        piece.push_back(wire::DeviceByte(static_cast<uint8_t>(b), b + 1 < bytes));
                    }
                }
                piece.push_back(wire::Stop());
            }
            const int loose = std::uniform_int_distribution<int>(0, 12)(rng);
            for (int e = 0; e < loose; ++e) piece.push_back(AnyEvent(rng));
            log.Append(piece);
            all.insert(all.end(), piece.begin(), piece.end());
        }
        const tool::BusEventLog::Snapshot snapshot = log.Take();
        EXPECT_EQ(snapshot.size, all.size());
        EXPECT_EQ(log.size(), all.size());
        EXPECT_EQ(Read(snapshot), all);
    }
}

// A snapshot taken in the middle of a block and of the session: the events
// appended after it are not its own, and do not disturb it.
TEST(BusEventLogTest, ASnapshotKeepsItsEventsWhileTheLogGrows) {
    tool::BusEventLog log;
    const std::vector<BusEvent> access = {wire::Start(), wire::HostByte(0x94, true),
                                          wire::HostByte(0x60, true), wire::HostByte(0x80, true),
                                          wire::Stop()};
    for (int i = 0; i < 1000; ++i) log.Append(access);
    const tool::BusEventLog::Snapshot early = log.Take();
    const std::vector<BusEvent> other = {wire::Start(), wire::HostByte(0x94, false), wire::Stop()};
    for (int i = 0; i < 50000; ++i) log.Append(other);
    std::vector<BusEvent> want;
    for (int i = 0; i < 1000; ++i) want.insert(want.end(), access.begin(), access.end());
    EXPECT_EQ(Read(early), want);
    EXPECT_EQ(Read(tool::BusEventLog::Snapshot{}), std::vector<BusEvent>{});
    EXPECT_EQ(log.Take().size, want.size() + 50000 * other.size());
}

}  // namespace
