// SPDX-License-Identifier: MIT
// Start-up values: what Initialize writes into the record before it loads
// the stored settings and looks for the encoder.
#ifndef TR917_INTERFACE_STARTUP_H
#define TR917_INTERFACE_STARTUP_H

#include "setup/defaults.h"
#include "tr917.h"

namespace tr917 {

// Writes the start-up values of the record and of its EncoderState (the
// standard only in TvOn). Initialize's first step; a host-side reader (the
// tests, the benchmarks, the tool) gets from it the record that the pass of
// Initialize reads, without restating a value.
constexpr void WriteStartupValues(DeviceRecord* device) {
    device->BusAddress = BUS_ADDRESS_IDLE;
    if (device->OutputState == TvOn) {
        device->TvStandard = VP_TV_STANDARD_NTSC_M;
    }
    device->AvailableStandards = TR917_AVAILABLE_STANDARDS;
    device->OverscanX = 0;
    device->OverscanY = 0;
    device->FlickerFilter = kStartFlickerFilter;
    device->Brightness = kStartBrightness;
    device->Contrast = kStartContrast;
    device->PositionX = kStartPosition;
    device->PositionY = kStartPosition;
    device->PositionXMin = kStartPositionMin;
    device->PositionXMax = kStartPositionMax;
    device->PositionYMin = kStartPositionMin;
    device->PositionYMax = kStartPositionMax;
    device->Spare1 = kStartSpare;
    device->Spare2 = kStartSpare;
    device->VideoMode = 0;
    device->Reserved = 0;
    device->DefaultStandard = VP_TV_STANDARD_NTSC_M;

    EncoderState& s = device->State;
    s.StateSize = ENCODER_STATE_SIZE;
    s.Color = kStartColor;
    s.Sharpness = kStartSharpness;
    s.ChromaFilter = kStartChromaFilter;
    s.LumaFilter = kStartLumaFilter;
    s.OutputFormat = kStartOutputFormat;
    s.EncoderOption = kStartEncoderOption;
    s.ScanSizeX = kStartScanSize;
    s.ScanSizeY = kStartScanSize;
    s.Reserved = 0;
    s.ChipRevision = 0;
    s.MaxUnscaledX = 0;
    s.MaxUnscaledY = 0;
    s.LastPositionX = -1;
    s.LastPositionY = -1;
    s.LastStandard = VP_TV_STANDARD_NTSC_M;
    s.EncoderAddress = 0;
}

}  // namespace tr917

#endif
