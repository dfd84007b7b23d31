// SPDX-License-Identifier: MIT
// Scaler and sync timing: the graphics timing the controller must generate,
// the encoder's scaler words and the ranges of the two position settings.
#include "setup/arith.h"
#include "setup/setup.h"
#include "setup/table_index.h"

namespace tr917 {
namespace {

struct ModeTiming {
    int32_t Width;
    int32_t Height;
    int32_t HTotal;
};

// The 720x480 desktop is timed with 487 active lines.
constexpr ModeTiming ModeTimingTable[] = {
    //                    Width  Height  HTotal
    /* [0] 640x480 */    {640,   480,    864},
    /* [1] 720x480 */    {720,   487,    928},
    /* [2] 720x576 */    {720,   576,    928},
    /* [3] 800x600 */    {800,   600,    1056},
};
static_assert(sizeof(ModeTimingTable) / sizeof(ModeTimingTable[0]) == kModeCount);

// Per ModeIndex, one column per StandardIndex.
struct ModeStandardRow {
    uint16_t NominalVTotal[kStandardCount];  // VTotal at the middle size
    uint16_t VSyncFromEnd[kStandardCount];   // vertical sync start to frame end
    uint16_t HSyncAdvance[kStandardCount];   // sync start before mid-blanking
};

// clang-format off
constexpr ModeStandardRow ModeStandardTable[] = {
    //                    NTSC-M  PAL-B/D/G/H/I  NTSC-J  PAL-M  PAL-N
    /* [0] */ {/* NominalVTotal */ {609,    625,           609,    609,   625},
               /* VSyncFromEnd  */ {70,     88,            69,     88,    88},
               /* HSyncAdvance  */ {40,     40,            40,     40,    40}},
    /* [1] */ {/* NominalVTotal */ {541,    641,           541,    541,   641},
               /* VSyncFromEnd  */ {23,     230,           23,     230,   230},
               /* HSyncAdvance  */ {40,     40,            40,     40,    40}},
    /* [2] */ {/* NominalVTotal */ {722,    625,           722,    722,   625},
               /* VSyncFromEnd  */ {129,    25,            129,    25,    25},
               /* HSyncAdvance  */ {40,     40,            40,     40,    40}},
    /* [3] */ {/* NominalVTotal */ {760,    735,           760,    760,   735},
               /* VSyncFromEnd  */ {96,     93,            96,     96,    101},
               /* HSyncAdvance  */ {34,     30,            34,     34,    30}},
};
// clang-format on
static_assert(sizeof(ModeStandardTable) / sizeof(ModeStandardTable[0]) ==
              kModeCount);

// Active lines of the TV frame, by StandardIndex.
constexpr int32_t ActiveLines[] = {
    /* [kStdNtscM] */ 487,
    /* [kStdPal]   */ 576,
    /* [kStdNtscJ] */ 487,
    /* [kStdPalM]  */ 487,
    /* [kStdPalN]  */ 576,
};
static_assert(sizeof(ActiveLines) / sizeof(ActiveLines[0]) == kStandardCount);

constexpr int32_t kHSyncWidth = 64;
constexpr int32_t kVSyncWidth = 2;
constexpr int32_t kVSyncMargin = 10;  // lines kept clear at both ends
// 720 encoder pixels span the active width at scale A = 921600 / Width, in
// units of 1/1280; 1843200 is twice that for the rounded pixel count.
constexpr int32_t kScaleBase = 921600;
constexpr int32_t kScaleUnit = 1280;
constexpr int32_t kInputWidthLimit = 32384;  // Reg04 * -Reg08 stays below
constexpr int32_t kPositionXScale = 200;
constexpr uint32_t kFrameClocks525 = 1801800;  // 4 * 858 * 525
constexpr uint32_t kFrameClocks625 = 2160000;  // 4 * 864 * 625

// Vertical total, vertical scale and the vertical table entry of the row.
// A larger ScanSizeY takes fewer lines in total, so a taller picture.
void ComputeVerticalScale(SetupParams* p, int32_t m, int32_t s) {
    const VScaleRangeResult range = VScaleRange(m, s);
    const int32_t n = ModeStandardTable[m].NominalVTotal[s];
    const int32_t r =
        (n - range.First > range.Last - n) ? n - range.First : range.Last - n;
    const int32_t scanY = Clamp(p->ScanSizeY, kScanSizeMin, kScanSizeMax);
    const int32_t t =
        Clamp(n + (500 - scanY * r) / 1000, range.First, range.Last);
    const int32_t k = (t - range.First + range.Step / 2) / range.Step;
    p->VTotal = range.First + k * range.Step;
    p->Reg06 = ((LinesPerFrameOf(s) - p->VTotal) * 65536 + p->VTotal / 2) /
               p->VTotal;
    const VScaleEntryResult entry = VScaleEntry(m, s, k);
    p->Reg38 = entry.Reg38;
    p->Reg02 = entry.Reg02;
}

// Vertical sync start and the range of the vertical position: the sync
// keeps its distance from the frame end in proportion to VTotal, and the
// position moves it line by line within the lines kept clear at both ends.
void ComputeVerticalSync(SetupParams* p, int32_t m, int32_t s) {
    const int32_t n = ModeStandardTable[m].NominalVTotal[s];
    const int32_t vTotal = p->VTotal;
    int32_t a = (ModeStandardTable[m].VSyncFromEnd[s] * vTotal + n / 2) / n;
    a = a - p->Reg02 + (p->Reg02 * n) / vTotal;
    a = a + ((ActiveLines[s] * (vTotal - n)) / n) / 2;
    const int32_t lo = p->Height + kVSyncMargin;
    const int32_t hi = vTotal - kVSyncMargin;
    const int32_t span = hi - lo;
    const int32_t position = Clamp(p->PositionY, 0, span);
    p->VSyncStart = Clamp(vTotal - a - (position - span / 2), lo, hi);
    p->VSyncWidth = kVSyncWidth;
    p->PositionYMin = 0;
    p->PositionYMax = span;
}

// Horizontal offset of the encoder's input window within 0..f. PositionX
// reads on a scale of 200 whatever f is; it can be as large as INT32_MAX,
// so its product with f wraps as 32-bit arithmetic does.
int32_t HorizontalOffset(int32_t positionX, int32_t f, int32_t scanX,
                         int32_t a, int32_t b) {
    if (positionX < 1) {
        return 0;
    }
    int32_t offset =
        Clamp(f - WrapMul(positionX, f) / kPositionXScale, 0, f);
    if (scanX > 0) {
        const int32_t g = ((scanX * (a - b)) / 2000 * 315) / kScaleUnit;
        offset = offset + g > f ? f : offset + g;
    }
    return offset;
}

// Graphics pixels per line the encoder takes in: what lies right of the
// offset, held to what the scaler can take at scale d, and made even.
int32_t InputWidth(int32_t available, int32_t reg08, int32_t d) {
    int32_t width = available;
    if (width > kScaleBase / d) {
        width = kScaleBase / d;
    }
    if (reg08 < 0 && width > kInputWidthLimit / -reg08) {
        width = kInputWidthLimit / -reg08;
    }
    return width & ~int32_t{1};
}

// Horizontal scale, horizontal sync, input window and the range of the
// horizontal position.
void ComputeHorizontal(SetupParams* p, int32_t m, int32_t s) {
    const int32_t width = p->Width;
    const int32_t a = kScaleBase / width;
    const int32_t b = (a * 3) / 4;
    const int32_t scanX = Clamp(p->ScanSizeX, kScanSizeMin, kScanSizeMax);
    const int32_t scale = b + ((scanX + 1000) * (a - b) + 1000) / 2000;
    p->Reg08 = (scale + 5) / 10 - 128;
    const int32_t d = kScaleUnit + 10 * p->Reg08;  // at least 860

    p->HSyncStart =
        (p->HTotal + width) / 2 - ModeStandardTable[m].HSyncAdvance[s];
    p->HSyncWidth = kHSyncWidth;
    const int32_t e = p->HTotal - p->HSyncStart;
    const int32_t w = (2 * kScaleBase / d + 1) / 2;
    const int32_t f = 2 * e - (w - width);

    p->Reg00 = HorizontalOffset(p->PositionX, f, scanX, a, b);
    p->PositionXMin = 0;
    p->PositionXMax = f;
    p->Reg04 = InputWidth(width + e - p->Reg00, p->Reg08, d);
}

}  // namespace

// The scan sizes are read within -1000..1000 (the pass already keeps them
// there): beyond that range the horizontal scale need not stay positive.
bool ComputeTiming(SetupParams* p) {
    const int32_t m = ModeRow(p->ModeIndex);
    const int32_t s = StandardColumn(p->StandardIndex);
    p->Width = ModeTimingTable[m].Width;
    p->Height = ModeTimingTable[m].Height;
    p->HTotal = ModeTimingTable[m].HTotal;
    ComputeVerticalScale(p, m, s);
    ComputeVerticalSync(p, m, s);
    ComputeHorizontal(p, m, s);
    return true;
}

bool ComputeClock(SetupParams* p) {
    p->FramePixels = static_cast<uint32_t>(p->HTotal) *
                     static_cast<uint32_t>(p->VTotal);
    p->FrameClocks =
        Is625Line(p->StandardIndex) ? kFrameClocks625 : kFrameClocks525;
    return true;
}

}  // namespace tr917
