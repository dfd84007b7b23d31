// Output state control: the four output states and the fall-back into
// TvDisabled on any failure.
#include "bus/bus.h"
#include "bus/registers.h"
#include "interface/device.h"
#include "program/program.h"

namespace tr917 {
namespace {

// Blanks the picture: the white level takes the black level that the encoder
// holds. The first three accesses are made even when one before failed.
bool BlankPicture(DeviceRecord* device) {
    bool ok = WriteRegister(device, regs::kSyncLevel.Number, 0, 1);
    ok = WriteRegister(device, regs::kBurstLevel.Number, 0, 1) && ok;
    uint32_t black = 0;
    if (!ReadRegister(device, regs::kBlackLevel.Number, &black, 2)) {
        return false;
    }
    return WriteRegister(device, regs::kWhiteLevel.Number, black, 2) && ok;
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

}  // namespace

Tr917Bool TR917_CALL SetOutputState(DeviceRecord* device, uint32_t state) {
    bool ok = state <= TvDisabled;
    if (state == TvDisabled) {
        device->TvStandard = 0;
    }
    uint32_t disableBits = 0;
    if (ok) {
        uint32_t control = 0;
        ok = ReadRegister(device, regs::kControl.Number, &control, 2);
        disableBits = regs::ControlWord(control).disable();
    }
    if (ok && (disableBits == 1 || disableBits == 2)) {
        ok = false;  // half-disabled: not repaired here, the fall-back is
    }
    if (ok && disableBits == regs::ControlWord::kDisableBoth && state != TvDisabled) {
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
        !WriteRegister(device, regs::kControl.Number, regs::kControlDisabled.raw(), 2)) {
        ok = false;
    }
    return ok;
}

Tr917Bool TR917_CALL Reapply(DeviceRecord* device) {
    return SetOutputState(device, device->OutputState) != 0 ? TR917_TRUE
                                                            : TR917_FALSE;
}

}  // namespace tr917
