// Output state control: the four output states and the fall-back into
// TvDisabled on any failure.
#include "bus/bus.h"
#include "interface/device.h"
#include "program/program.h"

namespace tr917 {
namespace {

constexpr uint8_t kRegSyncLevel = 0x4B;
constexpr uint8_t kRegBurstLevel = 0x4C;
constexpr uint8_t kRegBlackLevel = 0x4E;
constexpr uint8_t kRegWhiteLevel = 0x5E;

// Blanks the picture: the white level takes the black level that the encoder
// holds. The first three accesses are made even when one before failed.
bool BlankPicture(DeviceRecord* device) {
    bool ok = WriteRegister(device, kRegSyncLevel, 0, 1);
    ok = WriteRegister(device, kRegBurstLevel, 0, 1) && ok;
    uint32_t black = 0;
    if (!ReadRegister(device, kRegBlackLevel, &black, 2)) {
        return false;
    }
    return WriteRegister(device, kRegWhiteLevel, black, 2) && ok;
}

// Sets the output bits of the control word for `state` (TvOn, TvBlank or
// TvOff).
bool WriteOutputBits(DeviceRecord* device, uint32_t state) {
    uint32_t control = 0;
    if (!ReadRegister(device, kRegControl, &control, 2)) {
        return false;
    }
    control |= kControlActive;
    if (state == TvOff) {
        control = (control | kControlOffBits) & ~kControlOutputBit10;
    } else if (!ApplyOutputFormat(device->State.OutputFormat, &control)) {
        return false;
    }
    return WriteRegister(device, kRegControl, control, 2);
}

}  // namespace

bool ApplyOutputFormat(uint32_t outputFormat, uint32_t* control) {
    uint32_t bits = 0;
    switch (outputFormat) {
    case 1: bits = kControlOutputBit4; break;
    case 2: bits = kControlOutputBit3; break;
    case 3: bits = 0; break;
    case 4: bits = kControlOutputBit10; break;
    default: return false;
    }
    *control = (*control & ~kControlOutputBits) | bits;
    return true;
}

Tr917Bool TR917_CALL SetOutputState(DeviceRecord* device, uint32_t state) {
    bool ok = state <= TvDisabled;
    if (state == TvDisabled) {
        device->TvStandard = 0;
    }
    uint32_t disableBits = 0;
    if (ok) {
        uint32_t control = 0;
        ok = ReadRegister(device, kRegControl, &control, 2);
        disableBits = control & kControlDisableBits;
    }
    if (ok && (disableBits == 1 || disableBits == 2)) {
        ok = false;  // half-disabled: not repaired here, the fall-back is
    }
    if (ok && disableBits == kControlDisableBits && state != TvDisabled) {
        ok = EnableEncoder(device);
    }
    if (ok) {
        device->OutputState = state;
        if (state == TvOn && device->TvStandard == 0) {
            device->TvStandard = device->State.LastStandard;
        }
        ok = ApplySettings(device) != 0;
    }
    if (ok && state == TvBlank) {
        ok = BlankPicture(device);
    }
    if (ok && state != TvDisabled) {
        ok = WriteOutputBits(device, state);
    }
    if (!ok) {
        device->OutputState = TvDisabled;
        device->TvStandard = 0;
        state = TvDisabled;
    }
    if (state == TvDisabled &&
        !WriteRegister(device, kRegControl, kControlDisabled, 2)) {
        ok = false;
    }
    return ok;
}

Tr917Bool TR917_CALL Reapply(DeviceRecord* device) {
    return SetOutputState(device, device->OutputState) != 0 ? TR917_TRUE
                                                            : TR917_FALSE;
}

}  // namespace tr917
