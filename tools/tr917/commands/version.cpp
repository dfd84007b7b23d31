// SPDX-License-Identifier: MIT
// tr917 --version: the tool's version, and the module that the tool loads
// (where it was found, why there, and the version the image carries in its
// "TR917" ELF note).
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "report.h"
#include "sim/loader.h"

namespace tool {
namespace {

struct NoteSearch {
    uintptr_t address = 0;  // an address inside the image
    std::string version;
    bool found = false;
};

// The text of the image's note of owner "TR917", type 1, for the loaded
// object that holds search->address.
int FindVersionNote(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<NoteSearch*>(data);
    bool holds = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && search->address >= start &&
            search->address < start + ph.p_memsz) {
            holds = true;
        }
    }
    if (!holds) return 0;
    search->found = true;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
        const unsigned char* end = at + ph.p_memsz;
        auto padded = [](size_t n) { return (n + 3) & ~size_t{3}; };
        while (end - at >= static_cast<std::ptrdiff_t>(sizeof(ElfW(Nhdr)))) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const unsigned char* name = at + sizeof note;
            const unsigned char* text = name + padded(note.n_namesz);
            at = text + padded(note.n_descsz);
            if (at > end) break;
            if (note.n_type == 1 && note.n_namesz == 6 && std::memcmp(name, "TR917", 6) == 0) {
                search->version.assign(reinterpret_cast<const char*>(text),
                                       strnlen(reinterpret_cast<const char*>(text), note.n_descsz));
                return 1;
            }
        }
    }
    return 1;
}

}  // namespace

int RunVersion(const std::optional<std::string>& given, bool json) {
    std::string error;
    std::string source;
    const std::string path = FindModule(given, &error, &source);
    std::unique_ptr<sim::ModuleLibrary> module;
    if (!path.empty()) {
        module = sim::ModuleLibrary::Open(path, &error);
        if (!module) error = "the module " + path + " cannot be loaded: " + error;
    }
    NoteSearch search;
    if (module) {
        void* entry = module->Symbol("DeviceGetInterface");
        if (entry == nullptr) {
            error = "the module " + path + " exports no DeviceGetInterface";
            module.reset();
        } else {
            search.address = reinterpret_cast<uintptr_t>(entry);
            dl_iterate_phdr(FindVersionNote, &search);
        }
    }
    std::error_code ec;
    const std::string loaded =
        module ? std::filesystem::absolute(path, ec).lexically_normal().string() : "";
    const std::string file =
        module ? std::filesystem::canonical(path, ec).filename().string() : "";
    const std::string version = search.version.empty() ? "unknown (no version note)" : search.version;

    if (json) {
        nlohmann::ordered_json out = Envelope("version");
        out["version"] = TR917_VERSION_STRING;
        if (module) {
            out["module"] = {{"path", loaded},
                             {"file", file},
                             {"found_by", source},
                             {"version", search.version.empty() ? nlohmann::ordered_json()
                                                                : nlohmann::ordered_json(version)}};
        } else {
            out["module"] = nullptr;
            out["error"] = error;
        }
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        std::printf("tr917 %s\n", TR917_VERSION_STRING);
        if (module) {
            std::printf("module %s\n", version.c_str());
            const char* how = source == "option"        ? "given by --module"
                              : source == "environment" ? "given by TR917_MODULE"
                              : source == "installed"   ? "the installed copy beside the tool"
                                                        : "the build tree's";
            std::printf("loaded %s (%s; file %s)\n", loaded.c_str(), how, file.c_str());
        }
    }
    if (!module) {
        if (!json) ReportError("tr917 --version", error);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace tool
