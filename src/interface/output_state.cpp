// SPDX-License-Identifier: MIT
// Output state control: the switch into one of the four output states, and
// the fall-back into TvDisabled on any failure.
#include "bus/bus.h"
#include "bus/registers.h"
#include "bus/success_flag.h"
#include "interface/device.h"

namespace tr917 {
namespace {

// Blanks the picture: the white level takes the black level that the encoder
// holds. The first three accesses are made even when one before failed.
bool BlankPicture(DeviceRecord* device) {
    SuccessFlag ok;
    ok.GoOn(WriteRegister(device, regs::kSyncLevel.Number, 0, 1));
    ok.GoOn(WriteRegister(device, regs::kBurstLevel.Number, 0, 1));
    uint32_t black = 0;
    if (!ReadRegister(device, regs::kBlackLevel.Number, &black, 2)) {
        return false;
    }
    return ok.GoOn(WriteRegister(device, regs::kWhiteLevel.Number, black, 2));
}

// Sets the output bits of the control word for `state` (TvOn, TvBlank or
// TvOff).
bool WriteOutputBits(DeviceRecord* device, uint32_t state) {
    uint32_t raw = 0;
    if (!ReadRegister(device, regs::kControl.Number, &raw, 2)) {
        return false;
    }
    regs::ControlWord control(raw);
    control.set_active(true);
    if (state == TvOff) {
        control.set_output_off();
    } else if (!control.set_output_format(device->State.OutputFormat)) {
        return false;
    }
    return WriteRegister(device, regs::kControl.Number, control.raw(), 2);
}

// The switch into `state` (0..3): enable when disabled, the full pass, what
// the state adds, the output bits. The first failed step ends it.
bool SwitchOutputState(DeviceRecord* device, uint32_t state) {
    if (state == TvDisabled) {
        device->TvStandard = 0;
    }
    uint32_t raw = 0;
    if (!ReadRegister(device, regs::kControl.Number, &raw, 2)) {
        return false;
    }
    const uint32_t disable = regs::ControlWord(raw).disable();
    if (disable == 1 || disable == 2) {
        return false;  // half-disabled: not repaired here, the fall-back is
    }
    if (disable == regs::ControlWord::kDisableBoth && state != TvDisabled &&
        !EnableEncoder(device)) {
        return false;
    }
    device->OutputState = state;
    if (state == TvOn && device->TvStandard == 0) {
        device->TvStandard = device->State.LastStandard;
    }
    if (ApplySettings(device) == 0) {
        return false;
    }
    if (state == TvBlank && !BlankPicture(device)) {
        return false;
    }
    return state == TvDisabled || WriteOutputBits(device, state);
}

// The fall-back: TvDisabled, no standard. The disabled control word is
// written by the caller, as for a requested TvDisabled.
void FallBack(DeviceRecord* device) {
    device->OutputState = TvDisabled;
    device->TvStandard = 0;
}

}  // namespace

Tr917Bool TR917_CALL SetOutputState(DeviceRecord* device, uint32_t state) {
    SuccessFlag ok(state <= TvDisabled);
    ok.Guarded([&] { return SwitchOutputState(device, state); });
    if (!ok.ok()) {
        FallBack(device);
        state = TvDisabled;
    }
    if (state == TvDisabled) {
        ok.GoOn(WriteRegister(device, regs::kControl.Number, regs::kControlDisabled.raw(), 2));
    }
    return ok.ok() ? TR917_TRUE : TR917_FALSE;
}

Tr917Bool TR917_CALL Reapply(DeviceRecord* device) {
    return SetOutputState(device, device->OutputState) != 0 ? TR917_TRUE
                                                            : TR917_FALSE;
}

}  // namespace tr917
