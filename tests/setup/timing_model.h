// SPDX-License-Identifier: MIT
// A second, deliberately literal writing of the scaler and sync timing, kept
// in the tests: the formulas as the timing computation is documented, one
// line each in their order, with the tables typed in again from the same
// documentation rather than taken from the module. Slow and plain on
// purpose; the tests hold ComputeTiming and the programming pass against it
// at every scan size, where the fixed cases of timing_test.cpp see only a
// few.
//
// It covers the scan sizes -1000..1000 and the fixed 400 and 600 only, and
// positions small enough that no product leaves 32 bits (the wrapping cases
// are fixed cases of timing_test.cpp).
#ifndef TR917_TESTS_SETUP_TIMING_MODEL_H
#define TR917_TESTS_SETUP_TIMING_MODEL_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "setup_test_support.h"

namespace tr917::test {

struct ModelInputs {
    int32_t Mode;
    int32_t Standard;
    int32_t PositionX;
    int32_t PositionY;
    int32_t ScanSizeX;
    int32_t ScanSizeY;
};

struct ModelTiming {
    int32_t Width, Height, HTotal, VTotal;
    int32_t Reg06, Reg38, Reg02;
    int32_t VSyncStart, PositionYMax;
    int32_t HSyncStart, Reg08, PositionXMax, Reg00, Reg04;
    uint32_t FramePixels, FrameClocks;
};

inline std::string Describe(const ModelInputs& in) {
    std::ostringstream s;
    s << PairName(in.Mode, in.Standard) << ", PositionX " << in.PositionX << ", PositionY "
      << in.PositionY << ", ScanSizeX " << in.ScanSizeX << ", ScanSizeY " << in.ScanSizeY;
    return s.str();
}

inline ModelTiming ModelTimingOf(const ModelInputs& in) {
    // Width, Height, HTotal by mode.
    static const int32_t kModeTable[4][3] = {
        {640, 480, 864}, {720, 487, 928}, {720, 576, 928}, {800, 600, 1056}};
    // By mode, then by standard NTSC-M, PAL-B/D/G/H/I, NTSC-J, PAL-M, PAL-N.
    static const int32_t kNominalVTotal[4][5] = {
        {609, 625, 609, 609, 625}, {541, 641, 541, 541, 641},
        {722, 625, 722, 722, 625}, {760, 735, 760, 760, 735}};
    static const int32_t kVSyncFromEnd[4][5] = {
        {70, 88, 69, 88, 88}, {23, 230, 23, 230, 230},
        {129, 25, 129, 25, 25}, {96, 93, 96, 96, 101}};
    static const int32_t kHSyncAdvance[4][5] = {
        {40, 40, 40, 40, 40}, {40, 40, 40, 40, 40},
        {40, 40, 40, 40, 40}, {34, 30, 34, 34, 30}};
    static const int32_t kActiveLines[5] = {487, 576, 487, 487, 576};
    static const int32_t kLinesPerFrame[5] = {525, 625, 525, 525, 625};

    const int32_t M = in.Mode;
    const int32_t S = in.Standard;
    const int32_t L = kLinesPerFrame[S];
    const VScaleReference& table = ReferenceTable(M, S);
    static const std::vector<ParsedRuns> kRows = [] {
        std::vector<ParsedRuns> all;
        for (const VScaleReference& t : kVScaleReference) {
            all.push_back(ParseRuns(t));
        }
        return all;
    }();
    const ParsedRuns& rows = kRows[static_cast<size_t>(&table - kVScaleReference)];
    auto clamp = [](int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : (x > hi ? hi : x); };
    ModelTiming o{};

    // Vertical total and vertical scale.
    o.Height = kModeTable[M][1];
    const int32_t first = table.First, last = table.Last, step = table.Step;
    const int32_t N = kNominalVTotal[M][S];
    const int32_t R = (N - first > last - N) ? N - first : last - N;
    const int32_t t = clamp(N + (500 - in.ScanSizeY * R) / 1000, first, last);
    const int32_t k = (t - first + step / 2) / step;
    o.VTotal = first + k * step;
    o.Reg06 = ((L - o.VTotal) * 65536 + o.VTotal / 2) / o.VTotal;
    o.Reg38 = rows.Ok ? rows.Reg38[static_cast<size_t>(k)] : -1;
    o.Reg02 = table.Reg02;

    // Vertical sync and vertical position.
    int32_t a = (kVSyncFromEnd[M][S] * o.VTotal + N / 2) / N;
    a = a - o.Reg02 + (o.Reg02 * N) / o.VTotal;
    a = a + ((kActiveLines[S] * (o.VTotal - N)) / N) / 2;
    int32_t v = o.VTotal - a;
    const int32_t lo = o.Height + 10, hi = o.VTotal - 10, span = hi - lo;
    const int32_t p = clamp(in.PositionY, 0, span);
    v = clamp(v - (p - span / 2), lo, hi);
    o.VSyncStart = v;
    o.PositionYMax = span;

    // Horizontal scale.
    o.Width = kModeTable[M][0];
    o.HTotal = kModeTable[M][2];
    const int32_t A = 921600 / o.Width;
    const int32_t B = (A * 3) / 4;
    const int32_t K = B + ((in.ScanSizeX + 1000) * (A - B) + 1000) / 2000;
    o.Reg08 = (K + 5) / 10 - 128;
    const int32_t D = 1280 + 10 * o.Reg08;

    // Horizontal sync, horizontal position and input width.
    o.HSyncStart = (o.HTotal + o.Width) / 2 - kHSyncAdvance[M][S];
    const int32_t E = o.HTotal - o.HSyncStart;
    const int32_t W = (1843200 / D + 1) / 2;
    const int32_t F = 2 * E - (W - o.Width);
    if (in.PositionX < 1) {
        o.Reg00 = 0;
    } else {
        o.Reg00 = clamp(F - (in.PositionX * F) / 200, 0, F);
        if (in.ScanSizeX > 0) {
            const int32_t G = ((in.ScanSizeX * (A - B)) / 2000 * 315) / 1280;
            o.Reg00 = o.Reg00 + G > F ? F : o.Reg00 + G;
        }
    }
    o.PositionXMax = F;
    o.Reg04 = o.Width + E - o.Reg00;
    if (o.Reg04 > 921600 / D) {
        o.Reg04 = 921600 / D;
    }
    if (o.Reg08 < 0 && o.Reg04 > 32384 / -o.Reg08) {
        o.Reg04 = 32384 / -o.Reg08;
    }
    o.Reg04 &= ~1;

    // Clock.
    o.FramePixels = static_cast<uint32_t>(o.HTotal) * static_cast<uint32_t>(o.VTotal);
    o.FrameClocks = L == 525 ? 1801800u : 2160000u;
    return o;
}

// The scan sizes at which the tests compare with the model: both ends, the
// fixed overscan sizes 400 and 600, the middle and its neighbours, and a
// spread between: every pair of mode and standard reaches its first and its
// last vertical total among them and totals on both sides of the nominal
// one, where the rounding of the sync distance matters. Read the other way
// round as horizontal sizes (as the pass test does), 101 and 137 give the
// 640-wide mode the horizontal scales 0 and 1, where the encoding of
// register 0x08 changes.
inline constexpr int32_t kScanSizeSpread[] = {-1000, -999, -900, -727, -600, -500, -333, -250,
                                              -137,  -101, -37,  -23,  -1,   0,    1,    22,
                                              52,    99,   250,  333,  400,  512,  600,  777,
                                              999,   1000};

}  // namespace tr917::test

#endif
