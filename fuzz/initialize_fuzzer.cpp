// Fuzz target: start-up on a hive file of arbitrary bytes. The input is the
// whole hive; a device starts in TvOn on a fault-free bus, reads its
// settings back through both property sets, and saves through
// EncoderSettingSet.
//
// What must hold: start-up succeeds exactly when the loaded OutputFormat is
// one of 1..4 (every other loaded value is clamped or read as a switch by
// the computations), and otherwise ends in TvDisabled; the bus protocol
// held; the settings the property sets report are those of the record; and
// a hive that the registry stand-in cannot read is never written: neither
// start-up nor the save changes a byte of it; one that it can read is still
// readable after both; and no temporary file stays.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "platform/reg_file.h"
#include "sim/blocks.h"
#include "sim/device.h"
#include "sim/host.h"

namespace {

using namespace fuzz;
namespace fs = std::filesystem;

constexpr uint32_t kBusHandle = 0x0F917002;

std::string HivePath() { return ScratchFolder() + "/machine.reg"; }

std::string ReadHive() {
    std::ifstream in(HivePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool NoTemporaries() {
    for (const auto& entry : fs::directory_iterator(ScratchFolder())) {
        if (entry.path().extension() == ".tmp") return false;
    }
    return true;
}

void RequireCleanBus(sim::Device& device) {
    const sim::Host& host = device.host();
    if (!host.Clean()) {
        for (const std::string& v : host.Violations())
            std::fprintf(stderr, "protocol: %s\n", v.c_str());
    }
    FUZZ_REQUIRE(host.Clean());
    FUZZ_REQUIRE(device->BusAddress == BUS_ADDRESS_IDLE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("TR917_HIVE", HivePath().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(HivePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const bool readable = tr917::reg::Parse(bytes).has_value();

    sim::Host host(kBusHandle);
    host.SetRecording(sim::Host::kRecordNothing);  // the checks need only the checker
    host.chip().SetAddress(0xD4);
    host.chip().SetWord(0x0C, 0x001B);
    sim::Device device(host, DeviceGetInterface(), sim::DeviceSetup{.outputState = TvOn});
    const Tr917Bool started = device.Initialize();
    RequireCleanBus(device);
    const EncoderState& state = device.state();
    const bool validFormat = state.OutputFormat >= 1 && state.OutputFormat <= 4;
    FUZZ_REQUIRE(started == (validFormat ? TR917_TRUE : TR917_FALSE));
    if (started == TR917_FALSE) {
        FUZZ_REQUIRE(device->OutputState == TvDisabled);
        FUZZ_REQUIRE(device->TvStandard == 0);
    }
    if (!readable) FUZZ_REQUIRE(ReadHive() == bytes);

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
    es->Operation = ENCODER_SETTING_SET;
    es->SettingMask = SETTING_OUTPUT_FORMAT;
    es->OutputFormat = 3;
    device.ParameterRequest(es);
    RequireCleanBus(device);
    FUZZ_REQUIRE(device.state().OutputFormat == 3);
    if (!readable) FUZZ_REQUIRE(ReadHive() == bytes);
    // A hive that could be read stays readable: what start-up and the save
    // wrote, the next start reads.
    if (readable) FUZZ_REQUIRE(tr917::reg::Parse(ReadHive()).has_value());
    FUZZ_REQUIRE(NoTemporaries());
    return 0;
}
