// SPDX-License-Identifier: MIT
// Wine's own registry tools, run from a Windows test host: reg.exe to query
// a key, regedit.exe to export one. Kept apart from the module's headers
// (see windows_loader.h).
#ifndef TR917_TESTS_WINE_WINE_TOOLS_H
#define TR917_TESTS_WINE_WINE_TOOLS_H

#include <map>
#include <optional>
#include <string>

namespace wine_host {

// `reg query KEY`: the key's values as reg prints them, name to
// "TYPE DATA" ("REG_DWORD 0x32"); nullopt when reg fails (no such key).
std::optional<std::map<std::string, std::string>> RegQuery(const std::string& key);

// `regedit /E FILE KEY`: the bytes of the export (UTF-16LE with a byte-order
// mark); nullopt when regedit writes no file.
std::optional<std::string> RegeditExport(const std::string& key);

}  // namespace wine_host

#endif
