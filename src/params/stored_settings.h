// SPDX-License-Identifier: MIT
// The seven stored settings: each value's name under the machine's settings
// key and the EncoderState field it holds, in the order in which loading and
// saving handle them. The tool reads the names from here too.
#ifndef TR917_PARAMS_STORED_SETTINGS_H
#define TR917_PARAMS_STORED_SETTINGS_H

#include "kernel/registry.h"
#include "params/word_field.h"

namespace tr917 {

// One stored setting: its value name and its EncoderState field. The name
// is kept in the row itself (no pointer), so the table needs no relocation.
struct StoredSetting {
    WCHAR Name[16];  // UTF-16, ending in a 0 character
    StateField Field;
};

// EncoderOption is not stored.
inline constexpr StoredSetting kStoredSettings[] = {
    {u"Color", &EncoderState::Color},
    {u"Sharpness", &EncoderState::Sharpness},
    {u"ChromaFilter", &EncoderState::ChromaFilter},
    {u"LumaFilter", &EncoderState::LumaFilter},
    {u"OutputFormat", &EncoderState::OutputFormat},
    {u"ScanSizeX", &EncoderState::ScanSizeX},
    {u"ScanSizeY", &EncoderState::ScanSizeY},
};
inline constexpr size_t kStoredSettingCount = sizeof kStoredSettings / sizeof kStoredSettings[0];

}  // namespace tr917

#endif
