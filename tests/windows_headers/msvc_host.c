/* SPDX-License-Identifier: MIT */
/* A host compiled as the Microsoft compiler compiles C: tr917.h alone (it
 * brings the platform's guiddef.h and tvout.h itself), the table and a
 * record used as a host uses them. Compiled only, with clang-cl in its
 * default mode and in C99, where the header's layout checks take their C99
 * form. */
#include "tr917.h"

Tr917Bool TR917_CALL StartDevice(InterfaceTable *table, DeviceRecord *device) {
    if (table->GetStateSize() != ENCODER_STATE_SIZE) {
        return TR917_FALSE;
    }
    device->OutputState = TvOn;
    device->DesktopWidth = 640;
    device->DesktopHeight = 480;
    return table->Initialize(device);
}

#if TR917_VERSION_MAJOR < 1
#error "tr917.h names no version"
#endif
