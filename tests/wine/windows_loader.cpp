// SPDX-License-Identifier: MIT
#include "windows_loader.h"

#include <windows.h>

namespace wine_host {

// Loads an image through the Windows loader and looks up one export by name, first rewriting a
// Linux path to its drive Z: form; *error is written on failure alone.
std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

void* LoadExport(const std::string& path, const char* name, std::string* error) {
    const std::string windowsPath = WindowsPath(path);
    HMODULE module = LoadLibraryA(windowsPath.c_str());
    if (module == nullptr) {
        *error = "LoadLibrary(" + windowsPath + ") failed, error " +
                 std::to_string(GetLastError());
        return nullptr;
    }
    // On success the module stays loaded, since a FreeLibrary here could leave the returned
    // address dangling.
    void* address = reinterpret_cast<void*>(GetProcAddress(module, name));
    if (address == nullptr) *error = windowsPath + " exports no " + name;
    return address;
}

}  // namespace wine_host
