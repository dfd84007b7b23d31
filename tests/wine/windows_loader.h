// SPDX-License-Identifier: MIT
// The platform's own loader for the Windows test hosts, kept in a file of its
// own so that <windows.h> meets no header of the module (its macros, such as
// REG_DWORD and KEY_READ, would rewrite the module's own declarations).
#ifndef TR917_TESTS_WINE_WINDOWS_LOADER_H
#define TR917_TESTS_WINE_WINDOWS_LOADER_H

#include <string>

namespace wine_host {

// Loads the image at `path` with LoadLibrary (a Linux path such as
// "/a/b/tr917.sys" is taken as Wine's drive Z:, which is the Linux root) and
// returns the address of its export `name`. Null on failure, with the reason
// in *error.
void* LoadExport(const std::string& path, const char* name, std::string* error);

// The Windows form of a Linux path: "Z:\a\b" for "/a/b"; other paths as they
// are.
std::string WindowsPath(const std::string& path);

}  // namespace wine_host

#endif
