// SPDX-License-Identifier: MIT
#include "setting.h"

#include "setting_table.h"

namespace tool {
namespace {

using Field = Setting::Field;

// Calls `f` with the member of DeviceOptions that holds `field`.
template <typename F>
void WithMember(Field field, F&& f) {
    // A field without a row in the table, as kNone is meant to be, never reaches `f`: SettingIn
    // then returns nothing and Assign leaves the options as they were.
    if (const SettingRow* row = SettingRowOf(static_cast<uint8_t>(field))) std::visit(f, row->member);
}

// A value into x and y, and back.
void Encode(int32_t v, Setting& s) { s.x = v; }
// The bits survive the round trip through Decode: 4294967295 is kept as -1 and comes back as
// 4294967295.
void Encode(uint32_t v, Setting& s) { s.x = static_cast<int32_t>(v); }
void Encode(const Pair& v, Setting& s) {
    s.x = v.x;
    s.y = v.y;
}
void Encode(const DesktopSize& v, Setting& s) {
    s.x = static_cast<int32_t>(v.width);
    s.y = static_cast<int32_t>(v.height);
}

void Decode(const Setting& s, int32_t& v) { v = s.x; }
void Decode(const Setting& s, uint32_t& v) { v = static_cast<uint32_t>(s.x); }
void Decode(const Setting& s, Pair& v) { v = Pair{s.x, s.y}; }
void Decode(const Setting& s, DesktopSize& v) {
    v = DesktopSize{static_cast<uint32_t>(s.x), static_cast<uint32_t>(s.y)};
}

}  // namespace

std::optional<Setting> SettingIn(const DeviceOptions& options, Field field) {
    std::optional<Setting> setting;
    WithMember(field, [&](auto member) {
        if (!(options.*member)) return;
        // A single value leaves y at 0, so two Settings of the same field and value compare equal.
        setting.emplace().field = field;
        Encode(*(options.*member), *setting);
    });
    return setting;
}

void Assign(DeviceOptions& options, Field field, const std::optional<Setting>& value) {
    WithMember(field, [&](auto member) {
        auto& held = options.*member;
        if (!value) {
            held.reset();
            return;
        }
        // The type of the member just emplaced picks the Decode overload, so x and y are read back
        // as Encode stored them.
        Decode(*value, held.emplace());
    });
}

Setting SettingOf(const DeviceOptions& change) {
    std::optional<Setting> one;
    for (uint8_t f = 1; f <= Setting::kFields; ++f) {
        std::optional<Setting> setting = SettingIn(change, static_cast<Field>(f));
        if (!setting) continue;
        // The empty Setting has the field kNone, on which SessionCommands::Push drops the whole
        // change rather than keep a part of it.
        if (one) return {};  // several
        one = setting;
    }
    return one.value_or(Setting{});
}

// Undoes SettingOf: a change of one setting passed through both holds that same setting and value.
DeviceOptions ChangeOf(const Setting& setting) {
    DeviceOptions change;
    Assign(change, setting.field, setting);
    return change;
}

}  // namespace tool
