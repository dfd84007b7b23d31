// SPDX-License-Identifier: MIT
// The kernel services that the module's image imports, by the names its
// import table gives them, each bound to the registry stand-in's function.
// A Windows host that maps the kernel image itself (host/sim/loader_windows)
// writes these addresses into the image's import address table. Kept free of
// the module's headers, so that a file that includes <windows.h> can use it
// (its macros would rewrite the module's REG_DWORD, KEY_READ, ...).
#ifndef TR917_PLATFORM_KERNEL_SERVICES_H
#define TR917_PLATFORM_KERNEL_SERVICES_H

#include <span>
#include <string_view>

namespace tr917::kernel_services {

// The image that exports the services.
inline constexpr std::string_view kKernelImage = "ntoskrnl.exe";

struct Service {
    std::string_view name;  // as the import table names it: "ZwCreateKey"
    void* address;          // the stand-in's function (stdcall on 32-bit Windows)
};

// RtlInitUnicodeString, ZwClose, ZwCreateKey, ZwQueryValueKey, ZwSetValueKey.
std::span<const Service> Services();

}  // namespace tr917::kernel_services

#endif
