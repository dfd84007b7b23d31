// SPDX-License-Identifier: MIT
// Setup computation: standards and modes, the setup record of a programming
// pass, and the pure integer computations that fill it.
//
// All arithmetic is signed 32-bit with divisions truncating toward zero;
// products and sums that can leave the 32-bit range wrap in two's complement
// (see arith.h). No floating point.
#ifndef TR917_SETUP_SETUP_H
#define TR917_SETUP_SETUP_H

#include "setup/defaults.h"
#include "tr917.h"

namespace tr917 {

inline constexpr int32_t kStandardCount = 5;  // StandardIndex 0..4
inline constexpr int32_t kModeCount = 4;      // ModeIndex 0..3

// StandardIndex values.
enum : int32_t {
    kStdNtscM = 0,
    kStdPal = 1,  // PAL-B/D/G/H/I
    kStdNtscJ = 2,
    kStdPalM = 3,
    kStdPalN = 4,
};

// The record of one programming pass: 63 32-bit fields in this order.
struct SetupParams {
    // Inputs, filled by the pass.
    int32_t StandardIndex;     //  1
    int32_t ModeIndex;         //  2
    int32_t PositionX;         //  3
    int32_t PositionY;         //  4
    int32_t ScanSizeX;         //  5
    int32_t ScanSizeY;         //  6
    int32_t Brightness;        //  7
    int32_t Contrast;          //  8
    int32_t Color;             //  9
    int32_t FlickerFilter;     // 10
    int32_t Sharpness;         // 11
    int32_t ChromaFilter;      // 12
    int32_t LumaFilter;        // 13
    int32_t EncoderOption;     // 14
    // ComputeTiming.
    int32_t Width;             // 15
    int32_t Height;            // 16
    int32_t HTotal;            // 17
    int32_t VTotal;            // 18
    int32_t HSyncStart;        // 19
    int32_t VSyncStart;        // 20
    int32_t HSyncWidth;        // 21
    int32_t VSyncWidth;        // 22
    int32_t PositionXMin;      // 23
    int32_t PositionXMax;      // 24
    int32_t PositionYMin;      // 25
    int32_t PositionYMax;      // 26
    int32_t Reg38;             // 27
    int32_t Reg04;             // 28
    int32_t Reg00;             // 29
    int32_t Reg02;             // 30
    int32_t Reg08;             // 31
    int32_t Reg06;             // 32
    // ComputeClock.
    uint32_t FramePixels;      // 33
    uint32_t FrameClocks;      // 34
    // ComputeFilters.
    int32_t SharpnessCode;     // 35
    int32_t FlickerCode;       // 36
    // ComputeLevels.
    int32_t Lines625;          // 37
    uint32_t SubcarrierIncrement;  // 38
    int32_t Reg44;             // 39
    int32_t Reg45;             // 40
    int32_t Reg46;             // 41
    int32_t Reg47;             // 42
    int32_t Reg48;             // 43
    int32_t Reg49;             // 44
    int32_t Reg4A;             // 45
    int32_t Reg4B;             // 46
    int32_t Reg4C;             // 47
    int32_t Reg4D;             // 48
    int32_t BlackLevel;        // 49
    int32_t BlankLevel;        // 50
    int32_t LinesPerFrame;     // 51
    int32_t WhiteLevel;        // 52
    int32_t SaturationA;       // 53
    int32_t SaturationB;       // 54
    int32_t Reg65;             // 55
    int32_t Reg69;             // 56
    int32_t Reg6C;             // 57
    int32_t Reg71;             // 58
    int32_t Reg73;             // 59
    int32_t Reg74;             // 60
    int32_t Reg75;             // 61
    int32_t Reg7C;             // 62
    int32_t Reg8D;             // 63
};
static_assert(sizeof(SetupParams) == 63 * 4, "SetupParams has 63 words");

// Lookups. Negative results mean "not supported".
int32_t LookupStandard(uint32_t standardBit);
int32_t LookupMode(uint32_t chipRevision, uint32_t width, uint32_t height);

// Lines per frame of a StandardIndex (525 or 625).
int32_t LinesPerFrameOf(int32_t standardIndex);
bool Is625Line(int32_t standardIndex);

// Range and rows of the vertical scale table of mode M and the line family
// of standard S.
struct VScaleRangeResult {
    int32_t First;
    int32_t Last;
    int32_t Step;
};
VScaleRangeResult VScaleRange(int32_t modeIndex, int32_t standardIndex);
struct VScaleEntryResult {
    int32_t Reg38;
    int32_t Reg02;
};
VScaleEntryResult VScaleEntry(int32_t modeIndex, int32_t standardIndex,
                              int32_t row);

// The four computations. Each reads only the inputs of `p` and fills its
// own outputs; all return TRUE.
bool ComputeTiming(SetupParams* p);
bool ComputeClock(SetupParams* p);
bool ComputeLevels(SetupParams* p);
bool ComputeFilters(SetupParams* p);

// The scan sizes the timing computation is defined for, kScanSizeMin to
// kScanSizeMax, are stated with the settings' ranges (setup/defaults.h).

}  // namespace tr917

#endif
