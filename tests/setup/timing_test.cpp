// SPDX-License-Identifier: MIT
// Scaler and sync timing: the first and second pass after start-up for every
// mode and standard, and the cases around the picture-size and position
// settings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "setup/setup.h"
#include "setup_test_support.h"

namespace tr917 {
namespace {

using test::FirstPassInputs;
using test::PairName;
using test::Timed;

// The expected outputs that depend on the mode alone, so they are stated once here instead of in
// each of the five standards' rows of kFirstPass. Rows are found by mode index, so their order has
// to be that of the Mode column there. The array is sized by kModeCount: a mode added without a
// row would leave zeros here, and its checks would fail against them.
struct ModeTiming {
    int32_t Width;
    int32_t Height;
    int32_t HTotal;
};

// The 720x480 desktop is timed with 487 lines.
const ModeTiming kModeTiming[kModeCount] = {
    {640, 480, 864},
    {720, 487, 928},
    {720, 576, 928},
    {800, 600, 1056},
};

// One pair of mode and standard with the outputs expected at neutral settings. Both scan sizes are
// 0, so the vertical total is the nominal one of the pair and no rounding to another row takes
// part; PositionX and PositionY are 100, which is in general not the middle of the range.
struct FirstPassCase {
    int32_t Mode;
    int32_t Standard;
    int32_t VTotal;
    // Scaled by 65536 and truncated towards zero: for 609 lines against a frame of 525, (-84 x
    // 65536 + 304) / 609 is -9038.9 and gives -9038. It is 0 where the total equals the frame's
    // own lines, as with 625.
    int32_t Reg06;
    int32_t Reg38;
    int32_t Reg02;
    // Counts the shift from the middle of the range, not from PositionY 100 itself. For the first
    // row the unshifted start is 609 - 70 = 539, and 100 lies 46 above the middle 54, which gives
    // 493.
    int32_t VSyncStart;
    // The room between Height + 10 and VTotal - 10: 599 - 490 = 109 for the first row.
    int32_t PositionYMax;
    // Half of HTotal + Width less an advance that depends on the standard in the 800-wide mode
    // only: 928 - 34 = 894 there, or 928 - 30 = 898 for standards 1 and 4.
    int32_t HSyncStart;
    int32_t Reg08;
    // Twice the distance from sync start to line end, less what the scaled input width exceeds the
    // picture by: 2 x 152 - (731 - 640) = 213 for the first row.
    int32_t PositionXMax;
    // The span less the share PositionX takes of it in 200ths, the share being truncated: 213 -
    // 100 x 213 / 200 = 213 - 106 = 107.
    int32_t Reg00;
    // Always even, as the lowest bit is cleared last: 640 + 152 - 107 = 685 becomes 684.
    int32_t Reg04;
    uint32_t FramePixels;
    uint32_t FrameClocks;
};

// PositionX 100, PositionY 100, both sizes 0.
// clang-format off
const FirstPassCase kFirstPass[] = {
    // M  S  VTotal  Reg06  Reg38 Reg02 VSync YMax HSync Reg08 XMax Reg00 Reg04 FramePixels FrameClocks
    {0, 0, 609, -9038, 64, 32, 493, 109, 712, -2, 213, 107, 684, 526176, 1801800},
    {0, 1, 625, 0, 96, 40, 499, 125, 712, -2, 213, 107, 684, 540000, 2160000},
    {0, 2, 609, -9038, 64, 32, 494, 109, 712, -2, 213, 107, 684, 526176, 1801800},
    {0, 3, 609, -9038, 64, 32, 490, 109, 712, -2, 213, 107, 684, 526176, 1801800},
    {0, 4, 625, 0, 96, 40, 499, 125, 712, -2, 213, 107, 684, 540000, 2160000},
    {1, 0, 541, -1937, 82, 26, 501, 34, 784, -16, 185, 93, 770, 502048, 1801800},
    {1, 1, 641, -1635, 96, 26, 497, 134, 784, -16, 185, 93, 770, 594848, 2160000},
    {1, 2, 541, -1937, 82, 26, 501, 34, 784, -16, 185, 93, 770, 502048, 1801800},
    {1, 3, 541, -1937, 82, 26, 497, 34, 784, -16, 185, 93, 770, 502048, 1801800},
    {1, 4, 641, -1635, 96, 26, 497, 134, 784, -16, 185, 93, 770, 594848, 2160000},
    {2, 0, 722, -17881, 64, 26, 586, 126, 784, -16, 185, 93, 770, 670016, 1801800},
    {2, 1, 625, 0, 96, 26, 586, 29, 784, -16, 185, 93, 770, 580000, 2160000},
    {2, 2, 722, -17881, 64, 26, 586, 126, 784, -16, 185, 93, 770, 670016, 1801800},
    {2, 3, 722, -17881, 64, 26, 660, 126, 784, -16, 185, 93, 770, 670016, 1801800},
    {2, 4, 625, 0, 96, 26, 586, 29, 784, -16, 185, 93, 770, 580000, 2160000},
    {3, 0, 760, -20263, 48, 50, 634, 140, 894, -27, 212, 106, 856, 802560, 1801800},
    {3, 1, 735, -9807, 80, 57, 610, 115, 898, -27, 204, 102, 856, 776160, 2160000},
    {3, 2, 760, -20263, 48, 50, 634, 140, 894, -27, 212, 106, 856, 802560, 1801800},
    {3, 3, 760, -20263, 48, 50, 634, 140, 894, -27, 212, 106, 856, 802560, 1801800},
    {3, 4, 735, -9807, 80, 57, 610, 115, 898, -27, 204, 102, 856, 776160, 2160000},
};
// clang-format on

TEST(ComputeTiming, FirstPassAfterStartUp) {
    for (const FirstPassCase& c : kFirstPass) {
        SCOPED_TRACE(PairName(c.Mode, c.Standard));
        const SetupParams p = Timed(FirstPassInputs(c.Mode, c.Standard));
        // Taken by the mode index of the case, so a row of kFirstPass with a mode outside
        // 0..kModeCount - 1 would read past the table.
        const ModeTiming& mode = kModeTiming[c.Mode];
        EXPECT_EQ(p.Width, mode.Width);
        EXPECT_EQ(p.Height, mode.Height);
        EXPECT_EQ(p.HTotal, mode.HTotal);
        EXPECT_EQ(p.VTotal, c.VTotal);
        EXPECT_EQ(p.Reg06, c.Reg06);
        EXPECT_EQ(p.Reg38, c.Reg38);
        EXPECT_EQ(p.Reg02, c.Reg02);
        EXPECT_EQ(p.VSyncStart, c.VSyncStart);
        // The two sync widths and the two lower position limits are the same for every pair, so
        // they stand as literals and have no column in the table.
        EXPECT_EQ(p.VSyncWidth, 2);
        EXPECT_EQ(p.PositionYMin, 0);
        EXPECT_EQ(p.PositionYMax, c.PositionYMax);
        EXPECT_EQ(p.HSyncStart, c.HSyncStart);
        EXPECT_EQ(p.HSyncWidth, 64);
        EXPECT_EQ(p.Reg08, c.Reg08);
        EXPECT_EQ(p.PositionXMin, 0);
        EXPECT_EQ(p.PositionXMax, c.PositionXMax);
        EXPECT_EQ(p.Reg00, c.Reg00);
        EXPECT_EQ(p.Reg04, c.Reg04);
        EXPECT_EQ(p.FramePixels, c.FramePixels);
        EXPECT_EQ(p.FrameClocks, c.FrameClocks);
    }
}

// PositionX and PositionY are not fed to the computation from here: the test derives them from the
// first pass and only compares them with these columns. The last three columns are the outputs
// that may move in the second pass.
struct SecondPassCase {
    int32_t Mode;
    int32_t Standard;
    int32_t PositionX;
    int32_t PositionY;
    int32_t VSyncStart;
    int32_t Reg00;
    int32_t Reg04;
};

// clang-format off
const SecondPassCase kSecondPass[] = {
    // M  S  PosX PosY VSync Reg00 Reg04
    {0, 0, 106, 54, 539, 101, 690},
    {0, 1, 106, 62, 537, 101, 690},
    {0, 2, 106, 54, 540, 101, 690},
    {0, 3, 106, 54, 521, 101, 690},
    {0, 4, 106, 62, 537, 101, 690},
    {1, 0, 92, 17, 518, 100, 764},
    {1, 1, 92, 67, 497, 100, 764},
    {1, 2, 92, 17, 518, 100, 764},
    {1, 3, 92, 17, 497, 100, 764},
    {1, 4, 92, 67, 497, 100, 764},
    {2, 0, 92, 63, 593, 100, 764},
    {2, 1, 92, 14, 600, 100, 764},
    {2, 2, 92, 63, 593, 100, 764},
    {2, 3, 92, 63, 697, 100, 764},
    {2, 4, 92, 14, 600, 100, 764},
    {3, 0, 106, 70, 664, 100, 862},
    {3, 1, 102, 57, 642, 100, 858},
    {3, 2, 106, 70, 664, 100, 862},
    {3, 3, 106, 70, 664, 100, 862},
    {3, 4, 102, 57, 634, 100, 858},
};
// clang-format on

// Start-up sets the positions to the midpoints of the ranges of the first
// pass; the second pass then moves only the vertical sync and the input
// window.
TEST(ComputeTiming, SecondPassAfterStartUp) {
    for (const SecondPassCase& c : kSecondPass) {
        SCOPED_TRACE(PairName(c.Mode, c.Standard));
        const SetupParams first = Timed(FirstPassInputs(c.Mode, c.Standard));
        SetupParams inputs = FirstPassInputs(c.Mode, c.Standard);
        // Integer halves, so an odd range rounds down: 213 gives 106 and 109 gives 54. At that
        // PositionY the vertical shift is zero, and the first pair gets its unshifted sync start
        // 539 instead of 493.
        inputs.PositionX = (first.PositionXMin + first.PositionXMax) / 2;
        inputs.PositionY = (first.PositionYMin + first.PositionYMax) / 2;
        // Fatal on purpose of order: the outputs below are only meaningful at these positions. A
        // mismatch leaves the whole test, so the pairs after it are not run either.
        ASSERT_EQ(inputs.PositionX, c.PositionX);
        ASSERT_EQ(inputs.PositionY, c.PositionY);

        // Not const, since the fields that may differ are overwritten below before the whole
        // record is compared.
        SetupParams second = Timed(inputs);
        EXPECT_EQ(second.VSyncStart, c.VSyncStart);
        EXPECT_EQ(second.Reg00, c.Reg00);
        EXPECT_EQ(second.Reg04, c.Reg04);

        // Every other output is that of the first pass.
        second.PositionX = first.PositionX;
        // The positions are inputs kept in the same record, so they differ between the passes too
        // and have to be levelled along with the three outputs. A field left out of this list is
        // thereby claimed to be unchanged.
        second.PositionY = first.PositionY;
        second.VSyncStart = first.VSyncStart;
        second.Reg00 = first.Reg00;
        second.Reg04 = first.Reg04;
        // Comparing bytes covers fields this test does not name, including ones added to
        // SetupParams later; the price is that a failure does not tell which field differs.
        EXPECT_EQ(std::memcmp(&second, &first, sizeof(first)), 0);
    }
}

// One output of a case, by field.
struct Expect {
    const char* Name;
    // A pointer to a signed 32-bit member, so the unsigned FramePixels and FrameClocks cannot be
    // listed in a case.
    int32_t SetupParams::*Field;
    int32_t Value;
};

// A set of inputs with just the outputs that the case is about; outputs not listed go unchecked.
// Entries left out of Outputs are zero-initialised, and their null Name is what ends the list.
struct TimingCase {
    const char* What;
    int32_t Mode;
    int32_t Standard;
    int32_t PositionX;
    int32_t PositionY;
    int32_t ScanSizeX;
    int32_t ScanSizeY;
    Expect Outputs[9];  // closed by the first entry without a name
};

constexpr int32_t kMaxInt = INT32_MAX;

// The row changes at 51/52 and -22/-23 come from two roundings. With 68 lines between the nominal
// 609 and either end, size 51 gives 609 + (500 - 3468) / 1000 = 607, which rounds to row 609 in
// steps of 4, while 52 gives 606 and row 605. For size 25, G is 25 x 360 / 2000 = 4, then 4 x 315
// / 1280 = 0; without the early truncation it would be 1.
const TimingCase kTimingCases[] = {
    {"tallest picture, 525-line total clamped to the first row", 0, 0, 100, 100, 0, 1000,
     {{"VTotal", &SetupParams::VTotal, 541}, {"Reg06", &SetupParams::Reg06, -1937},
      {"Reg38", &SetupParams::Reg38, 64}, {"PositionYMax", &SetupParams::PositionYMax, 41},
      {"VSyncStart", &SetupParams::VSyncStart, 490}}},
    {"smallest picture, 525-line total at the last row", 0, 0, 100, 100, 0, -1000,
     {{"VTotal", &SetupParams::VTotal, 677}, {"Reg06", &SetupParams::Reg06, -14713},
      {"PositionYMax", &SetupParams::PositionYMax, 177},
      {"VSyncStart", &SetupParams::VSyncStart, 564}}},
    {"ScanSizeY 51 still rounds to the nominal row", 0, 0, 100, 100, 0, 51,
     {{"VTotal", &SetupParams::VTotal, 609}}},
    {"ScanSizeY 52 takes the row below", 0, 0, 100, 100, 0, 52,
     {{"VTotal", &SetupParams::VTotal, 605}}},
    {"ScanSizeY -22 still rounds to the nominal row", 0, 0, 100, 100, 0, -22,
     {{"VTotal", &SetupParams::VTotal, 609}}},
    {"ScanSizeY -23 takes the row above", 0, 0, 100, 100, 0, -23,
     {{"VTotal", &SetupParams::VTotal, 613}}},
    {"625 lines: the nominal total is the first row", 0, 1, 100, 100, 0, 1000,
     {{"VTotal", &SetupParams::VTotal, 625}, {"Reg06", &SetupParams::Reg06, 0}}},
    {"PAL-N: the nominal total is the first row", 0, 4, 100, 100, 0, 1000,
     {{"VTotal", &SetupParams::VTotal, 625}, {"Reg06", &SetupParams::Reg06, 0}}},
    {"625 lines: smallest picture", 0, 1, 100, 100, 0, -1000,
     {{"VTotal", &SetupParams::VTotal, 801}, {"Reg06", &SetupParams::Reg06, -14399},
      {"PositionYMax", &SetupParams::PositionYMax, 301},
      {"VSyncStart", &SetupParams::VSyncStart, 666}}},
    {"PAL-N: smallest picture", 0, 4, 100, 100, 0, -1000,
     {{"VTotal", &SetupParams::VTotal, 801}, {"Reg06", &SetupParams::Reg06, -14399},
      {"PositionYMax", &SetupParams::PositionYMax, 301},
      {"VSyncStart", &SetupParams::VSyncStart, 666}}},
    {"720x480 at the frame's own 525 lines", 1, 0, 100, 100, 0, 1000,
     {{"VTotal", &SetupParams::VTotal, 525}, {"Reg06", &SetupParams::Reg06, 0},
      {"Reg38", &SetupParams::Reg38, 82}, {"PositionYMax", &SetupParams::PositionYMax, 18}}},
    {"720x480 smallest picture", 1, 0, 100, 100, 0, -1000,
     {{"VTotal", &SetupParams::VTotal, 605}, {"Reg06", &SetupParams::Reg06, -8665},
      {"Reg38", &SetupParams::Reg38, 88}}},
    {"widest picture stretches", 0, 0, 100, 100, 1000, 0,
     {{"Reg08", &SetupParams::Reg08, 16}, {"PositionXMax", &SetupParams::PositionXMax, 304},
      {"Reg00", &SetupParams::Reg00, 196}, {"Reg04", &SetupParams::Reg04, 596}}},
    {"narrowest picture shrinks", 0, 0, 100, 100, -1000, 0,
     {{"Reg08", &SetupParams::Reg08, -20}, {"PositionXMax", &SetupParams::PositionXMax, 91},
      {"Reg00", &SetupParams::Reg00, 46}, {"Reg04", &SetupParams::Reg04, 746}}},
    {"ScanSizeX 25: G is truncated by 2000 before it is scaled", 0, 0, 100, 100, 25, 0,
     {{"Reg08", &SetupParams::Reg08, -1}, {"PositionXMax", &SetupParams::PositionXMax, 218},
      {"Reg00", &SetupParams::Reg00, 109}, {"Reg04", &SetupParams::Reg04, 682}}},
    {"800x600 narrowest: input width held by the scale product", 3, 0, 100, 100, -1000, 0,
     {{"Reg08", &SetupParams::Reg08, -42}, {"Reg04", &SetupParams::Reg04, 770}}},
    {"800x600 widest is still shrunk", 3, 0, 100, 100, 1000, 0,
     {{"Reg08", &SetupParams::Reg08, -13}, {"PositionXMax", &SetupParams::PositionXMax, 323},
      {"Reg00", &SetupParams::Reg00, 197}, {"Reg04", &SetupParams::Reg04, 764}}},
    {"PositionX 0: no offset, input width held by the scale", 0, 0, 0, 100, 0, 0,
     {{"Reg00", &SetupParams::Reg00, 0}, {"Reg04", &SetupParams::Reg04, 730}}},
    {"PositionX 200: offset down to 0", 0, 0, 200, 100, 0, 0,
     {{"Reg00", &SetupParams::Reg00, 0}, {"Reg04", &SetupParams::Reg04, 730}}},
    {"PositionX 1: nearly the whole span", 0, 0, 1, 100, 0, 0,
     {{"Reg00", &SetupParams::Reg00, 212}, {"Reg04", &SetupParams::Reg04, 580}}},
    {"PositionX below 1 acts as 0", 0, 0, -1, 100, 0, 0,
     {{"Reg00", &SetupParams::Reg00, 0}, {"Reg04", &SetupParams::Reg04, 730}}},
    {"PositionX 200 on the widest picture keeps G", 0, 0, 200, 100, 1000, 0,
     {{"Reg00", &SetupParams::Reg00, 44}, {"Reg04", &SetupParams::Reg04, 640}}},
    {"PositionY 0 moves the sync to its latest line", 0, 0, 100, 0, 0, 0,
     {{"VSyncStart", &SetupParams::VSyncStart, 593}}},
    {"PositionY at its maximum", 0, 0, 100, 109, 0, 0,
     {{"VSyncStart", &SetupParams::VSyncStart, 490}}},
    {"PositionY above its maximum acts as the maximum", 0, 0, 100, 5000, 0, 0,
     {{"VSyncStart", &SetupParams::VSyncStart, 490}}},
    {"PositionY below 0 acts as 0", 0, 0, 100, -5000, 0, 0,
     {{"VSyncStart", &SetupParams::VSyncStart, 593}}},
    {"both overscans at 1000", 0, 0, 100, 100, 400, 600,
     {{"VTotal", &SetupParams::VTotal, 569}, {"Reg06", &SetupParams::Reg06, -5067},
      {"Reg38", &SetupParams::Reg38, 64}, {"VSyncStart", &SetupParams::VSyncStart, 490},
      {"PositionYMax", &SetupParams::PositionYMax, 69}, {"Reg08", &SetupParams::Reg08, 5},
      {"PositionXMax", &SetupParams::PositionXMax, 251}, {"Reg00", &SetupParams::Reg00, 143},
      {"Reg04", &SetupParams::Reg04, 648}}},
    // PositionX x F is 32-bit arithmetic: 10082217 x 213 wraps to a negative
    // product, which puts the offset above F and so at F; INT32_MAX x 213
    // wraps to 2^31 - 213, which puts it below 0.
    {"PositionX whose product with the span wraps negative", 0, 0, 10082217, 100, 0, 0,
     {{"Reg00", &SetupParams::Reg00, 213}, {"Reg04", &SetupParams::Reg04, 578}}},
    {"largest positions", 0, 0, kMaxInt, kMaxInt, 0, 0,
     {{"Reg00", &SetupParams::Reg00, 0}, {"Reg04", &SetupParams::Reg04, 730},
      {"VSyncStart", &SetupParams::VSyncStart, 490}}},
};

TEST(ComputeTiming, PictureSizeAndPositionCases) {
    for (const TimingCase& c : kTimingCases) {
        SCOPED_TRACE(std::string(c.What) + " (" + PairName(c.Mode, c.Standard) + ")");
        SetupParams inputs = FirstPassInputs(c.Mode, c.Standard);
        inputs.PositionX = c.PositionX;
        inputs.PositionY = c.PositionY;
        inputs.ScanSizeX = c.ScanSizeX;
        inputs.ScanSizeY = c.ScanSizeY;
        const SetupParams p = Timed(inputs);
        // A case may fill all nine entries, as the one with both overscans does; the array bound
        // then ends the loop, not an empty name.
        for (const Expect& e : c.Outputs) {
            if (e.Name == nullptr) {
                break;
            }
            EXPECT_EQ(p.*e.Field, e.Value) << e.Name;
        }
    }
}

// On 720x480 with 625 lines the sync start lies below the lowest line the
// position can reach, so it stays there whatever the position.
TEST(ComputeTiming, VerticalSyncHeldAtItsLowerBound) {
    // The range ends at 134 and its middle is 67. The unshifted start is 641 - 230 = 411, and even
    // position 0 only raises it to 478, still under the bound 487 + 10 = 497.
    const int32_t positions[] = {0, 1, 67, 134, 135, 5000, INT32_MAX};
    for (int32_t s : {1, 4}) {
        for (int32_t y : positions) {
            SetupParams inputs = FirstPassInputs(1, s);
            inputs.PositionY = y;
            EXPECT_EQ(Timed(inputs).VSyncStart, 497)
                << PairName(1, s) << ", PositionY " << y;
        }
    }
}

// Scan sizes beyond -1000..1000 never reach the computation from the pass;
// should one arrive, it reads as the nearest end of the range.
TEST(ComputeTiming, ScanSizesOutsideTheirRangeActAsTheEnds) {
    // Each row is a size outside the range and the end it should act as: one step past, then the
    // extreme of the type, where unclamped products would overflow.
    const int32_t beyond[][2] = {{1001, 1000},       {INT32_MAX, 1000},
                                 {-1001, -1000},     {INT32_MIN, -1000}};
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (const auto& b : beyond) {
            SetupParams out = FirstPassInputs(m, 0);
            out.ScanSizeX = b[0];
            out.ScanSizeY = b[0];
            SetupParams end = FirstPassInputs(m, 0);
            end.ScanSizeX = b[1];
            end.ScanSizeY = b[1];
            SetupParams got = Timed(out);
            const SetupParams want = Timed(end);
            // The record still holds the sizes it was given, so they are made equal first; the
            // comparison then covers everything else.
            got.ScanSizeX = want.ScanSizeX;
            got.ScanSizeY = want.ScanSizeY;
            EXPECT_EQ(std::memcmp(&got, &want, sizeof(got)), 0)
                << "mode " << m << ", scan size " << b[0];
        }
    }
}

// A mode or standard index beyond the tables never reaches the computation
// from the pass; should one arrive, every table is read at the nearest row,
// never outside it.
TEST(ComputeTiming, IndicesOutsideTheirRangeReadTheNearestRow) {
    struct Beyond {
        int32_t Index;
        int32_t End;
    };
    // The first index past the table, the next one, and the extremes of the type, each with the
    // row expected in its place.
    const Beyond modes[] = {{4, 3}, {5, 3}, {INT32_MAX, 3}, {-1, 0}, {INT32_MIN, 0}};
    const Beyond standards[] = {{5, 4}, {6, 4}, {INT32_MAX, 4}, {-1, 0}, {INT32_MIN, 0}};
    // Runs one pair and returns its record without the indices. The check inside is EXPECT_TRUE
    // because the fatal ASSERT form cannot be used in a function that returns a value.
    auto timing = [](int32_t mode, int32_t standard) {
        SetupParams p = FirstPassInputs(mode, standard);
        EXPECT_TRUE(ComputeTiming(&p));
        // The two records were made with different indices on purpose; clearing both leaves only
        // real differences for the byte comparison.
        p.ModeIndex = 0;
        p.StandardIndex = 0;
        return p;
    };
    for (int32_t s = 0; s < kStandardCount; ++s) {
        // One index at a time is out of range: here the standard stays valid, and in the second
        // loop the mode does, so a failure points to one of the two.
        for (const Beyond& m : modes) {
            const SetupParams got = timing(m.Index, s), want = timing(m.End, s);
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "mode " << m.Index;
        }
    }
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (const Beyond& s : standards) {
            const SetupParams got = timing(m, s.Index), want = timing(m, s.End);
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "standard " << s.Index;
        }
    }
}

}  // namespace
}  // namespace tr917
