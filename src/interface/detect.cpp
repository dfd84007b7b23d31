// SPDX-License-Identifier: MIT
// Encoder detection and the enable sequence.
#include "bus/bus.h"
#include "bus/registers.h"
#include "interface/device.h"

namespace tr917 {

bool EnableEncoder(DeviceRecord* device) {
    // Clears the disable bits one after the other, bit 1 first.
    return WriteRegister(device, regs::kControl.Number, regs::kControlEnableStep1.raw(), 2) &&
           WriteRegister(device, regs::kControl.Number, regs::kControlEnableStep2.raw(), 2);
}

// Asks whether a TR917 answers at EncoderAddress: borrows the probe register,
// and leaves it and the control word as it found them when the chip answers.
// A failed access ends the probe at once, restores included.
Tr917Bool TR917_CALL DetectEncoder(DeviceRecord* device) {
    uint32_t savedControl = 0;
    if (!ReadRegister(device, regs::kControl.Number, &savedControl, 2)) {
        return TR917_FALSE;
    }
    const uint32_t disableBits = regs::ControlWord(savedControl).disable();
    if (disableBits != 0) {
        if (disableBits != regs::ControlWord::kDisableBoth &&
            !WriteRegister(device, regs::kControl.Number, regs::kControlDisabled.raw(), 2)) {
            return TR917_FALSE;
        }
        if (!EnableEncoder(device)) {
            return TR917_FALSE;
        }
    }

    uint32_t savedProbe = 0;
    uint32_t readBack = 0;
    if (!ReadRegister(device, regs::kProbe.Number, &savedProbe, 2) ||
        !WriteRegister(device, regs::kProbe.Number, regs::kProbeValue, 2) ||
        !ReadRegister(device, regs::kProbe.Number, &readBack, 2) ||
        !WriteRegister(device, regs::kProbe.Number, savedProbe, 2)) {
        return TR917_FALSE;
    }
    if (readBack != regs::kProbeValue) {
        return TR917_FALSE;  // 0x0C stays enabled: the chip did not answer
    }
    if (disableBits != 0 &&
        !WriteRegister(device, regs::kControl.Number, savedControl, 2)) {
        return TR917_FALSE;
    }
    return TR917_TRUE;
}

}  // namespace tr917
