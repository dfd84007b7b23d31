// SPDX-License-Identifier: MIT
// Fuzz target: the .reg reader and writer of the registry stand-in on
// arbitrary bytes.
//
// What must hold for every input the reader accepts: the file comes back
// byte for byte, in its own encoding (every line that was not changed is kept
// as it was read); and after the seven settings are set on the hive, its
// text reads back with those seven values and with every other value as
// before.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/reg_file.h"

namespace {

using namespace fuzz;
namespace reg = tr917::reg;

constexpr std::string_view kSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917";
constexpr const char* kNames[] = {"Color",        "Sharpness", "ChromaFilter", "LumaFilter",
                                  "OutputFormat", "ScanSizeX", "ScanSizeY"};
constexpr uint32_t kRegDword = 4;

bool IsSetting(std::string_view key, std::string_view name) {
    if (!reg::NamesEqual(key, kSettingsKey)) return false;
    for (const char* n : kNames) {
        if (reg::NamesEqual(name, n)) return true;
    }
    return false;
}

bool SameValue(const reg::Value* a, const reg::Value* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->type == b->type && a->data == b->data;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<reg::Hive> hive = reg::Parse(bytes);
    if (!hive) return 0;

    FUZZ_REQUIRE(reg::Format(*hive) == bytes);

    reg::Hive changed = *hive;
    reg::AddSection(changed, kSettingsKey);
    for (uint32_t i = 0; i < std::size(kNames); ++i) {
        reg::Value v;
        v.name = kNames[i];
        v.type = kRegDword;
        v.data = {static_cast<uint8_t>(i), 0x5A, 0, static_cast<uint8_t>(0x80 | i)};
        reg::SetValue(changed, kSettingsKey, v);
    }
    const std::optional<reg::Hive> saved = reg::Parse(reg::Format(changed));
    FUZZ_REQUIRE(saved.has_value());
    FUZZ_REQUIRE(reg::KeyExists(*saved, kSettingsKey));
    for (uint32_t i = 0; i < std::size(kNames); ++i) {
        const reg::Value* v = reg::FindValue(*saved, kSettingsKey, kNames[i]);
        FUZZ_REQUIRE(v != nullptr && v->type == kRegDword);
        FUZZ_REQUIRE(v->data == std::vector<uint8_t>({static_cast<uint8_t>(i), 0x5A, 0,
                                                      static_cast<uint8_t>(0x80 | i)}));
    }
    // Every other value reads as it did.
    for (const reg::Section& section : hive->sections) {
        if (section.deletion) continue;
        for (const reg::Entry& entry : section.entries) {
            if (entry.kind != reg::Entry::Kind::Value) continue;
            if (IsSetting(section.path, entry.value.name)) continue;
            FUZZ_REQUIRE(SameValue(reg::FindValue(*hive, section.path, entry.value.name),
                                   reg::FindValue(*saved, section.path, entry.value.name)));
        }
    }
    return 0;
}
