// SPDX-License-Identifier: MIT
// Register programming: the programming pass, the inputs it takes from the
// record and the display timing it reports.
#ifndef TR917_PROGRAM_PROGRAM_H
#define TR917_PROGRAM_PROGRAM_H

#include "setup/arith.h"
#include "setup/setup.h"
#include "tr917.h"

namespace tr917 {

// ChangeFlags: the dwFlags bits of VIDEOPARAMETERS plus CHANGE_OUTPUT_FORMAT.
using ChangeFlags = uint32_t;
inline constexpr ChangeFlags kChangeAll = 0xFFFFFFFFu;

// Recomputes the whole setup and writes the register groups that `flags` and
// the output state select. TRUE when every step and access succeeded.
bool ProgramEncoder(DeviceRecord* device, ChangeFlags flags);

// Both overscan values at kOverscanFixedSizes make a pass use the fixed scan
// sizes instead of the stored ones.
inline constexpr int32_t kOverscanFixedSizes = 1000;
inline constexpr int32_t kFixedScanSizeX = 400;
inline constexpr int32_t kFixedScanSizeY = 600;

// The inputs of a pass other than StandardIndex and ModeIndex, as the pass
// fills them from the record: position, scan sizes, levels and the filter
// settings. A stored scan size outside the range the timing is defined for
// is clamped here; the stored setting itself is left as it is.
constexpr void FillSettingInputs(const DeviceRecord& device, SetupParams* p) {
    const EncoderState& s = device.State;
    p->PositionX = device.PositionX;
    p->PositionY = device.PositionY;
    if (device.OverscanX == kOverscanFixedSizes &&
        device.OverscanY == kOverscanFixedSizes) {
        p->ScanSizeX = kFixedScanSizeX;
        p->ScanSizeY = kFixedScanSizeY;
    } else {
        p->ScanSizeX = Clamp(s.ScanSizeX, kScanSizeMin, kScanSizeMax);
        p->ScanSizeY = Clamp(s.ScanSizeY, kScanSizeMin, kScanSizeMax);
    }
    p->Brightness = device.Brightness;
    p->Contrast = device.Contrast;
    p->Color = s.Color;
    p->FlickerFilter = device.FlickerFilter;
    p->Sharpness = s.Sharpness;
    p->ChromaFilter = static_cast<int32_t>(s.ChromaFilter);
    p->LumaFilter = static_cast<int32_t>(s.LumaFilter);
    p->EncoderOption = static_cast<int32_t>(s.EncoderOption);
}

// The display timing that a full pass in TvOn reports, from the setup it
// computed. The sync ends are sums that wrap as the computations' do.
constexpr TimingReport TimingReportOf(const SetupParams& p) {
    return TimingReport{
        .HorizontalTotal = static_cast<uint32_t>(p.HTotal),
        .HorizontalActive = static_cast<uint32_t>(p.Width),
        .HorizontalBlankStart = static_cast<uint32_t>(p.Width),
        .HorizontalBlankEnd = static_cast<uint32_t>(p.HTotal),
        .HorizontalSyncStart = static_cast<uint32_t>(p.HSyncStart),
        .HorizontalSyncEnd = static_cast<uint32_t>(WrapAdd(p.HSyncStart, p.HSyncWidth)),
        .VerticalTotal = static_cast<uint32_t>(p.VTotal),
        .VerticalActive = static_cast<uint32_t>(p.Height),
        .VerticalBlankStart = static_cast<uint32_t>(p.Height),
        .VerticalBlankEnd = static_cast<uint32_t>(p.VTotal),
        .VerticalSyncStart = static_cast<uint32_t>(p.VSyncStart),
        .VerticalSyncEnd = static_cast<uint32_t>(WrapAdd(p.VSyncStart, p.VSyncWidth)),
        .TimingFlags = TIMING_FLAGS_DEFAULT,
    };
}

}  // namespace tr917

#endif
