// SPDX-License-Identifier: MIT
// The interface table while a second caller rewrites it. Two display
// devices start on threads of their own: one calls DeviceGetInterface while
// the host, on another thread, already calls entry points of the table. The
// reader must never see anything but the final contents (a null entry point
// would be a call to address 0).
//
// Built twice: in interface_test, and on its own under ThreadSanitizer
// (interface_table_tsan), which also reports the access pattern itself when
// the table's words are not written as whole, atomic words.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <thread>
#include <type_traits>

#include "interface/device.h"

namespace {

using Words = std::array<uintptr_t, 12>;

// One word of the table as a host reads it: a whole aligned word.
template <typename W>
uintptr_t Load(const W& word) {
    const W value = __atomic_load_n(&word, __ATOMIC_RELAXED);
    if constexpr (std::is_pointer_v<W>) {
        return reinterpret_cast<uintptr_t>(value);
    } else {
        return value;
    }
}

Words Read(const InterfaceTable& t) {
    return {Load(t.Header1),       Load(t.Header2),        Load(t.Header3),
            Load(t.GetStateSize),  Load(t.Initialize),     Load(t.Close),
            Load(t.Reapply),       Load(t.SetOutputState), Load(t.DetectEncoder),
            Load(t.CheckMode),     Load(t.ApplySettings),  Load(t.ParameterRequest)};
}

// The table as it must read: the three header words and the nine entries.
Words Final() {
    const InterfaceTable expected = {256,
                                     0,
                                     256,
                                     &tr917::GetStateSize,
                                     &tr917::Initialize,
                                     &tr917::Close,
                                     &tr917::Reapply,
                                     &tr917::SetOutputState,
                                     &tr917::DetectEncoder,
                                     &tr917::CheckMode,
                                     &tr917::ApplySettings,
                                     &tr917::ParameterRequest};
    return Read(expected);
}

// Rounds of each thread: the writer calls DeviceGetInterface at least this
// often and goes on until the reader has read the whole table this often, so
// that every one of those reads overlaps the writer's calls. Under
// ThreadSanitizer, which sees a racy access on its first occurrence, fewer
// rounds do.
#ifndef TR917_RACE_ROUNDS
#define TR917_RACE_ROUNDS 200000
#endif
constexpr size_t kRounds = TR917_RACE_ROUNDS;

TEST(InterfaceTableRaceTest, AReaderSeesOnlyTheFinalContentsWhileAnotherCallerRewrites) {
    const InterfaceTable* table = DeviceGetInterface();  // the first call fills it
    const Words expected = Final();
    ASSERT_EQ(Read(*table), expected);

    std::latch start(2);
    std::atomic<size_t> reads{0};
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        start.arrive_and_wait();
        for (size_t i = 0; i < kRounds || reads.load(std::memory_order_relaxed) < kRounds; ++i) {
            if (DeviceGetInterface() != table) {
                ADD_FAILURE() << "DeviceGetInterface returned another address";
                break;
            }
        }
        writerDone.store(true, std::memory_order_release);
    });

    size_t wrongReads = 0;
    size_t wrongSlot = 0;
    uintptr_t wrongValue = 0;
    start.arrive_and_wait();
    do {
        const Words seen = Read(*table);
        for (size_t slot = 0; slot < seen.size(); ++slot) {
            if (seen[slot] != expected[slot]) {
                if (wrongReads == 0) {
                    wrongSlot = slot;
                    wrongValue = seen[slot];
                }
                ++wrongReads;
            }
        }
        reads.fetch_add(1, std::memory_order_relaxed);
    } while (!writerDone.load(std::memory_order_acquire));
    writer.join();

    EXPECT_EQ(wrongReads, 0u) << "first wrong read: word " << wrongSlot << " held 0x" << std::hex
                              << wrongValue << " instead of 0x" << expected[wrongSlot];
    EXPECT_EQ(Read(*table), expected);
}

}  // namespace
