// SPDX-License-Identifier: MIT
#include "history.h"

#include <optional>
#include <utility>

namespace tool {
namespace {

// `change` laid over `base`: each setting it gives at its value.
void LayOver(DeviceOptions& base, const DeviceOptions& change) {
    // Fields are numbered from 1. One that `change` does not give keeps its value in `base`.
    for (uint8_t f = 1; f <= Setting::kFields; ++f) {
        const auto field = static_cast<Setting::Field>(f);
        if (std::optional<Setting> value = SettingIn(change, field)) Assign(base, field, value);
    }
}

// The pool's bytes, and numbers of two and four bytes, the least
// significant byte first.
class ListReader {
public:
    // Keeps a reference to the pool and checks no range, so calls must follow the order in which
    // Add wrote the lists.
    ListReader(const std::deque<uint8_t>& lists, size_t at) : lists_(lists), at_(at) {}
    uint8_t U8() { return lists_[at_++]; }
    uint16_t U16() {
        // Two statements fix the order of the reads, which operands of one expression would not:
        // 0x34, 0x12 gives 0x1234.
        const uint16_t low = U8();
        const uint16_t high = U8();
        return static_cast<uint16_t>(low | high << 8);
    }
    int32_t I32() {
        uint32_t u = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) u |= static_cast<uint32_t>(U8()) << shift;
        return static_cast<int32_t>(u);
    }
    void Skip(size_t bytes) { at_ += bytes; }

private:
    const std::deque<uint8_t>& lists_;
    size_t at_;
};

}  // namespace

// last_ copies `start` before the body moves it away. Checkpoint 0 is what AfterEntry replays the
// first entries from.
History::History(After start, OwnChange own) : own_(std::move(own)), last_(start) {
    checkpoints_.push_back(std::move(start));
}

void History::PutU16(uint16_t n) {
    lists_.push_back(static_cast<uint8_t>(n));
    lists_.push_back(static_cast<uint8_t>(n >> 8));
}

void History::PutI32(int32_t n) {
    // Shifting the unsigned form keeps negatives exact: -2 is stored as FE FF FF FF, and I32 turns
    // it back.
    const auto u = static_cast<uint32_t>(n);
    for (unsigned shift = 0; shift < 32; shift += 8) lists_.push_back(static_cast<uint8_t>(u >> shift));
}

// Sets the entry's `lists`, `altered` and `extra` itself; the caller fills in the rest beforehand,
// as own_ reads the entry here.
void History::Add(Entry entry, const After& after, const Arrival& arrival) {
    entry.lists = lists_.size();
    // All 256 registers may differ, one more than a uint8_t counts.
    uint16_t altered = 0;
    for (unsigned reg = 0; reg < 256; ++reg) {
        if (after.registers[reg] == last_.registers[reg]) continue;
        lists_.push_back(static_cast<uint8_t>(reg));
        lists_.push_back(after.registers[reg]);
        ++altered;
    }
    entry.altered = altered;
    // The settings as AfterEntry finds them: those before, a change's own
    // value laid over them, then the extra ones.
    DeviceOptions expected = last_.held;
    if (entry.arrival()) {
        PutU16(static_cast<uint16_t>(arrival.differs.size()));
        lists_.insert(lists_.end(), arrival.differs.begin(), arrival.differs.end());
        PutU16(arrival.settings);
    } else {
        // AfterEntry calls own_ again for this entry, so it must give the same change each time,
        // or the extra settings stored here no longer fit.
        LayOver(expected, own_(entry));
    }
    std::vector<Setting> extra;
    for (uint8_t f = 1; f <= Setting::kFields; ++f) {
        const auto field = static_cast<Setting::Field>(f);
        const std::optional<Setting> now = SettingIn(after.held, field);
        // For a revert or the defaults nothing was laid over `expected`, so each setting that
        // changed lands here.
        if (now && now != SettingIn(expected, field)) extra.push_back(*now);
    }
    entry.extra = !extra.empty();
    if (entry.extra) {
        lists_.push_back(static_cast<uint8_t>(extra.size()));
        for (const Setting& setting : extra) {
            lists_.push_back(static_cast<uint8_t>(setting.field));
            PutI32(setting.x);
            PutI32(setting.y);
        }
    }
    entries_.push_back(entry);
    // Only now, as the comparisons above need the state before this entry.
    last_ = after;
    if (entries_.size() % kCheckpointEvery == 0) checkpoints_.push_back(after);
}

void History::Add(Entry entry, const After& after) { Add(entry, after, Arrival()); }

History::After History::AfterEntry(size_t index) const {
    // For index 150, k is 2: the copy starts from the state after entry 128, and entries_[128] to
    // entries_[149] are replayed. Index 128 replays none, and 63 is the most.
    const size_t k = index / kCheckpointEvery;
    After after = checkpoints_[k];
    for (size_t i = k * kCheckpointEvery; i < index; ++i) {
        const Entry& e = entries_[i];
        ListReader list(lists_, e.lists);
        for (uint16_t n = 0; n < e.altered; ++n) {
            const uint8_t reg = list.U8();
            after.registers[reg] = list.U8();
        }
        if (e.arrival()) {
            // The count is read before Skip moves on, so the skip starts at the first register.
            // Both parts must be passed to reach the extra settings.
            list.Skip(list.U16());  // its registers that differ
            list.Skip(2);           // and its settings
        } else {
            LayOver(after.held, own_(e));
        }
        // Without `extra` no count was written, and the next byte belongs to another entry.
        if (!e.extra) continue;
        for (uint8_t n = list.U8(); n > 0; --n) {
            Setting value;
            value.field = static_cast<Setting::Field>(list.U8());
            value.x = list.I32();
            value.y = list.I32();
            Assign(after.held, value.field, value);
        }
    }
    return after;
}

History::Arrival History::ArrivalOf(size_t index) const {
    const Entry& e = entry(index);
    Arrival arrival;
    if (!e.arrival()) return arrival;
    // Each altered register took two bytes, so with 3 of them the arrival part starts 6 bytes in.
    ListReader list(lists_, e.lists + 2 * size_t{e.altered});
    arrival.differs.resize(list.U16());
    for (uint8_t& reg : arrival.differs) reg = list.U8();
    arrival.settings = list.U16();
    return arrival;
}

}  // namespace tool
