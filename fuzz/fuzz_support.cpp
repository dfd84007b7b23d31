// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include <string_view>

#include "platform/reg_file.h"

namespace fuzz {
namespace {

namespace reg = tr917::reg;

constexpr std::string_view kSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917";
// The index ties this list to StoredSettings::words: StartUpSettings and SettingsOf fill the words
// in this same order, so a change to one needs the same change in the others.
constexpr const char* kNames[7] = {"Color",        "Sharpness", "ChromaFilter", "LumaFilter",
                                   "OutputFormat", "ScanSizeX", "ScanSizeY"};
// The data that fit the module's query buffer after the record's 12-byte header.
constexpr size_t kMaxLoadedData = 512 - 12;
constexpr uint32_t kRegDword = 4;

// Little-endian: the data 34 12 gives 0x1234. Bytes after the fourth are ignored, and empty data
// gives 0.
uint32_t Word(const std::vector<uint8_t>& data) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i) word |= uint32_t{data[i]} << (8 * i);
    return word;
}

}  // namespace

void Broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, what);
    std::abort();
}

// Takes five bytes of input, the call first. Past the end of the input both read as 0, and status
// 0 arms no failure.
void ScriptFailure(Reader& in, tr917::hive::MemoryHive& hive) {
    const uint8_t call = in.U8();
    hive.Fail(call, static_cast<tr917::NTSTATUS>(in.U32()));
}

StoredSettings StartUpSettings() { return {{50, 1000, 1, 1, 3, 0, 0}}; }

// The casts wrap negative values, so a field of -1 compares as 0xFFFFFFFF.
StoredSettings SettingsOf(const EncoderState& s) {
    return {{static_cast<uint32_t>(s.Color), static_cast<uint32_t>(s.Sharpness), s.ChromaFilter,
             s.LumaFilter, s.OutputFormat, static_cast<uint32_t>(s.ScanSizeX),
             static_cast<uint32_t>(s.ScanSizeY)}};
}

StoredSettings LoadedFrom(const std::optional<std::string>& bytes) {
    StoredSettings settings = StartUpSettings();
    if (!bytes) return settings;
    const std::optional<reg::Hive> hive = reg::Parse(*bytes);
    // An unreadable hive ends the run here, so callers check Readable first, as RequireLoaded
    // does.
    FUZZ_REQUIRE(hive.has_value());
    for (size_t i = 0; i < std::size(kNames); ++i) {
        const reg::Value* value = reg::FindValue(*hive, kSettingsKey, kNames[i]);
        // The type is not looked at. 500 bytes of data still load and 501 keep the start-up value;
        // a value that is present but empty loads as 0.
        if (value != nullptr && value->data.size() <= kMaxLoadedData)
            settings.words[i] = Word(value->data);
    }
    return settings;
}

bool Readable(const std::optional<std::string>& bytes) {
    return !bytes || reg::Parse(*bytes).has_value();
}

// Stricter than LoadedFrom: the type and the exact length of 4 must match too, and an absent hive
// fails here although Readable accepts it.
bool HoldsSettings(const std::optional<std::string>& bytes, const EncoderState& state) {
    if (!bytes) return false;
    const std::optional<reg::Hive> hive = reg::Parse(*bytes);
    if (!hive) return false;
    const StoredSettings expected = SettingsOf(state);
    for (size_t i = 0; i < std::size(kNames); ++i) {
        const reg::Value* value = reg::FindValue(*hive, kSettingsKey, kNames[i]);
        if (value == nullptr || value->type != kRegDword || value->data.size() != 4 ||
            Word(value->data) != expected.words[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace fuzz
