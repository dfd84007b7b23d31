// SPDX-License-Identifier: MIT
// Video levels and filters: the subcarrier word, the blank, black and white
// levels, the colour saturation, the per-standard encoder bytes and the two
// filter codes.
#include "setup/arith.h"
#include "setup/setup.h"
#include "setup/table_index.h"

namespace tr917 {
namespace {

// Per-standard tables, one line each, one column per StandardIndex.
// clang-format off
//                                         NTSC-M      PAL-B/D/G/H/I  NTSC-J      PAL-M       PAL-N
constexpr uint16_t Lines625[]            = {0,          256,           0,          0,          256};
constexpr uint32_t SubcarrierIncrement[] = {0x1F7CF021, 0xCB8A092A,    0x1F7CF021, 0xE3EFE621, 0xCB8A092A};
constexpr uint16_t Reg44[]               = {0,          0,             0,          0,          0};
constexpr uint16_t Reg48[]               = {122,        122,           122,        122,        122};
constexpr uint16_t Reg49[]               = {64,         60,            64,         64,         60};
constexpr uint16_t Reg4A[]               = {128,        154,           128,        128,        154};
constexpr uint16_t Reg4B[]               = {59,         44,            59,         41,         41};
constexpr uint16_t Reg4C[]               = {0,          31,            0,          29,         29};
// Lower bound for BlackLevel, so CopyStandardEntries has to store it before ComputeVideoLevels
// runs.
constexpr uint16_t BlankLevel[]          = {240,        251,           240,        240,        240};
constexpr uint16_t LinesPerFrame[]       = {525,        625,           525,        525,        625};
constexpr uint16_t Reg69[]               = {25,         26,            25,         18,         26};
constexpr uint16_t Reg6C[]               = {36,         30,            36,         36,         30};
constexpr uint16_t Reg71[]               = {180,        180,           180,        180,        180};
constexpr uint16_t Reg74TermA[]          = {0,          1,             0,          1,          1};  // weight 64
constexpr uint16_t Reg74TermB[]          = {0,          1,             0,          0,          1};  // weight 8
// The entries are 0 or 2, so with weight 2 this term adds 0 or 4 to Reg74 and stays clear of the
// bits of the other terms.
constexpr uint16_t Reg74TermC[]          = {2,          0,             2,          0,          0};  // weight 2
constexpr uint16_t Reg74TermD[]          = {0,          1,             0,          0,          0};  // weight 1
constexpr uint16_t Reg75[]               = {8,          8,             8,          8,          8};
constexpr uint16_t Reg7C[]               = {240,        251,           240,        240,        240};
constexpr uint8_t  Reg8D[]               = {26,         29,            26,         29,         29};  // LumaFilter on
// Black and white levels as they come out at Brightness 50 and Contrast 50. For NTSC-J the black
// reference equals the blank level, so lowering either setting from there leaves black at 240.
constexpr uint16_t BlackReference[]      = {284,        252,           240,        252,        252};
constexpr uint16_t WhiteReference[]      = {823,        821,           823,        821,        821};
// clang-format on

template <typename T, size_t N>
constexpr bool OnePerStandard(const T (&)[N]) {
    // N is deduced from the initialiser, so a row with a column too few or too many is caught at
    // compile time instead of being read out of bounds. A new table has to be added to the
    // assertion below to get this check.
    return N == kStandardCount;
}
static_assert(OnePerStandard(Lines625) && OnePerStandard(SubcarrierIncrement) &&
              OnePerStandard(Reg44) && OnePerStandard(Reg48) &&
              OnePerStandard(Reg49) && OnePerStandard(Reg4A) &&
              OnePerStandard(Reg4B) && OnePerStandard(Reg4C) &&
              OnePerStandard(BlankLevel) && OnePerStandard(LinesPerFrame) &&
              OnePerStandard(Reg69) && OnePerStandard(Reg6C) &&
              OnePerStandard(Reg71) && OnePerStandard(Reg74TermA) &&
              OnePerStandard(Reg74TermB) && OnePerStandard(Reg74TermC) &&
              OnePerStandard(Reg74TermD) && OnePerStandard(Reg75) &&
              OnePerStandard(Reg7C) && OnePerStandard(Reg8D) &&
              OnePerStandard(BlackReference) && OnePerStandard(WhiteReference));

constexpr int32_t kReg45EncoderOption = 2;
constexpr int32_t kReg46 = 137;
constexpr int32_t kReg4D = 1;
constexpr int32_t kReg65 = 0;
constexpr int32_t kReg73 = 21;
constexpr int32_t kReg74Base = 128;
constexpr int32_t kReg47ChromaFilterOff = 8;
constexpr int32_t kReg74ChromaFilterOff = 0x20;
constexpr int32_t kMaxLevel = 1023;  // 10-bit levels
// Colour 66 is set to 169 where the rounding would give 168.
constexpr int32_t kColorSpecial = 66;
constexpr int32_t kSaturationSpecial = 169;

// A reference level moved by the brightness term and scaled by the contrast
// factor k/200, rounded.
int32_t ScaledLevel(int32_t reference, int32_t brightnessTerm, int32_t k) {
    // The reference is scaled by 5 and k by 200, hence the division by 1000; adding 500 first
    // rounds to nearest. With reference 284, term 0 and k 200 this is 284500 / 1000 = 284. The
    // tables and clamped settings keep the numerator positive, which this rounding relies on.
    return ((reference * 5 + brightnessTerm) * k + 500) / 1000;
}

// Copies the entries that depend on the standard alone. Reg74 and Reg8D also depend on the filter
// switches and are left to ComputeEncoderBytes.
void CopyStandardEntries(SetupParams* p, int32_t s) {
    p->Lines625 = Lines625[s];
    p->SubcarrierIncrement = SubcarrierIncrement[s];
    p->Reg44 = Reg44[s];
    p->Reg48 = Reg48[s];
    p->Reg49 = Reg49[s];
    p->Reg4A = Reg4A[s];
    p->Reg4B = Reg4B[s];
    p->Reg4C = Reg4C[s];
    p->BlankLevel = BlankLevel[s];
    p->LinesPerFrame = LinesPerFrame[s];
    p->Reg69 = Reg69[s];
    p->Reg6C = Reg6C[s];
    p->Reg71 = Reg71[s];
    p->Reg75 = Reg75[s];
    p->Reg7C = Reg7C[s];
}

void ComputeEncoderBytes(SetupParams* p, int32_t s) {
    p->Reg46 = kReg46;
    p->Reg4D = kReg4D;
    p->Reg65 = kReg65;
    p->Reg73 = kReg73;
    p->Reg45 = p->EncoderOption != 0 ? kReg45EncoderOption : 0;
    // The terms occupy separate bits, so the sum acts as an OR: NTSC-M gives 128 + 4 = 132,
    // PAL-B/D/G/H/I gives 128 + 64 + 8 + 1 = 201.
    p->Reg74 = kReg74Base + 64 * Reg74TermA[s] + 8 * Reg74TermB[s] +
               2 * Reg74TermC[s] + Reg74TermD[s];
    p->Reg47 = 0;
    // Switching the chroma filter off changes two registers together. Bit 0x20 is clear in every
    // per-standard sum, so NTSC-M goes from 132 to 164.
    if (p->ChromaFilter == 0) {
        p->Reg47 = kReg47ChromaFilterOff;
        p->Reg74 |= kReg74ChromaFilterOff;
    }
    p->Reg8D = p->LumaFilter != 0 ? Reg8D[s] : 0;
}

void ComputeVideoLevels(SetupParams* p, int32_t s) {
    // Runs from -1100 to 1100 in fifths of a level, so one brightness step moves a level by 4.4 at
    // Contrast 50.
    const int32_t brightnessTerm =
        (Clamp(p->Brightness, kBrightnessMin, kBrightnessMax) - 50) * 22;
    // 150 to 250, a gain of 0.75 to 1.25 with 200 as unity.
    const int32_t k = Clamp(p->Contrast, kContrastMin, kContrastMax) + 150;
    // Black is settled first because it is the floor for white, which keeps blank <= black <=
    // white <= 1023. For NTSC-M at Brightness 0 and Contrast 50, black computes to 64 and is
    // raised to 240.
    p->BlackLevel = Clamp(ScaledLevel(BlackReference[s], brightnessTerm, k),
                          p->BlankLevel, kMaxLevel);
    p->WhiteLevel = Clamp(ScaledLevel(WhiteReference[s], brightnessTerm, k),
                          p->BlackLevel, kMaxLevel);
}

void ComputeSaturation(SetupParams* p) {
    const int32_t n = Clamp(p->Color, kColorMin, kColorMax);
    // Maps 0..100 to 0..255, rounded: 50 gives 12800 / 100 = 128.
    const int32_t saturation =
        n == kColorSpecial ? kSaturationSpecial : (n * 255 + 50) / 100;
    p->SaturationA = saturation;
    p->SaturationB = saturation;
}

// A setting on 0..1000 rounded to a code on 0..top.
int32_t FilterCode(int32_t setting, int32_t top) {
    // With top 16, a setting of 31 still gives 0, 32 gives 1 and 1000 gives 16.
    return (Clamp(setting, 0, 1000) * top + 500) / 1000;
}

}  // namespace

bool ComputeLevels(SetupParams* p) {
    // The one column index shared by all the per-standard lookups below; the helpers use it
    // without checking it again.
    const int32_t s = StandardColumn(p->StandardIndex);
    CopyStandardEntries(p, s);
    ComputeEncoderBytes(p, s);
    ComputeVideoLevels(p, s);
    ComputeSaturation(p);
    return true;
}

bool ComputeFilters(SetupParams* p) {
    p->FlickerCode = FilterCode(p->FlickerFilter, 16);
    p->SharpnessCode = FilterCode(p->Sharpness, 20);
    return true;
}

}  // namespace tr917
