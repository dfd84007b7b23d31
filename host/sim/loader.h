// SPDX-License-Identifier: MIT
// Loads the module image (libtr917.so) as a host does: dlopen, then the
// exported DriverEntry and DeviceGetInterface by name (loader.cpp). On
// Windows, the kernel image tr917.sys, mapped by Windows' loader with its
// kernel imports bound to the registry stand-in (loader_windows.cpp). Knows
// nothing of the module beyond tr917.h.
//
//   std::string error;
//   auto module = sim::ModuleLibrary::Open(path, &error);
//   if (!module) { ... error ... }
//   InterfaceTable* table = module->GetInterface();
//
// The image stays loaded while the ModuleLibrary lives; tables and devices
// taken from it must not outlive it.
#ifndef TR917_SIM_LOADER_H
#define TR917_SIM_LOADER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tr917.h"

namespace sim {

class ModuleLibrary {
public:
    // Loads the image at `path` (RTLD_NOW | RTLD_LOCAL). Null on failure,
    // with dlerror()'s text in *error when `error` is given.
    static std::unique_ptr<ModuleLibrary> Open(const std::string& path,
                                               std::string* error = nullptr);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // The image's exported symbol `name`, or null.
    void* Symbol(const char* name) const;
    // Calls the exported DeviceGetInterface; null when there is none.
    InterfaceTable* GetInterface() const {
        using GetInterfaceFn = InterfaceTable*(TR917_CALL*)(void);
        auto entry = reinterpret_cast<GetInterfaceFn>(Symbol("DeviceGetInterface"));
        return entry != nullptr ? entry() : nullptr;
    }
    // Calls the exported DriverEntry(nullptr, nullptr); nullopt when there
    // is none.
    std::optional<int32_t> CallDriverEntry() const;

private:
    explicit ModuleLibrary(void* handle) : handle_(handle) {}

    void* handle_;
};

}  // namespace sim

#endif
