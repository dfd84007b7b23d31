// SPDX-License-Identifier: MIT
// Fuzz target: start-up on a hive of arbitrary bytes, with the registry's
// calls failing where the input says. A device starts in TvOn on a
// fault-free bus, reads its settings back through both property sets, and
// saves through EncoderSettingSet. The hive is kept in memory
// (platform/memory_hive.h): the registry stand-in's services, reader and
// writer, without the file, its lock and its rename, which have tests of
// their own (tests/hive_faults, tests/registry).
//
// The input:
//   byte 0   bits 0-2: the number of scripted failures that follow (0..7,
//            fuzz_support.h: u8 call, u32 status each); bit 3: there is no
//            hive yet (the rest of the input is not used)
//   then     the failures, then the hive's bytes
//
// What must hold: start-up succeeds exactly when the loaded OutputFormat is
// one of 1..4 (every other loaded value is clamped or read as a switch by
// the computations), and otherwise ends in TvDisabled; the bus protocol
// held; no key is left open; with no failing call the seven settings are
// those the hive holds (the first four bytes of each value, the start-up
// value for one that is missing or too long), and with failures each is that
// or its start-up value; the settings the property sets report are those of
// the record; a hive that the registry stand-in cannot read is never
// written (neither start-up nor the save changes a byte of it) and loads
// nothing; one that it can read is still readable after both; and a save
// with no failing call leaves the seven settings in the hive.
//
// With TR917_FUZZ_HIVE_FILE set (a replay test, not the search), the same
// inputs run on the hive file instead, as the product keeps it: the hive is
// written to a scratch folder (none: no file), the scripted failures are not
// used, and besides the checks above no temporary file may stay.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "sim/blocks.h"
#include "sim/device.h"
#include "sim/host.h"

namespace {

using namespace fuzz;
using tr917::hive::MemoryHive;
namespace fs = std::filesystem;

constexpr uint32_t kBusHandle = 0x0F917002;
constexpr uint8_t kFailureCount = 0x07;
constexpr uint8_t kNoHive = 0x08;

void RequireCleanBus(sim::Device& device) {
    const sim::Host& host = device.host();
    if (!host.Clean()) {
        for (const std::string& v : host.Violations())
            std::fprintf(stderr, "protocol: %s\n", v.c_str());
    }
    FUZZ_REQUIRE(host.Clean());
    FUZZ_REQUIRE(device->BusAddress == BUS_ADDRESS_IDLE);
}

void RequireLoaded(const StoredSettings& loaded, const std::optional<std::string>& hive,
                   bool readable, bool failures) {
    const StoredSettings startUp = StartUpSettings();
    if (!readable) {
        FUZZ_REQUIRE(loaded == startUp);
        return;
    }
    const StoredSettings stored = LoadedFrom(hive);
    if (!failures) {
        FUZZ_REQUIRE(loaded == stored);
        return;
    }
    for (size_t i = 0; i < std::size(loaded.words); ++i)
        FUZZ_REQUIRE(loaded.words[i] == stored.words[i] || loaded.words[i] == startUp.words[i]);
}

// The hive the run uses: the memory hive, or (TR917_FUZZ_HIVE_FILE) the
// file in a scratch folder.
std::optional<std::string> g_folder;

std::string HivePath() { return *g_folder + "/machine.reg"; }

std::optional<std::string> FileHive() {
    std::ifstream in(HivePath(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PutFileHive(const std::optional<std::string>& bytes) {
    fs::remove(HivePath());
    if (!bytes) return;
    std::ofstream out(HivePath(), std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
}

bool NoTemporaries() {
    for (const auto& entry : fs::directory_iterator(*g_folder)) {
        if (entry.path().extension() == ".tmp") return false;
    }
    return true;
}

void RemoveFolder() {
    std::error_code ignored;
    fs::remove_all(*g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("TR917_FUZZ_HIVE_FILE") != nullptr) {
        std::string pattern = (fs::temp_directory_path() / "tr917-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Broken("mkdtemp", __FILE__, __LINE__);
        g_folder = pattern;
        ::setenv("TR917_HIVE", HivePath().c_str(), 1);
        std::atexit(RemoveFolder);
    } else {
        // Nothing may reach a hive file; should anything try, it finds none.
        ::setenv("TR917_HIVE", "/nonexistent/tr917-fuzz/machine.reg", 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    MemoryHive hive;
    const uint8_t header = in.U8();
    for (int i = 0; i < (header & kFailureCount); ++i) ScriptFailure(in, hive);
    if ((header & kNoHive) == 0) hive.bytes = in.Rest();
    const std::optional<std::string> original = hive.bytes;
    const bool readable = Readable(original);
    const bool onFile = g_folder.has_value();
    std::optional<MemoryHive::Use> use;
    if (onFile) {
        PutFileHive(original);
    } else {
        use.emplace(hive);
    }
    auto now = [&] { return onFile ? FileHive() : hive.bytes; };

    sim::Host host(kBusHandle);
    host.SetRecording(sim::Host::kRecordNothing);  // the checks need only the checker
    host.chip().SetAddress(0xD4);
    host.chip().SetWord(0x0C, 0x001B);
    sim::Device device(host, DeviceGetInterface(), sim::DeviceSetup{.outputState = TvOn});
    const Tr917Bool started = device.Initialize();
    RequireCleanBus(device);
    FUZZ_REQUIRE(hive.open() == 0);
    const EncoderState& state = device.state();
    RequireLoaded(SettingsOf(state), original, readable, hive.failed() != 0);
    const bool validFormat = state.OutputFormat >= 1 && state.OutputFormat <= 4;
    FUZZ_REQUIRE(started == (validFormat ? TR917_TRUE : TR917_FALSE));
    if (started == TR917_FALSE) {
        FUZZ_REQUIRE(device->OutputState == TvDisabled);
        FUZZ_REQUIRE(device->TvStandard == 0);
    }
    if (!readable) FUZZ_REQUIRE(now() == original);

    Block settings(sizeof(EncoderSettingBlock));
    auto* es = reinterpret_cast<EncoderSettingBlock*>(settings.data());
    *es = sim::EncoderSettings(ENCODER_SETTING_GET);
    FUZZ_REQUIRE(device.ParameterRequest(es) == TR917_TRUE);
    FUZZ_REQUIRE(es->Color == static_cast<uint32_t>(state.Color));
    FUZZ_REQUIRE(es->Sharpness == static_cast<uint32_t>(state.Sharpness));
    FUZZ_REQUIRE(es->OutputFormat == state.OutputFormat);
    FUZZ_REQUIRE(es->ScanSizeX == state.ScanSizeX && es->ScanSizeY == state.ScanSizeY);

    Block controls(sizeof(ControlRangeBlock));
    auto* cr = reinterpret_cast<ControlRangeBlock*>(controls.data());
    *cr = sim::ControlRanges(CONTROL_RANGE_GET);
    FUZZ_REQUIRE(device.ParameterRequest(cr) == TR917_TRUE);
    FUZZ_REQUIRE(cr->Controls[CONTROL_OUTPUT_BIT4].Value ==
                 ((state.OutputFormat & 4) != 0 ? 1u : 0u));

    // A save of what was loaded, with a valid OutputFormat.
    const size_t failedBefore = hive.failed();
    es->Operation = ENCODER_SETTING_SET;
    es->SettingMask = SETTING_OUTPUT_FORMAT;
    es->OutputFormat = 3;
    device.ParameterRequest(es);
    RequireCleanBus(device);
    FUZZ_REQUIRE(hive.open() == 0);
    FUZZ_REQUIRE(device.state().OutputFormat == 3);
    if (!readable) {
        FUZZ_REQUIRE(now() == original);
    } else {
        // What start-up and the save wrote, the next start reads.
        FUZZ_REQUIRE(Readable(now()));
        if (hive.failed() == failedBefore) FUZZ_REQUIRE(HoldsSettings(now(), device.state()));
    }
    if (onFile) FUZZ_REQUIRE(NoTemporaries());
    return 0;
}
