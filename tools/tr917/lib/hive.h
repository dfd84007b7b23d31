// SPDX-License-Identifier: MIT
// The machine hive that the module's registry stand-in reads and writes: which
// file it is (TR917_HIVE, set before the module is used), whether it can be
// read, and what it holds for the module's key.
#ifndef TR917_TOOL_HIVE_H
#define TR917_TOOL_HIVE_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "params/stored_settings.h"

namespace tool {

// The key of the seven settings, as the hive file names it.
inline constexpr std::string_view kSettingsKey = "HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917";

// The seven persisted settings, in the order the module stores them: the
// names of the module's own table.
inline const std::array<std::string, tr917::kStoredSettingCount> kPersistedSettings = [] {
    std::array<std::string, tr917::kStoredSettingCount> names;
    for (size_t i = 0; i < names.size(); ++i) {
        for (const char16_t* c = tr917::kStoredSettings[i].Name; *c != 0; ++c) {
            names[i] += static_cast<char>(*c);  // the names are ASCII
        }
    }
    return names;
}();

// The hive a command works on, for the lifetime of the object: TR917_HIVE
// points at it from construction on.
class HiveScope {
public:
    // A fresh folder of its own with no hive in it yet (the module creates
    // an empty one); the folder is removed with everything in it at the end.
    static std::unique_ptr<HiveScope> Temporary(std::string* error);
    // `path` when given; otherwise where the registry stand-in looks by
    // default (TR917_HIVE if set, else the user's state folder).
    static std::unique_ptr<HiveScope> User(const std::optional<std::string>& path,
                                           std::string* error);
    ~HiveScope();
    HiveScope(const HiveScope&) = delete;
    HiveScope& operator=(const HiveScope&) = delete;

    const std::string& path() const { return path_; }
    bool temporary() const { return !folder_.empty(); }

    // Whether the stand-in can open the hive: its folder exists, the file is
    // a regular file that parses (or is missing), and, when `writable`, the
    // folder can be written. On failure *error says why, plainly. Nothing is
    // written.
    bool Check(bool writable, std::string* error) const;

    // The hive's values for the seven settings (nullopt: not stored), read
    // as the module reads them (the first four data bytes). False, with
    // *error, when the hive cannot be read.
    bool ReadStored(std::array<std::optional<uint32_t>, 7>* values, bool* fileExists,
                    std::string* error) const;

private:
    HiveScope(std::string path, std::string folder)
        : path_(std::move(path)), folder_(std::move(folder)) {}

    std::string path_;
    std::string folder_;  // the temporary folder, removed at the end
};

}  // namespace tool

#endif
