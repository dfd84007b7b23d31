// SPDX-License-Identifier: MIT
// TV standards and desktop modes: the standard map and the two lookups.
#include "setup/setup.h"
#include "setup/table_index.h"

namespace tr917 {
namespace {

struct StandardMapEntry {
    uint32_t StandardBit;
    int32_t StandardIndex;
};

// Walked in this order; the pair with bit 0 closes it.
constexpr StandardMapEntry StandardMap[] = {
    {VP_TV_STANDARD_NTSC_M, kStdNtscM},    // 0x00000001
    {VP_TV_STANDARD_NTSC_M_J, kStdNtscJ},  // 0x00000002
    {VP_TV_STANDARD_PAL_B, kStdPal},       // 0x00000004
    {VP_TV_STANDARD_PAL_D, kStdPal},       // 0x00000008
    {VP_TV_STANDARD_PAL_G, kStdPal},       // 0x00020000
    {VP_TV_STANDARD_PAL_H, kStdPal},       // 0x00000010
    {VP_TV_STANDARD_PAL_I, kStdPal},       // 0x00000020
    {VP_TV_STANDARD_PAL_M, kStdPalM},      // 0x00000040
    {VP_TV_STANDARD_PAL_N, kStdPalN},      // 0x00000080
    {0, -1},
};

// Lines per frame, by StandardIndex.
constexpr int32_t StandardLinesPerFrame[] = {
    /* [kStdNtscM] */ 525,
    /* [kStdPal]   */ 625,
    /* [kStdNtscJ] */ 525,
    /* [kStdPalM]  */ 525,
    /* [kStdPalN]  */ 625,
};
static_assert(sizeof(StandardLinesPerFrame) / sizeof(StandardLinesPerFrame[0]) ==
              kStandardCount);

struct ExactMode {
    uint32_t Width;
    uint32_t Height;
    int32_t ModeIndex;
};

constexpr ExactMode ExactModes[] = {
    {640, 480, 0},
    {720, 480, 1},
    {720, 576, 2},
    {800, 600, 3},
};

// Every other desktop up to this size is shown as mode 3.
constexpr uint32_t kMaxDesktopWidth = 800;
constexpr uint32_t kMaxDesktopHeight = 600;
constexpr int32_t kModeOtherSize = 3;

}  // namespace

int32_t LookupStandard(uint32_t standardBit) {
    for (const StandardMapEntry* entry = StandardMap; entry->StandardBit != 0;
         ++entry) {
        if (entry->StandardBit == standardBit) {
            return entry->StandardIndex;
        }
    }
    return -1;
}

// The chip revision is part of the interface; no revision changes the result.
int32_t LookupMode(uint32_t /*chipRevision*/, uint32_t width, uint32_t height) {
    for (const ExactMode& mode : ExactModes) {
        if (mode.Width == width && mode.Height == height) {
            return mode.ModeIndex;
        }
    }
    if (width >= 1 && width <= kMaxDesktopWidth && height >= 1 &&
        height <= kMaxDesktopHeight) {
        return kModeOtherSize;
    }
    return -1;
}

int32_t LinesPerFrameOf(int32_t standardIndex) {
    return StandardLinesPerFrame[StandardColumn(standardIndex)];
}

bool Is625Line(int32_t standardIndex) {
    return LinesPerFrameOf(standardIndex) == 625;
}

}  // namespace tr917
