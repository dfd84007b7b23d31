// SPDX-License-Identifier: MIT
// The seven stored settings as files that Windows' own tools install: a .reg
// file for regedit, and a setup information (INF) file whose AddReg section
// a display driver's package carries. Both hold the module's key and the
// seven REG_DWORD values under the names the module reads, in the order it
// stores them.
#ifndef TR917_TOOL_SETTINGS_FILE_H
#define TR917_TOOL_SETTINGS_FILE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tr917.h"

namespace tool {

// The seven words as the module stores them (kPersistedSettings' order);
// ScanSizeX and ScanSizeY in two's complement.
using StoredSettings = std::array<uint32_t, 7>;
// The seven as `state` holds them, by the module's own table.
StoredSettings StoredSettingsOf(const EncoderState& state);
// The seven as the module starts with them, before it loads any.
StoredSettings StartUpStoredSettings();

// The forms an export can take: "reg" and "inf".
enum class SettingsFormat { kReg, kInf };
// "reg" or "inf"; nullopt for any other name.
std::optional<SettingsFormat> SettingsFormatNamed(std::string_view name);

// regedit's own form: "Windows Registry Editor Version 5.00", the key
// under HKEY_LOCAL_MACHINE, one dword: line per value, CRLF.
std::string SettingsRegFile(const StoredSettings& values);

// An INF file: [Version], the AddReg section kSettingsAddRegSection with one
// HKLM line per value (type FLG_ADDREG_TYPE_DWORD, 0x00010001), and a
// [DefaultInstall] that names it, so that
// "rundll32 setupapi.dll,InstallHinfSection DefaultInstall 128 FILE" installs
// it on its own. ASCII, CRLF.
inline constexpr std::string_view kSettingsAddRegSection = "TR917.Settings.AddReg";
std::string SettingsInfFile(const StoredSettings& values);

// The file of `format`.
std::string SettingsFile(SettingsFormat format, const StoredSettings& values);

}  // namespace tool

#endif
