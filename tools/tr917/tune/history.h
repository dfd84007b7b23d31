// SPDX-License-Identifier: MIT
// The history of a tr917 tune session: one entry for every change, revert
// and the defaults, kept compact, and read back as the registers and the
// record's settings after any entry. Its byte layout is known here alone:
// Add writes it, AfterEntry and ArrivalOf read it.
//
// An entry is 24 bytes on i386: what was sent and read back as numbers (its
// JSON is made by the tuner when a page asks for it). Its lists follow in
// one pool, in order: the registers it altered (register, value); for a
// revert or the defaults, what did not arrive at its target (the registers
// that differ: a count of two bytes, then the registers; then the settings
// of the record that differ, a mask of two bytes by Setting::Field); where
// `extra`, the settings the record holds after it that its own value does
// not give (a count, then each setting's field and two numbers): a standard
// change that turned the output on, a desktop change that moved the
// position, a scan size that reset the overscan, every setting a revert or
// the defaults changed. After every kCheckpointEvery-th entry the registers
// and settings are kept whole (about 6 bytes an entry), so that reading
// those after any entry costs the same however long the session is.
#ifndef TR917_TOOL_HISTORY_H
#define TR917_TOOL_HISTORY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "setting.h"
#include "values.h"

namespace tool {

class History {
public:
    struct Entry {
        // As sent: a control's value (an integer in x, a pair in x and y, a
        // choice as its index among the control's names), a revert's target.
        int32_t x = 0;
        int32_t y = 0;
        // What the get after a change read back.
        int32_t heldX = 0;
        int32_t heldY = 0;
        size_t lists = 0;      // where its lists begin in the pool
        uint16_t altered = 0;  // registers it altered
        uint8_t field = 0;     // the control's index in the page's table, kRevert or kDefaults
        bool result : 1 = false;
        bool heldResult : 1 = false;  // the get's result
        bool extra : 1 = false;       // its lists hold settings besides its own value

        bool arrival() const { return field == kRevert || field == kDefaults; }
    };
    static constexpr uint8_t kRevert = 0xFE;
    static constexpr uint8_t kDefaults = 0xFF;
    static constexpr size_t kCheckpointEvery = 64;

    // The registers and the record's settings (the position as the last
    // full pass programmed it) after an entry.
    struct After {
        std::array<uint8_t, 256> registers{};
        DeviceOptions held;
    };
    // What a revert or the defaults left different from its target.
    struct Arrival {
        std::vector<uint8_t> differs;  // registers
        uint16_t settings = 0;         // a mask by Setting::Field
    };
    // The change of one setting that a change's entry sent (its own value).
    using OwnChange = std::function<DeviceOptions(const Entry&)>;

    History(After start, OwnChange own);

    // One more entry, with the registers and settings after it, and for a
    // revert or the defaults what differs from its target.
    void Add(Entry entry, const After& after, const Arrival& arrival);
    void Add(Entry entry, const After& after);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Entry `index`, 1-based.
    const Entry& entry(size_t index) const { return entries_[index - 1]; }
    // After entry `index` (0: the start).
    After AfterEntry(size_t index) const;
    const After& start() const { return checkpoints_.front(); }
    // The settings after the newest entry.
    const DeviceOptions& held() const { return last_.held; }
    // For a revert's or the defaults' entry `index`.
    Arrival ArrivalOf(size_t index) const;

private:
    void PutU16(uint16_t n);
    void PutI32(int32_t n);

    OwnChange own_;
    std::deque<Entry> entries_;  // grows without copying or spare room
    std::deque<uint8_t> lists_;  // the entries' lists, in the order of the entries
    std::deque<After> checkpoints_;  // the start, then after every kCheckpointEvery-th entry
    After last_;                     // after the newest entry
};

}  // namespace tool

#endif
