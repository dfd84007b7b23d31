// SPDX-License-Identifier: MIT
// TV-output parameter requests: the GUID dispatch and VIDEOPARAMETERS.
#include "params/params.h"
#include "program/program.h"

namespace tr917 {
namespace {

// The part of the published VIDEOPARAMETERS record that the module reads and
// writes. Working through this type keeps every access inside the first 80
// bytes, whatever the host allocated behind them.
struct VideoParameterFields {
    // The GUID's 16 bytes and the sixteen 32-bit words after it make 16 + 16 * 4 = 80 bytes with
    // no padding.
    Tr917Guid Guid;
    uint32_t dwOffset;
    uint32_t dwCommand;
    uint32_t dwFlags;
    uint32_t dwMode;
    uint32_t dwTVStandard;
    uint32_t dwAvailableModes;
    uint32_t dwAvailableTVStandard;
    uint32_t dwFlickerFilter;
    uint32_t dwOverScanX;
    uint32_t dwOverScanY;
    uint32_t dwMaxUnscaledX;
    uint32_t dwMaxUnscaledY;
    uint32_t dwPositionX;
    uint32_t dwPositionY;
    uint32_t dwBrightness;
    uint32_t dwContrast;
};
// The size and the two offsets tie this copy to the published record: a field added, dropped or
// resized here stops the build instead of shifting what the host reads.
static_assert(sizeof(VideoParameterFields) == VIDEOPARAMETERS_USED_SIZE);
static_assert(offsetof(VideoParameterFields, dwContrast) ==
              offsetof(VIDEOPARAMETERS, dwContrast));
static_assert(offsetof(VideoParameterFields, dwFlags) ==
              offsetof(VIDEOPARAMETERS, dwFlags));

constexpr Tr917Guid kVideoParametersGuid = GUID_VIDEOPARAMETERS_INIT;
constexpr Tr917Guid kControlRangeSetGuid = GUID_CONTROL_RANGE_SET_INIT;
constexpr Tr917Guid kEncoderSettingSetGuid = GUID_ENCODER_SETTING_SET_INIT;

// VP_FLAGS_TV_MODE is left out because a get does not fill dwMode.
constexpr uint32_t kReportedFlags =
    VP_FLAGS_TV_STANDARD | VP_FLAGS_FLICKER | VP_FLAGS_OVERSCAN |
    VP_FLAGS_MAX_UNSCALED | VP_FLAGS_POSITION | VP_FLAGS_BRIGHTNESS |
    VP_FLAGS_CONTRAST;  // 0xFE
// A set naming either of these is stored but not programmed here; HandleVideoParameters answers
// NeedsReapply for it.
constexpr uint32_t kReapplyFlags = VP_FLAGS_TV_MODE | VP_FLAGS_TV_STANDARD;

// Compares the block's first 16 bytes with a GUID in its memory layout
// (Data1..Data3 little-endian, Data4 as written). Reads nothing beyond them.
bool GuidMatches(const void* block, const Tr917Guid& guid) {
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    // Spelling out the bytes makes the comparison independent of the block's alignment and of the
    // processor's byte order: a Data1 of 0x12345678 is expected as 78 56 34 12.
    const uint8_t expected[16] = {
        static_cast<uint8_t>(guid.Data1),
        static_cast<uint8_t>(guid.Data1 >> 8),
        static_cast<uint8_t>(guid.Data1 >> 16),
        static_cast<uint8_t>(guid.Data1 >> 24),
        static_cast<uint8_t>(guid.Data2),
        static_cast<uint8_t>(guid.Data2 >> 8),
        static_cast<uint8_t>(guid.Data3),
        static_cast<uint8_t>(guid.Data3 >> 8),
        guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
        guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7],
    };
    for (size_t i = 0; i < sizeof(expected); ++i) {
        if (bytes[i] != expected[i]) {
            return false;
        }
    }
    return true;
}

// Answers from the device record alone, without any register access, so a get cannot fail. Guid,
// dwOffset, dwCommand and dwMode keep what the caller sent.
void GetVideoParameters(const DeviceRecord* device, VideoParameterFields* vp) {
    const bool none = device->TvStandard == 0;
    vp->dwFlags = kReportedFlags;
    vp->dwTVStandard = none ? VP_TV_STANDARD_WIN_VGA : device->TvStandard;
    vp->dwAvailableModes = 0;
    // With no standard set, the VGA bit is added here too, so that the standard reported above is
    // also among the available ones.
    vp->dwAvailableTVStandard =
        device->AvailableStandards | (none ? VP_TV_STANDARD_WIN_VGA : 0u);
    vp->dwFlickerFilter = static_cast<uint32_t>(device->FlickerFilter);
    vp->dwOverScanX = static_cast<uint32_t>(device->OverscanX);
    vp->dwOverScanY = static_cast<uint32_t>(device->OverscanY);
    vp->dwMaxUnscaledX = device->State.MaxUnscaledX;
    vp->dwMaxUnscaledY = device->State.MaxUnscaledY;
    vp->dwPositionX = static_cast<uint32_t>(device->PositionX);
    vp->dwPositionY = static_cast<uint32_t>(device->PositionY);
    vp->dwBrightness = static_cast<uint32_t>(device->Brightness);
    vp->dwContrast = static_cast<uint32_t>(device->Contrast);
}

// Reads the word as signed and raises negatives to 0: 0xFFFFFFFF is -1 and gives 0, while 5 stays
// 5.
int32_t NonNegative(uint32_t value) {
    const int32_t v = static_cast<int32_t>(value);
    return v < 0 ? 0 : v;
}

// Stores the fields that dwFlags names, in the order of the published
// record; nothing is range-checked but the lower bound of the position.
void TakeVideoParameters(DeviceRecord* device, const VideoParameterFields* vp) {
    const uint32_t flags = vp->dwFlags;
    // The mode must be taken first: the flicker, overscan, position, brightness and contrast steps
    // below reset VideoMode to 0, so a set naming both a mode and, say, contrast ends with 0.
    if ((flags & VP_FLAGS_TV_MODE) != 0) {
        device->VideoMode = vp->dwMode;
    }
    if ((flags & VP_FLAGS_TV_STANDARD) != 0) {
        device->TvStandard = vp->dwTVStandard;
        // A standard of 0 turns the output off but leaves LastStandard at the last nonzero
        // standard taken.
        if (vp->dwTVStandard != 0) {
            device->OutputState = TvOn;
            device->State.LastStandard = vp->dwTVStandard;
        } else {
            device->OutputState = TvOff;
        }
    }
    if ((flags & VP_FLAGS_FLICKER) != 0) {
        device->FlickerFilter = static_cast<int32_t>(vp->dwFlickerFilter);
        device->VideoMode = 0;
    }
    if ((flags & VP_FLAGS_OVERSCAN) != 0) {
        device->OverscanX = static_cast<int32_t>(vp->dwOverScanX);
        device->OverscanY = static_cast<int32_t>(vp->dwOverScanY);
        device->VideoMode = 0;
    }
    // ProgramEncoder compares the stored position with the last one programmed: an unchanged
    // position, named alone, writes no registers.
    if ((flags & VP_FLAGS_POSITION) != 0) {
        device->PositionX = NonNegative(vp->dwPositionX);
        device->PositionY = NonNegative(vp->dwPositionY);
        device->VideoMode = 0;
    }
    if ((flags & VP_FLAGS_BRIGHTNESS) != 0) {
        device->Brightness = static_cast<int32_t>(vp->dwBrightness);
        device->VideoMode = 0;
    }
    if ((flags & VP_FLAGS_CONTRAST) != 0) {
        device->Contrast = static_cast<int32_t>(vp->dwContrast);
        device->VideoMode = 0;
    }
}

RequestResult Done(bool ok) { return ok ? RequestResult::Done : RequestResult::Failed; }

// Failed does not mean that nothing changed: a set stores its values before programming, and they
// stay in the record when the pass fails.
RequestResult HandleVideoParameters(DeviceRecord* device, VideoParameterFields* vp) {
    switch (vp->dwCommand) {
    case VP_COMMAND_GET:
        GetVideoParameters(device, vp);
        return RequestResult::Done;
    case VP_COMMAND_SET:
        TakeVideoParameters(device, vp);
        // A new standard or mode goes through the output state; everything
        // else reprograms only what the flags name.
        if ((vp->dwFlags & kReapplyFlags) != 0) {
            // Returns before any register write, even when the flags also name brightness or other
            // settings; those wait in the record for the caller's switch of the output state.
            return RequestResult::NeedsReapply;
        }
        return Done(ProgramEncoder(device, vp->dwFlags));
    default:
        return RequestResult::Failed;
    }
}

}  // namespace

// No length is passed, so the caller must supply 16 readable bytes for the GUID and then the whole
// record which that GUID selects. Only the VIDEOPARAMETERS branch can return NeedsReapply; the two
// private sets report plain success or failure.
RequestResult HandleParameterRequest(DeviceRecord* device, void* block) {
    if (GuidMatches(block, kVideoParametersGuid)) {
        return HandleVideoParameters(device, static_cast<VideoParameterFields*>(block));
    }
    if (GuidMatches(block, kControlRangeSetGuid)) {
        return Done(HandleControlRangeSet(device, static_cast<ControlRangeBlock*>(block)));
    }
    if (GuidMatches(block, kEncoderSettingSetGuid)) {
        return Done(HandleEncoderSettingSet(device, static_cast<EncoderSettingBlock*>(block)));
    }
    // An unknown GUID fails with both the block and the device record untouched.
    return RequestResult::Failed;
}

}  // namespace tr917
