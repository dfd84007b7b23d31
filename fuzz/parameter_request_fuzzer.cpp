// SPDX-License-Identifier: MIT
// Fuzz target: parameter requests of every kind, each block in an allocation
// of exactly the length of the record its GUID names, on a device that the
// input starts in any state, whose record words the input overwrites between
// calls as a host may, and whose bus the input makes fail at chosen takes and
// byte steps; the other entry points are mixed in. The input's layout is in
// fuzz_support.h.
//
// After every call: the protocol on the bus held (every take released, no
// byte outside a take or after a failure), BusAddress reads 0xEA, the host's
// bytes of the record are unchanged, a failed change of output state left
// TvDisabled with TvStandard 0, and a request that must change nothing
// (a get, an unknown GUID, an unknown command) changed nothing and made no
// bus access, a VIDEOPARAMETERS get reports the record, and a
// VIDEOPARAMETERS set stored what its flags name. The registry is a hive in
// memory (platform/memory_hive.h), empty at the start, whose calls fail
// where the input says: no call leaves a key open, a start-up with no failing
// call loads what the hive holds, and an EncoderSettingSet set with no
// failing call leaves the seven settings in it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim/device.h"
#include "sim/host.h"

namespace {

using namespace fuzz;

constexpr uint32_t kBusHandle = 0x0F917001;

std::vector<uint8_t> RecordBytes(const sim::Device& device) {
    return {device.bytes(), device.bytes() + device.size()};
}

// The bytes of the record that belong to the host: the bus handle, the
// callbacks and bytes 17..19.
bool HostBytesKept(const std::vector<uint8_t>& before, const sim::Device& device) {
    const size_t busAddress = offsetof(DeviceRecord, BusAddress);
    for (size_t i = 0; i < kFirstPokeOffset; ++i) {
        if (i != busAddress && before[i] != device.bytes()[i]) return false;
    }
    return true;
}

void RequireCleanBus(const sim::Host& host) {
    if (!host.Clean()) {
        for (const std::string& v : host.Violations())
            std::fprintf(stderr, "protocol: %s\n", v.c_str());
    }
    FUZZ_REQUIRE(host.Clean());
    FUZZ_REQUIRE(sim::StrayCalls().empty());
}

tr917::hive::MemoryHive* g_hive = nullptr;  // the run's, in use

// What a start-up with no failing call loads from the hive, read again only
// after a save changed it.
struct {
    size_t saves = 0;
    StoredSettings settings{};
} g_stored;

const StoredSettings& Stored() {
    if (g_hive->saves() != g_stored.saves) {
        g_stored = {g_hive->saves(), LoadedFrom(g_hive->bytes)};
    }
    return g_stored.settings;
}

// Runs one entry call and checks what holds after every call.
template <typename Call>
Tr917Bool Checked(sim::Device& device, Call&& call) {
    const std::vector<uint8_t> before = RecordBytes(device);
    const Tr917Bool result = call();
    FUZZ_REQUIRE(result == TR917_TRUE || result == TR917_FALSE);
    FUZZ_REQUIRE(device->BusAddress == BUS_ADDRESS_IDLE);
    FUZZ_REQUIRE(HostBytesKept(before, device));
    RequireCleanBus(device.host());
    FUZZ_REQUIRE(g_hive->open() == 0);
    return result;
}

// A start-up with no failing registry call loads what the hive held.
void Initialize(sim::Device& device) {
    const StoredSettings stored = Stored();
    const size_t failed = g_hive->failed();
    Checked(device, [&] { return device.Initialize(); });
    if (g_hive->failed() == failed) FUZZ_REQUIRE(SettingsOf(device.state()) == stored);
}

void RequireDisabledAfterFailure(const sim::Device& device, Tr917Bool result) {
    if (result == TR917_FALSE) {
        FUZZ_REQUIRE(device.record()->OutputState == TvDisabled);
        FUZZ_REQUIRE(device.record()->TvStandard == 0);
    }
}

// A VIDEOPARAMETERS set stores what its flags name, as sent (a negative
// position as 0), whatever the programming pass that follows does; a new
// standard or mode goes through Reapply.
void RequireVideoParametersTaken(const sim::Device& device, const VIDEOPARAMETERS& vp,
                                 Tr917Bool result) {
    const DeviceRecord& r = *device.record();
    auto nonNegative = [](uint32_t v) {
        return static_cast<int32_t>(v) < 0 ? 0 : static_cast<int32_t>(v);
    };
    if ((vp.dwFlags & VP_FLAGS_FLICKER) != 0)
        FUZZ_REQUIRE(r.FlickerFilter == static_cast<int32_t>(vp.dwFlickerFilter));
    if ((vp.dwFlags & VP_FLAGS_OVERSCAN) != 0) {
        FUZZ_REQUIRE(r.OverscanX == static_cast<int32_t>(vp.dwOverScanX));
        FUZZ_REQUIRE(r.OverscanY == static_cast<int32_t>(vp.dwOverScanY));
    }
    if ((vp.dwFlags & VP_FLAGS_POSITION) != 0) {
        FUZZ_REQUIRE(r.PositionX == nonNegative(vp.dwPositionX));
        FUZZ_REQUIRE(r.PositionY == nonNegative(vp.dwPositionY));
    }
    if ((vp.dwFlags & VP_FLAGS_BRIGHTNESS) != 0)
        FUZZ_REQUIRE(r.Brightness == static_cast<int32_t>(vp.dwBrightness));
    if ((vp.dwFlags & VP_FLAGS_CONTRAST) != 0)
        FUZZ_REQUIRE(r.Contrast == static_cast<int32_t>(vp.dwContrast));
    const uint32_t later = VP_FLAGS_FLICKER | VP_FLAGS_OVERSCAN | VP_FLAGS_POSITION |
                           VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST;
    if ((vp.dwFlags & later) != 0) {
        FUZZ_REQUIRE(r.VideoMode == 0);
    } else if ((vp.dwFlags & VP_FLAGS_TV_MODE) != 0) {
        FUZZ_REQUIRE(r.VideoMode == vp.dwMode);
    }
    if ((vp.dwFlags & VP_FLAGS_TV_STANDARD) != 0 && vp.dwTVStandard != 0) {
        FUZZ_REQUIRE(r.State.LastStandard == vp.dwTVStandard);
    }
    if ((vp.dwFlags & (VP_FLAGS_TV_MODE | VP_FLAGS_TV_STANDARD)) != 0) {
        RequireDisabledAfterFailure(device, result);
        if (result == TR917_TRUE && (vp.dwFlags & VP_FLAGS_TV_STANDARD) != 0) {
            FUZZ_REQUIRE(r.TvStandard == vp.dwTVStandard);
            FUZZ_REQUIRE(r.OutputState ==
                         (vp.dwTVStandard != 0 ? uint32_t{TvOn} : uint32_t{TvOff}));
        }
    }
}

// Whether the block asks for nothing to change: a get, or an operation that
// its set does not know.
bool ChangesNothing(BlockKind kind, const uint8_t* block) {
    uint32_t op = 0;
    switch (kind) {
        case kVideoParameters:
            std::memcpy(&op, block + offsetof(VIDEOPARAMETERS, dwCommand), 4);
            return op != VP_COMMAND_SET;
        case kControlRangeSet:
            std::memcpy(&op, block + offsetof(ControlRangeBlock, Operation), 4);
            return op != CONTROL_RANGE_SET;
        case kEncoderSettingSet:
            std::memcpy(&op, block + offsetof(EncoderSettingBlock, Operation), 4);
            return op != ENCODER_SETTING_SET;
        default: return true;
    }
}

bool IsGet(BlockKind kind, const uint8_t* block) {
    uint32_t op = 0;
    switch (kind) {
        case kVideoParameters:
            std::memcpy(&op, block + offsetof(VIDEOPARAMETERS, dwCommand), 4);
            return op == VP_COMMAND_GET;
        case kControlRangeSet:
            std::memcpy(&op, block + offsetof(ControlRangeBlock, Operation), 4);
            return op == CONTROL_RANGE_GET;
        case kEncoderSettingSet:
            std::memcpy(&op, block + offsetof(EncoderSettingBlock, Operation), 4);
            return op == ENCODER_SETTING_GET;
        default: return false;
    }
}

void Request(sim::Device& device, Reader& in) {
    const BlockKind kind = static_cast<BlockKind>(in.U8() % kBlockKinds);
    Block block(BlockSize(kind));
    if (kind == kUnknownGuid) {
        in.Bytes(block.data(), block.size());
        for (BlockKind known : {kVideoParameters, kControlRangeSet, kEncoderSettingSet}) {
            const Tr917Guid guid = BlockGuid(known);
            if (std::memcmp(block.data(), &guid, sizeof guid) == 0) block.data()[15] ^= 0x01;
        }
    } else {
        const Tr917Guid guid = BlockGuid(kind);
        std::memcpy(block.data(), &guid, sizeof guid);
        in.Bytes(block.data() + sizeof guid, block.size() - sizeof guid);
    }
    const std::vector<uint8_t> blockBefore = block.Copy();
    const std::vector<uint8_t> recordBefore = RecordBytes(device);
    const uint64_t stepsBefore = device.host().StepCount();
    const size_t failedBefore = g_hive->failed();

    const Tr917Bool result = Checked(device, [&] { return device.ParameterRequest(block.data()); });

    // Every EncoderSettingSet set saves the seven settings, refused or not.
    if (kind == kEncoderSettingSet && !ChangesNothing(kind, blockBefore.data()) &&
        g_hive->failed() == failedBefore) {
        FUZZ_REQUIRE(HoldsSettings(g_hive->bytes, device.state()));
    }

    if (ChangesNothing(kind, blockBefore.data())) {
        FUZZ_REQUIRE(RecordBytes(device) == recordBefore);
        FUZZ_REQUIRE(device.host().StepCount() == stepsBefore);
        FUZZ_REQUIRE(result == (IsGet(kind, blockBefore.data()) ? TR917_TRUE : TR917_FALSE));
        if (!IsGet(kind, blockBefore.data())) FUZZ_REQUIRE(block.Copy() == blockBefore);
        if (kind == kVideoParameters && IsGet(kind, blockBefore.data())) {
            VIDEOPARAMETERS vp{};
            std::memcpy(&vp, block.data(), VIDEOPARAMETERS_USED_SIZE);
            FUZZ_REQUIRE(vp.dwFlags == 0xFE);
            FUZZ_REQUIRE(vp.dwTVStandard ==
                         (device->TvStandard != 0 ? device->TvStandard : VP_TV_STANDARD_WIN_VGA));
            FUZZ_REQUIRE(vp.dwPositionX == static_cast<uint32_t>(device->PositionX));
            FUZZ_REQUIRE(vp.dwContrast == static_cast<uint32_t>(device->Contrast));
        }
    } else if (kind == kVideoParameters) {
        VIDEOPARAMETERS vp{};
        std::memcpy(&vp, blockBefore.data(), VIDEOPARAMETERS_USED_SIZE);
        RequireVideoParametersTaken(device, vp, result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Nothing may reach a hive file; should anything try, it finds none.
    ::setenv("TR917_HIVE", "/nonexistent/tr917-fuzz/machine.reg", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tr917::hive::MemoryHive hive;  // no hive yet: the first start-up creates the key
    const tr917::hive::MemoryHive::Use use(hive);
    g_hive = &hive;
    g_stored = {0, StartUpSettings()};  // no hive: the start-up values
    Reader in(data, size);
    const uint8_t start = in.U8();
    sim::Host host(kBusHandle);
    host.SetRecording(sim::Host::kRecordNothing);  // the checks need only the checker and counts
    host.chip().SetAddress((start & 0x04) != 0 ? 0xD4 : 0x94);
    host.chip().SetWord(0x0C, (start & 0x08) != 0 ? 0x0018 : 0x001B);
    host.chip().SetRevision((start & 0x10) != 0 ? 0x0102 : 0);
    const Desktop desktop = kDesktops[start >> 5];
    sim::Device device(host, DeviceGetInterface(),
                       sim::DeviceSetup{.outputState = start & 0x03u,
                                        .desktopWidth = desktop.width,
                                        .desktopHeight = desktop.height});
    Initialize(device);

    for (size_t ops = 0; ops < kMaxOperations && !in.Done(); ++ops) {
        switch (static_cast<Op>(in.U8() % kOpCount)) {
            case kOpRequest: Request(device, in); break;
            case kOpSetOutputState: {
                const uint32_t state = in.U32();
                const Tr917Bool result =
                    Checked(device, [&] { return device.SetOutputState(state); });
                RequireDisabledAfterFailure(device, result);
                if (result == TR917_TRUE) FUZZ_REQUIRE(device->OutputState == state);
                break;
            }
            case kOpReapply: {
                const uint32_t state = device->OutputState;
                const Tr917Bool result = Checked(device, [&] { return device.Reapply(); });
                RequireDisabledAfterFailure(device, result);
                if (result == TR917_TRUE) FUZZ_REQUIRE(device->OutputState == state);
                break;
            }
            case kOpApplySettings: Checked(device, [&] { return device.ApplySettings(); }); break;
            case kOpDetectEncoder: {
                const std::vector<uint8_t> before = RecordBytes(device);
                Checked(device, [&] { return device.DetectEncoder(); });
                FUZZ_REQUIRE(RecordBytes(device) == before);
                break;
            }
            case kOpCheckMode: {
                std::unique_ptr<uint32_t[]> mode(new uint32_t[2]);
                mode[0] = in.U32();
                mode[1] = in.U32();
                Checked(device, [&] { return device.CheckMode(mode.get()); });
                break;
            }
            case kOpPoke: {
                const size_t word = in.U8() % kPokeWords;
                const uint32_t value = in.U32();
                std::memcpy(
                    reinterpret_cast<uint8_t*>(device.record()) + kFirstPokeOffset + 4 * word,
                    &value, 4);
                break;
            }
            case kOpFailTake: host.FailTake(in.U16() % 1024u + 1); break;
            case kOpFailStep: host.FailStep(in.U16() % 4096u + 1); break;
            case kOpInitialize: Initialize(device); break;
            case kOpFailRegistry: ScriptFailure(in, hive); break;
            case kOpCount: break;
        }
    }
    return 0;
}
