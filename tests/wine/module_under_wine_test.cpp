// SPDX-License-Identifier: MIT
// tr917.sys as a Windows host meets it: loaded with the platform's own
// loader under Wine, its five imports bound to Wine's ntoskrnl.exe (the
// kernel's registry services with the kernel's semantics), driven on the
// simulated TR917 of host/sim, and the machine's registry read back with
// Wine's own reg.exe and regedit.exe.
//
// The prefix is fresh for every run: the first start-up finds no vendor key.
// Usage: module_under_wine_tests --image=PATH/tr917.sys [GoogleTest flags]
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/reg_file.h"
#include "sim/blocks.h"
#include "sim/device.h"
#include "sim/host.h"
#include "sim/matchers.h"
#include "tr917.h"
#include "windows_loader.h"
#include "wine_tools.h"

namespace {

namespace reg = tr917::reg;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

std::string g_image;  // --image

constexpr char kVendorKey[] = "HKEY_LOCAL_MACHINE\\Software\\Quillmere";
constexpr char kSettingsKey[] = "HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917";
constexpr uint8_t kAddressNtsc = 0xD4;

const InterfaceTable* Table() {
    static const InterfaceTable* table = [] {
        std::string error;
        void* entry = wine_host::LoadExport(g_image, "DeviceGetInterface", &error);
        EXPECT_NE(entry, nullptr) << error;
        using GetInterface = InterfaceTable*(TR917_CALL*)(void);
        return entry == nullptr ? nullptr : reinterpret_cast<GetInterface>(entry)();
    }();
    return table;
}

// The stored settings as the EncoderState holds them.
struct Settings {
    int32_t color, sharpness;
    uint32_t chromaFilter, lumaFilter, outputFormat;
    int32_t scanSizeX, scanSizeY;
    friend bool operator==(const Settings&, const Settings&) = default;
    friend void PrintTo(const Settings& s, std::ostream* os) {
        *os << "{" << s.color << ", " << s.sharpness << ", " << s.chromaFilter << ", "
            << s.lumaFilter << ", " << s.outputFormat << ", " << s.scanSizeX << ", "
            << s.scanSizeY << "}";
    }
};

constexpr Settings kStartupSettings = {50, 1000, 1, 1, 3, 0, 0};

Settings SettingsOf(const EncoderState& state) {
    return {state.Color,        state.Sharpness, state.ChromaFilter, state.LumaFilter,
            state.OutputFormat, state.ScanSizeX, state.ScanSizeY};
}

// A TR917 at 0xD4 (NTSC-M) with a revision that is not 0, the control word
// disabled at power-up, on a bus of its own; the device starts in TvOn.
class WineHost {
public:
    explicit WineHost(const sim::DeviceSetup& setup = {}) {
        host_.chip().SetAddress(kAddressNtsc);
        host_.chip().SetRevision(0x0102);
        device_.emplace(host_, Table(), setup);
    }
    sim::Host& host() { return host_; }
    sim::Device& device() { return *device_; }

private:
    sim::Host host_;
    std::optional<sim::Device> device_;
};

class ModuleUnderWine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Table(), nullptr) << "the image did not load"; }
    void TearDown() override {
        EXPECT_THAT(sim::StrayCalls(), IsEmpty());
        sim::ClearStrayCalls();
    }
};

EncoderSettingBlock SettingSet(uint32_t mask, const Settings& s) {
    EncoderSettingBlock block = sim::EncoderSettings(ENCODER_SETTING_SET, mask);
    block.Color = static_cast<uint32_t>(s.color);
    block.Sharpness = static_cast<uint32_t>(s.sharpness);
    block.ChromaFilter = s.chromaFilter;
    block.LumaFilter = s.lumaFilter;
    block.OutputFormat = s.outputFormat;
    block.ScanSizeX = s.scanSizeX;
    block.ScanSizeY = s.scanSizeY;
    return block;
}

// The settings of the regedit export's key, read with the project's own
// .reg reader: what the registry holds, in the form regedit writes.
std::map<std::string, uint32_t> ExportedDwords(const std::string& exported) {
    std::map<std::string, uint32_t> values;
    reg::ParseError error;
    const std::optional<reg::Hive> hive = reg::Parse(exported, &error);
    EXPECT_TRUE(hive.has_value()) << "line " << error.line << ": " << error.message;
    if (!hive) return values;
    EXPECT_TRUE(reg::KeyExists(*hive, kSettingsKey));
    for (const char* name : {"Color", "Sharpness", "ChromaFilter", "LumaFilter", "OutputFormat",
                             "ScanSizeX", "ScanSizeY", "EncoderOption"}) {
        const reg::Value* value = reg::FindValue(*hive, kSettingsKey, name);
        if (value == nullptr) continue;
        EXPECT_EQ(value->type, 4u) << name << " is no REG_DWORD";
        uint32_t word = 0;
        if (value->data.size() == 4) std::memcpy(&word, value->data.data(), 4);
        values[name] = word;
    }
    return values;
}

// The story of one machine, in order: the first start-up on a registry
// without the vendor key creates the (empty) settings key, a set through
// EncoderSettingSet stores all seven values, and a second device's start-up
// reads them back.
TEST_F(ModuleUnderWine, SettingsSurviveOnAMachineWithoutTheVendorKey) {
    ASSERT_EQ(wine_host::RegQuery(kVendorKey), std::nullopt)
        << "the prefix already holds the vendor key: it is not fresh";

    WineHost first;
    ASSERT_EQ(first.device().Initialize(), TR917_TRUE);
    EXPECT_EQ(SettingsOf(first.device().state()), kStartupSettings);
    const auto empty = wine_host::RegQuery(kSettingsKey);
    ASSERT_TRUE(empty.has_value()) << "start-up did not create the settings key";
    EXPECT_THAT(*empty, IsEmpty());

    const Settings stored = {77, 400, 0, 1, 2, -100, 1000};
    auto set = SettingSet(SETTING_MASK_ALL & ~SETTING_ENCODER_OPTION, stored);
    ASSERT_EQ(first.device().ParameterRequest(&set), TR917_TRUE);
    EXPECT_TRUE(sim::NoViolations(first.host()));

    const auto values = wine_host::RegQuery(kSettingsKey);
    ASSERT_TRUE(values.has_value());
    EXPECT_THAT(*values, UnorderedElementsAre(Pair("Color", "REG_DWORD 0x4d"),
                                              Pair("Sharpness", "REG_DWORD 0x190"),
                                              Pair("ChromaFilter", "REG_DWORD 0x0"),
                                              Pair("LumaFilter", "REG_DWORD 0x1"),
                                              Pair("OutputFormat", "REG_DWORD 0x2"),
                                              Pair("ScanSizeX", "REG_DWORD 0xffffff9c"),
                                              Pair("ScanSizeY", "REG_DWORD 0x3e8")));
    const std::optional<std::string> exported = wine_host::RegeditExport(kVendorKey);
    ASSERT_TRUE(exported.has_value()) << "regedit exported nothing";
    EXPECT_EQ(ExportedDwords(*exported),
              (std::map<std::string, uint32_t>{{"Color", 77},
                                               {"Sharpness", 400},
                                               {"ChromaFilter", 0},
                                               {"LumaFilter", 1},
                                               {"OutputFormat", 2},
                                               {"ScanSizeX", 0xFFFFFF9Cu},
                                               {"ScanSizeY", 1000}}));

    WineHost second;
    ASSERT_EQ(second.device().Initialize(), TR917_TRUE);
    EXPECT_EQ(SettingsOf(second.device().state()), stored);
    EXPECT_EQ(second.device().state().EncoderOption, 0u);
    EXPECT_TRUE(sim::NoViolations(second.host()));
}

// The timing report reaches the host through the module's own call, and the
// start-up leaves the record as on Linux: NTSC-M at 0xD4, 800x600, TvOn.
TEST_F(ModuleUnderWine, StartupProgramsTheEncoderAndReportsTheTiming) {
    EXPECT_EQ(Table()->Header1, INTERFACE_TABLE_HEADER1);
    EXPECT_EQ(Table()->GetStateSize(), ENCODER_STATE_SIZE);
    WineHost bench;
    ASSERT_EQ(bench.device().Initialize(), TR917_TRUE);
    const DeviceRecord record = bench.device().Snapshot();
    EXPECT_EQ(record.State.EncoderAddress, kAddressNtsc);
    EXPECT_EQ(record.State.ChipRevision, 0x0102u);
    EXPECT_EQ(record.TvStandard, VP_TV_STANDARD_NTSC_M);
    EXPECT_EQ(record.OutputState, static_cast<uint32_t>(TvOn));
    ASSERT_EQ(bench.host().Timings().size(), 1u);
    EXPECT_EQ(bench.host().Timings()[0].device, bench.device().record());
    EXPECT_EQ(bench.host().Timings()[0].eight, 8u);
    EXPECT_EQ(bench.host().Timings()[0].report.TimingFlags, TIMING_FLAGS_DEFAULT);
    EXPECT_TRUE(sim::NoViolations(bench.host()));
}

TEST_F(ModuleUnderWine, VideoParametersGetAndSet) {
    WineHost bench;
    ASSERT_EQ(bench.device().Initialize(), TR917_TRUE);
    // VIDEOPARAMETERS is the platform's record here (tvout.h), its GUID the
    // platform's GUID, which the builder fills with the same sixteen bytes.
    VIDEOPARAMETERS get = sim::VideoParameters(VP_COMMAND_GET);
    ASSERT_EQ(bench.device().ParameterRequest(&get), TR917_TRUE);
    EXPECT_EQ(get.dwTVStandard, VP_TV_STANDARD_NTSC_M);
    EXPECT_EQ(get.dwAvailableTVStandard, TR917_AVAILABLE_STANDARDS);
    EXPECT_EQ(get.dwBrightness, 50u);
    EXPECT_EQ(get.dwContrast, 50u);

    bench.host().ClearLogs();
    VIDEOPARAMETERS set = sim::VideoParameters(VP_COMMAND_SET, VP_FLAGS_BRIGHTNESS);
    set.dwBrightness = 70;
    ASSERT_EQ(bench.device().ParameterRequest(&set), TR917_TRUE);
    // Only the level group is written.
    using sim::Access;
    EXPECT_THAT(bench.host().Accesses(),
                ElementsAre(Field(&Access::reg, 0x4E), Field(&Access::reg, 0x5E),
                            Field(&Access::reg, 0x60), Field(&Access::reg, 0x62)));
    ASSERT_EQ(bench.device().ParameterRequest(&get), TR917_TRUE);
    EXPECT_EQ(get.dwBrightness, 70u);
    EXPECT_TRUE(sim::NoViolations(bench.host()));
}

TEST_F(ModuleUnderWine, BothPrivatePropertySets) {
    WineHost bench;
    ASSERT_EQ(bench.device().Initialize(), TR917_TRUE);
    const Settings loaded = SettingsOf(bench.device().state());

    ControlRangeBlock ranges = sim::ControlRanges(CONTROL_RANGE_GET);
    ASSERT_EQ(bench.device().ParameterRequest(&ranges), TR917_TRUE);
    EXPECT_EQ(ranges.ControlMask, CONTROL_MASK_SUPPORTED);
    EXPECT_EQ(ranges.Controls[CONTROL_COLOR].Value, static_cast<uint32_t>(loaded.color));
    EXPECT_EQ(ranges.Controls[CONTROL_COLOR].Maximum, 100u);
    EXPECT_EQ(ranges.Controls[CONTROL_SHARPNESS].Value, static_cast<uint32_t>(loaded.sharpness));

    EncoderSettingBlock settings = sim::EncoderSettings(ENCODER_SETTING_GET);
    ASSERT_EQ(bench.device().ParameterRequest(&settings), TR917_TRUE);
    EXPECT_EQ((Settings{static_cast<int32_t>(settings.Color),
                        static_cast<int32_t>(settings.Sharpness), settings.ChromaFilter,
                        settings.LumaFilter, settings.OutputFormat, settings.ScanSizeX,
                        settings.ScanSizeY}),
              loaded);

    // A set that the module refuses (Color 101) returns FALSE.
    auto refused = SettingSet(SETTING_COLOR, loaded);
    refused.Color = 101;
    EXPECT_EQ(bench.device().ParameterRequest(&refused), TR917_FALSE);
    EXPECT_EQ(bench.device().state().Color, loaded.color);
    EXPECT_TRUE(sim::NoViolations(bench.host()));
}

// A bus failure during start-up, at the first byte of one access: the
// probe at 0xD4, the revision read, and the level group of the programming
// pass. Initialize returns FALSE and leaves the bus released; a pass that
// failed leaves the output in TvDisabled.
struct BusFailureCase {
    const char* name;
    sim::Access::Op op;
    uint8_t reg;
    bool outputDisabled;
    friend void PrintTo(const BusFailureCase& c, std::ostream* os) { *os << c.name; }
};

// The number of the byte step (counted as Host::FailStep counts them) that
// begins the first access of a fault-free start-up with this operation and
// register at the encoder's address.
uint32_t FirstStepOf(sim::Access::Op op, uint8_t reg) {
    WineHost rehearsal;
    rehearsal.device().Initialize();
    const std::vector<sim::Access>& accesses = rehearsal.host().Accesses();
    size_t access = 0;
    uint32_t transfers = 0;
    bool counted = false;
    for (const sim::Step& step : rehearsal.host().Steps()) {
        if (step.kind == sim::Step::Kind::kTake) {
            counted = false;
            continue;
        }
        if (step.kind == sim::Step::Kind::kRelease) {
            ++access;
            continue;
        }
        ++transfers;
        if (!counted && access < accesses.size() && accesses[access].op == op &&
            accesses[access].reg == reg && accesses[access].address == kAddressNtsc) {
            return transfers;
        }
        counted = true;
    }
    ADD_FAILURE() << "no such access in a start-up";
    return 0;
}

class BusFailureUnderWine : public ModuleUnderWine,
                            public ::testing::WithParamInterface<BusFailureCase> {};

TEST_P(BusFailureUnderWine, FailsTheStartup) {
    const BusFailureCase& c = GetParam();
    const uint32_t step = FirstStepOf(c.op, c.reg);
    ASSERT_GT(step, 0u);
    WineHost bench;
    bench.host().FailStep(step);
    EXPECT_EQ(bench.device().Initialize(), TR917_FALSE);
    if (c.outputDisabled) {
        EXPECT_EQ(bench.device()->OutputState, static_cast<uint32_t>(TvDisabled));
    }
    EXPECT_TRUE(sim::NoViolations(bench.host()));
}

INSTANTIATE_TEST_SUITE_P(
    Accesses, BusFailureUnderWine,
    ::testing::Values(BusFailureCase{"Probe", sim::Access::Op::kRead, 0x00, false},
                      BusFailureCase{"Revision", sim::Access::Op::kRead, 0x32, false},
                      BusFailureCase{"LevelGroup", sim::Access::Op::kWrite, 0x4E, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--image=", 0) == 0) g_image = arg.substr(8);
    }
    if (g_image.empty()) {
        std::fprintf(stderr, "usage: %s --image=PATH/tr917.sys [GoogleTest flags]\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
