// SPDX-License-Identifier: MIT
#include "params_bench.h"

#include <cstring>
#include <utility>

#include "sim/blocks.h"

namespace params_test {
namespace {

// One row of a register group: the register number and the access width in bytes. It holds no
// value, because Writes takes an expected value from its map or leaves the value open.
struct Reg {
    uint8_t reg;
    uint32_t width;
};

// Builds one matcher per row, in list order, since the tests compare the lists with the event log
// in sequence. A register found in `values` must be written with that value. As the lookup goes by
// register number, a register listed twice expects the same value both times, and an entry for a
// register outside the group has no effect.
Events Writes(std::initializer_list<Reg> regs, const Values& values = {}) {
    Events events;
    for (const Reg& r : regs) {
        const auto v = values.find(r.reg);
        // The explicit conversion gives both arms of the conditional the same type.
        events.push_back(v == values.end() ? WriteOf(r.reg, r.width)
                                           : ::testing::Matcher<const sim::Event&>(
                                                 sim::Write(r.reg, v->second, r.width)));
    }
    return events;
}

// The read of 0x0C has to stand between the write of 0x7E and the nine remaining writes, so the
// list is joined from three parts, 11 events in all.
Events ScalerGroup() {
    return Writes({{0x7E, 1}}) + Events{ReadOf(0x0C, 2)} +
           Writes({{0x0C, 2}, {0x34, 2}, {0x0A, 2}, {0x00, 2}, {0x02, 2}, {0x04, 2}, {0x06, 2},
                   {0x08, 2}, {0x38, 2}});
}

// The two rows for 0x0C are two separate writes, and both must appear in the log.
Events ClockGroup() { return Writes({{0x34, 2}, {0x10, 4}, {0x14, 4}, {0x0C, 2}, {0x0C, 2}}); }

// 0x45, 0x47, 0x74 and 0x8D are also in FilterGroup, so a TvOn pass logs each of them twice, first
// here and then there.
Events VideoGroup() {
    return Writes({{0x40, 4}, {0x44, 1}, {0x45, 1}, {0x46, 1}, {0x47, 1}, {0x48, 1}, {0x49, 1},
                   {0x4A, 1}, {0x4B, 1}, {0x4C, 1}, {0x4D, 1}, {0x50, 2}, {0x57, 2}, {0x65, 1},
                   {0x69, 1}, {0x6C, 1}, {0x71, 1}, {0x73, 1}, {0x74, 1}, {0x75, 1}, {0x7C, 2},
                   {0x8D, 1}, {0x7E, 1}});
}

// 50 pairs, so 100 events, matched with their exact values: bit 0x0400 set, then cleared.
Events ClosingStrobes() {
    Events events;
    for (int i = 0; i < 50; ++i) {
        events.push_back(sim::Write(0x34, 0x0400, 2));
        events.push_back(sim::Write(0x34, 0x0000, 2));
    }
    return events;
}

// The first B::kSize bytes of a block built by the simulated host, in
// storage of exactly that size.
template <typename B, typename T>
B Sized(const T& built) {
    // A block may be shorter than the structure it is copied from, but never longer, or the copy
    // would read past `built`.
    static_assert(B::kSize <= sizeof built);
    B b;
    std::memcpy(b.bytes(), &built, B::kSize);
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

VideoParametersBlock VideoGet() {
    return Sized<VideoParametersBlock>(sim::VideoParameters(VP_COMMAND_GET));
}

VideoParametersBlock VideoSet(uint32_t flags) {
    return Sized<VideoParametersBlock>(sim::VideoParameters(VP_COMMAND_SET, flags));
}

ControlRangeSetBlock ControlGet() {
    return Sized<ControlRangeSetBlock>(sim::ControlRanges(CONTROL_RANGE_GET));
}

ControlRangeSetBlock ControlSet(uint32_t mask) {
    return Sized<ControlRangeSetBlock>(sim::ControlRanges(CONTROL_RANGE_SET, mask));
}

EncoderSettingSetBlock SettingGet() {
    return Sized<EncoderSettingSetBlock>(sim::EncoderSettings(ENCODER_SETTING_GET));
}

EncoderSettingSetBlock SettingSet(uint32_t mask) {
    return Sized<EncoderSettingSetBlock>(sim::EncoderSettings(ENCODER_SETTING_SET, mask));
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

Events operator+(Events a, const Events& b) {
    // `a` is the function's own copy, so the inserted range belongs to another vector even when a
    // list is added to itself.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {

MATCHER_P3(AccessOf, op, reg, width, "") {
    // A timing call holds no register access to compare, so it is turned down before `arg.access`
    // is read.
    if (arg.kind != sim::Event::Kind::kAccess) {
        *result_listener << "which is a timing call";
        return false;
    }
    const sim::Access& a = arg.access;
    *result_listener << "which is " << a;
    // The value is left out of the comparison, but a failed access does not match even with the
    // right register and width.
    return a.op == op && a.reg == reg && a.width == width && a.ok;
}

}  // namespace

::testing::Matcher<const sim::Event&> WriteOf(uint8_t reg, uint32_t width) {
    return AccessOf(sim::Access::Op::kWrite, reg, width);
}

::testing::Matcher<const sim::Event&> ReadOf(uint8_t reg, uint32_t width) {
    return AccessOf(sim::Access::Op::kRead, reg, width);
}

Events FilterGroup(const Values& values) {
    return Writes({{0x24, 2}, {0x26, 2}, {0x47, 1}, {0x74, 1}, {0x8D, 1}, {0x45, 1}}, values);
}

Events LevelGroup(const Values& values) {
    return Writes({{0x4E, 2}, {0x5E, 2}, {0x60, 1}, {0x62, 1}}, values);
}

Events OutputFormatGroup() { return Events{ReadOf(0x0C, 2), WriteOf(0x0C, 2)}; }

Events FullPass(uint32_t state) {
    // TvOff leaves out the output-format group, the video group and the timing call: 11 + 5 + 6 +
    // 4 + 100 = 126 events, against 152 in TvOn.
    if (state == TvOff) {
        return ScalerGroup() + ClockGroup() + FilterGroup() + LevelGroup() + ClosingStrobes();
    }
    return ScalerGroup() + ClockGroup() + OutputFormatGroup() + VideoGroup() + FilterGroup() +
           LevelGroup() + Events{sim::Timing()} + ClosingStrobes();
}

Events OutputStateChange(uint32_t state) {
    return Events{ReadOf(0x0C, 2)} + FullPass(state) + Events{ReadOf(0x0C, 2), WriteOf(0x0C, 2)};
}

// ---------------------------------------------------------------------------
// Fixture
// ---------------------------------------------------------------------------

::testing::AssertionResult ParamsTest::Start(uint32_t outputState) {
    MakeDevice({.outputState = outputState});
    // The failure is returned rather than asserted here, because a fatal assertion would leave
    // only this function. With ASSERT_TRUE(Start()) the test itself stops.
    if (device().Initialize() != TR917_TRUE) {
        return ::testing::AssertionFailure() << "Initialize failed";
    }
    host_.ClearLogs();
    chip().ClearWritten();
    return ::testing::AssertionSuccess();
}

}  // namespace params_test
