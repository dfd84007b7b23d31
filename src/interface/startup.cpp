// SPDX-License-Identifier: MIT
// Start-up: start-up values, stored settings, detection at the two candidate
// addresses, and the switch into the requested output state.
#include "bus/bus.h"
#include "bus/registers.h"
#include "bus/success_flag.h"
#include "interface/device.h"
#include "interface/startup.h"
#include "params/params.h"
#include "setup/setup.h"

namespace tr917 {
namespace {

// The candidate addresses in the order they are tried, and the default
// standard that each implies.
struct Candidate {
    uint32_t Address;
    uint32_t Standard;
};
constexpr Candidate kCandidates[] = {
    {kAddressPal, VP_TV_STANDARD_PAL_B},
    {kAddressNtsc, VP_TV_STANDARD_NTSC_M},
};

bool FindEncoder(DeviceRecord* device) {
    for (const Candidate& c : kCandidates) {
        device->State.EncoderAddress = c.Address;
        if (DetectEncoder(device) != 0) {
            device->DefaultStandard = c.Standard;
            device->State.LastStandard = c.Standard;
            if (device->OutputState == TvOn) {
                device->TvStandard = c.Standard;
            }
            return true;
        }
    }
    return false;
}

// The encoder found: the largest unscaled size, a desktop size the chip can
// show, the disabled control word and the start strobe. Both writes are
// made; either failure fails.
bool TakeEncoder(DeviceRecord* device) {
    device->State.MaxUnscaledX = kMaxUnscaledWidth;
    device->State.MaxUnscaledY = kMaxUnscaledHeight;
    if (LookupMode(device->State.ChipRevision, device->DesktopWidth,
                   device->DesktopHeight) < 0) {
        device->DesktopWidth = kFallbackDesktopWidth;
        device->DesktopHeight = kFallbackDesktopHeight;
    }
    SuccessFlag ok;
    ok.GoOn(WriteRegister(device, regs::kControl.Number, regs::kControlDisabled.raw(), 2));
    return ok.GoOn(WriteRegister(device, regs::kStrobe.Number, regs::kStrobeStartWord, 2));
}

int32_t Midpoint(int32_t lo, int32_t hi) {
    // The sum as an unsigned 32-bit number, halved by a shift.
    return static_cast<int32_t>(
        (static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
}

}  // namespace

Tr917Bool TR917_CALL Initialize(DeviceRecord* device) {
    WriteStartupValues(device);
    LoadSettings(&device->State);

    SuccessFlag ok(FindEncoder(device));
    ok.Guarded([&] {
        return ReadRegister(device, regs::kRevision.Number, &device->State.ChipRevision, 2);
    });
    ok.Guarded([&] { return TakeEncoder(device); });
    ok.Guarded([&] { return SetOutputState(device, device->OutputState) != 0; });
    if (ok.ok()) {
        device->PositionX = Midpoint(device->PositionXMin, device->PositionXMax);
        device->PositionY = Midpoint(device->PositionYMin, device->PositionYMax);
    }
    return ok.ok() ? TR917_TRUE : TR917_FALSE;
}

}  // namespace tr917
