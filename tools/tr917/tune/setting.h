// SPDX-License-Identifier: MIT
// One setting of DeviceOptions in twelve bytes, where a session keeps one
// for every step and history entry: DeviceOptions holds all fifteen
// settings, some 140 bytes, for its one.
#ifndef TR917_TOOL_SETTING_H
#define TR917_TOOL_SETTING_H

#include <cstdint>
#include <optional>

#include "values.h"

namespace tool {

struct Setting {
    // The settings in the order of DeviceOptions; each is the number of
    // its row in the table of settings (setting_table.h).
    enum class Field : uint8_t {
        kNone,
        kStandard,
        kFlicker,
        kOverscan,
        kPosition,
        kBrightness,
        kContrast,
        kColor,
        kSharpness,
        kChromaFilter,
        kLumaFilter,
        kOutputFormat,
        kEncoderOption,
        kScanSize,
        kDesktop,
        kOutputState,
    };
    static constexpr uint8_t kFields = 15;  // kStandard .. kOutputState

    // A pair's x and y, a desktop's width and height; a single value in x,
    // an unsigned one as its bits.
    int32_t x = 0;
    int32_t y = 0;
    Field field = Field::kNone;

    friend bool operator==(const Setting&, const Setting&) = default;
};

// The setting `field` as `options` holds it; nothing where it holds none.
std::optional<Setting> SettingIn(const DeviceOptions& options, Setting::Field field);
// Sets the setting `field` of `options` to `value` (whose field it is), or
// clears it.
void Assign(DeviceOptions& options, Setting::Field field, const std::optional<Setting>& value);
// The one setting of a change of one setting; kNone for a change of none or
// several.
Setting SettingOf(const DeviceOptions& change);
// The change of that setting alone (none for kNone).
DeviceOptions ChangeOf(const Setting& setting);

}  // namespace tool

#endif
