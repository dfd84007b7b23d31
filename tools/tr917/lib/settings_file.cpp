// SPDX-License-Identifier: MIT
#include "settings_file.h"

#include <fmt/format.h>

#include "hive.h"
#include "interface/startup.h"
#include "params/stored_settings.h"

namespace tool {
namespace {

// The key below HKEY_LOCAL_MACHINE, as regedit writes the first level.
std::string SubKey() {
    // Drops the key's first component and puts SOFTWARE in place of the second, since both files
    // name the HKEY_LOCAL_MACHINE root themselves: A\B\C becomes B\C, then SOFTWARE\C.
    std::string key(kSettingsKey.substr(kSettingsKey.find('\\') + 1));
    key.replace(0, key.find('\\'), "SOFTWARE");
    return key;
}

}  // namespace

StoredSettings StoredSettingsOf(const EncoderState& state) {
    StoredSettings values{};
    // Word i comes from row i of the module's table, so the table's order fixes what each index
    // means, and it needs a row for each of the seven.
    for (size_t i = 0; i < values.size(); ++i) values[i] = tr917::kStoredSettings[i].Field.Get(state);
    return values;
}

StoredSettings StartUpStoredSettings() {
    DeviceRecord record{};
    tr917::WriteStartupValues(&record);
    return StoredSettingsOf(record.State);
}

std::optional<SettingsFormat> SettingsFormatNamed(std::string_view name) {
    if (name == "reg") return SettingsFormat::kReg;
    if (name == "inf") return SettingsFormat::kInf;
    return std::nullopt;
}

std::string SettingsRegFile(const StoredSettings& values) {
    std::string out =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" + SubKey() + "]\r\n";
    // Names and words are paired by index alone, so kPersistedSettings must list no more than
    // seven names, in the order of the words. Eight hex digits hold a whole word: 80 gives
    // 00000050, and -1 in two's complement gives ffffffff.
    for (size_t i = 0; i < kPersistedSettings.size(); ++i) {
        out += fmt::format("\"{}\"=dword:{:08x}\r\n", kPersistedSettings[i], values[i]);
    }
    return out + "\r\n";
}

std::string SettingsInfFile(const StoredSettings& values) {
    const std::string key = SubKey();
    std::string out = fmt::format(
        "; The TR917 module's stored settings, written by tr917.\r\n"
        "; Merge the {0} section into the display driver's INF: name it\r\n"
        "; in the driver's install section's AddReg= line. On its own:\r\n"
        ";   rundll32 setupapi.dll,InstallHinfSection DefaultInstall 128 .\\FILE.inf\r\n"
        "\r\n"
        "[Version]\r\n"
        "Signature=\"$Windows NT$\"\r\n"
        "Provider=%Provider%\r\n"
        "\r\n"
        "[DefaultInstall]\r\n"
        "AddReg={0}\r\n"
        "\r\n"
        "[{0}]\r\n",
        kSettingsAddRegSection);
    // FLG_ADDREG_TYPE_DWORD: the value is a REG_DWORD, given as one number.
    for (size_t i = 0; i < kPersistedSettings.size(); ++i) {
        // The fields are root, subkey, value name, type flags and value. Unlike in the .reg form
        // the number carries a 0x prefix, so 80 is written 0x00000050.
        out += fmt::format("HKLM,\"{}\",\"{}\",0x00010001,0x{:08X}\r\n", key, kPersistedSettings[i],
                           values[i]);
    }
    return out +
           "\r\n"
           "[Strings]\r\n"
           "Provider=\"Quillmere\"\r\n";
}

std::string SettingsFile(SettingsFormat format, const StoredSettings& values) {
    return format == SettingsFormat::kInf ? SettingsInfFile(values) : SettingsRegFile(values);
}

}  // namespace tool
