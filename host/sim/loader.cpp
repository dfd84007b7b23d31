// SPDX-License-Identifier: MIT
#include "sim/loader.h"

#include <dlfcn.h>

namespace sim {

// Loads a shared object with dlopen and calls its exports by name. Open yields an owning object
// only for a valid handle, so Symbol and the destructor never face a null one.
std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::string& path, std::string* error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error != nullptr) {
            // dlerror() clears the pending message as it returns it, hence one call, kept in a
            // local.
            const char* text = dlerror();
            *error = text != nullptr ? text : "dlopen failed";
        }
        return nullptr;
    }
    return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(handle));
}

ModuleLibrary::~ModuleLibrary() { dlclose(handle_); }

void* ModuleLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

std::optional<int32_t> ModuleLibrary::CallDriverEntry() const {
    using DriverEntryFn = int32_t(TR917_DRIVER_ENTRY_CALL*)(void*, void*);
    auto entry = reinterpret_cast<DriverEntryFn>(Symbol("DriverEntry"));
    if (entry == nullptr) {
        return std::nullopt;
    }
    return entry(nullptr, nullptr);
}

}  // namespace sim
