// SPDX-License-Identifier: MIT
// ModuleLibrary on Windows: the kernel image tr917.sys, mapped and relocated
// by Windows' own loader without its imports (DONT_RESOLVE_DLL_REFERENCES),
// whose import address table this host then fills with the registry
// stand-in's functions, as the kernel would with its own. The image may
// import those five services of ntoskrnl.exe and nothing else: an image that
// needs anything more would call through an empty slot, so it is refused
// before any of its code runs. DriverEntry is the image's entry point, which
// the kernel calls and this loader's flag skips; CallDriverEntry calls it.
#include "sim/loader.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel_services.h"

namespace sim {
namespace {

std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

const IMAGE_NT_HEADERS* Headers(HMODULE module) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

const IMAGE_DATA_DIRECTORY& Directory(HMODULE module, int entry) {
    return Headers(module)->OptionalHeader.DataDirectory[entry];
}

std::string ServiceList() {
    std::string list;
    for (const auto& service : tr917::kernel_services::Services()) {
        if (!list.empty()) list += ", ";
        list += service.name;
    }
    return list;
}

void* ServiceAddress(std::string_view name) {
    for (const auto& service : tr917::kernel_services::Services()) {
        if (service.name == name) return service.address;
    }
    return nullptr;
}

// One slot of the import address table and what goes into it.
struct Binding {
    IMAGE_THUNK_DATA* slot;
    void* address;
};

// The bindings of every import, or false with *error naming the first that
// this host cannot serve.
bool PlanBindings(HMODULE module, std::vector<Binding>* bindings, std::string* error) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const std::string served = "; the tool serves only " +
                               std::string(tr917::kernel_services::kKernelImage) + "'s " +
                               ServiceList();
    if (Directory(module, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size != 0) {
        *error = "the image has delay-loaded imports" + served;
        return false;
    }
    const IMAGE_DATA_DIRECTORY& imports = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (imports.VirtualAddress == 0) return true;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        const std::string image = reinterpret_cast<const char*>(base + d->Name);
        const bool kernel = SameName(image, tr917::kernel_services::kKernelImage);
        const DWORD lookup = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + lookup);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
                *error = "the image imports ordinal " +
                         std::to_string(IMAGE_ORDINAL(names[i].u1.Ordinal)) + " of " + image +
                         served;
                return false;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            const std::string name = reinterpret_cast<const char*>(byName->Name);
            void* address = kernel ? ServiceAddress(name) : nullptr;
            if (address == nullptr) {
                *error = "the image imports " + name + " from " + image + served;
                return false;
            }
            bindings->push_back({&slots[i], address});
        }
    }
    return true;
}

// Writes the bindings, each slot's page made writable for the write and
// given its protection back after it.
bool WriteBindings(const std::vector<Binding>& bindings, std::string* error) {
    for (const Binding& b : bindings) {
        DWORD old = 0;
        if (!VirtualProtect(b.slot, sizeof *b.slot, PAGE_READWRITE, &old)) {
            *error = "the import address table cannot be made writable, error " +
                     std::to_string(GetLastError());
            return false;
        }
        b.slot->u1.Function = reinterpret_cast<uintptr_t>(b.address);
        DWORD ignored = 0;
        VirtualProtect(b.slot, sizeof *b.slot, old, &ignored);
    }
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
    return true;
}

}  // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::string& path, std::string* error) {
    std::string ignored;
    std::string& reason = error != nullptr ? *error : ignored;
    HMODULE module = LoadLibraryExW(Wide(path).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (module == nullptr) {
        const DWORD code = GetLastError();
        reason = code == ERROR_BAD_EXE_FORMAT
                     ? "it is not a 32-bit Windows image (LoadLibraryEx: error 193); give tr917.sys"
                     : "LoadLibraryEx failed, error " + std::to_string(code);
        return nullptr;
    }
    std::vector<Binding> bindings;
    if (!PlanBindings(module, &bindings, &reason) || !WriteBindings(bindings, &reason)) {
        FreeLibrary(module);
        return nullptr;
    }
    return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(module));
}

ModuleLibrary::~ModuleLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* ModuleLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::optional<int32_t> ModuleLibrary::CallDriverEntry() const {
    using DriverEntryFn = int32_t(TR917_DRIVER_ENTRY_CALL*)(void*, void*);
    auto* module = static_cast<HMODULE>(handle_);
    const DWORD entry = Headers(module)->OptionalHeader.AddressOfEntryPoint;
    if (entry == 0) return std::nullopt;
    auto driverEntry =
        reinterpret_cast<DriverEntryFn>(reinterpret_cast<BYTE*>(module) + entry);
    return driverEntry(nullptr, nullptr);
}

}  // namespace sim
