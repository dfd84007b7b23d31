// SPDX-License-Identifier: MIT
// Video levels and filters: the per-standard encoder words, the black and
// white levels, the saturation and the two filter codes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "setup/setup.h"
#include "setup_test_support.h"

namespace tr917 {
namespace {

using test::StandardName;

// Works on a copy, so a caller can reuse one set of inputs for several runs. The check on the
// return value is non-fatal: after a FALSE the record still comes back, and the caller's field
// checks run on whatever it holds.
SetupParams Levels(const SetupParams& inputs) {
    SetupParams p = inputs;
    EXPECT_TRUE(ComputeLevels(&p));
    return p;
}

SetupParams Filters(const SetupParams& inputs) {
    SetupParams p = inputs;
    EXPECT_TRUE(ComputeFilters(&p));
    return p;
}

// Fixes the mode at 0, so the level and filter tests in this file vary the standard and the
// settings but not the desktop mode.
SetupParams Defaults(int32_t standard) { return test::FirstPassInputs(0, standard); }

// What each standard gives with the settings at their defaults.
struct StandardCase {
    int32_t Standard;
    // Compared as a number, not as a truth value: the two 625-line rows expect exactly 256, so a
    // plain 1 would fail.
    int32_t Lines625;
    uint32_t SubcarrierIncrement;
    int32_t Reg49, Reg4A, Reg4B, Reg4C;
    int32_t BlankLevel, LinesPerFrame, Reg69, Reg6C, Reg7C;
    int32_t BlackLevel, WhiteLevel;
    // The second value is the first with bit 5 added, as 132 + 32 = 164 for NTSC-M and 201 + 32 =
    // 233 for PAL.
    int32_t Reg74, Reg74ChromaFilterOff, Reg8D;
};

// clang-format off
const StandardCase kStandards[] = {
    // S  625  Subcarrier   49   4A   4B  4C  Blank Lines 69  6C  7C   Black White 74  74/chroma off 8D
    {0,   0,   0x1F7CF021u, 64,  128, 59, 0,  240,  525,  25, 36, 240, 284,  823,  132, 164, 26},
    {1,   256, 0xCB8A092Au, 60,  154, 44, 31, 251,  625,  26, 30, 251, 252,  821,  201, 233, 29},
    {2,   0,   0x1F7CF021u, 64,  128, 59, 0,  240,  525,  25, 36, 240, 240,  823,  132, 164, 26},
    {3,   0,   0xE3EFE621u, 64,  128, 41, 29, 240,  525,  18, 36, 240, 252,  821,  192, 224, 29},
    {4,   256, 0xCB8A092Au, 60,  154, 41, 29, 240,  625,  26, 30, 240, 252,  821,  200, 232, 29},
};
// clang-format on

TEST(ComputeLevels, StandardWordsAtTheDefaults) {
    for (const StandardCase& c : kStandards) {
        // The checks below carry no message of their own, so this trace is what names the standard
        // in a failure. Literal values are those shared by all five standards; the ones that
        // differ come from the row.
        SCOPED_TRACE(StandardName(c.Standard));
        const SetupParams p = Levels(Defaults(c.Standard));
        EXPECT_EQ(p.Lines625, c.Lines625);
        EXPECT_EQ(p.SubcarrierIncrement, c.SubcarrierIncrement);
        EXPECT_EQ(p.Reg44, 0);
        EXPECT_EQ(p.Reg45, 0);
        EXPECT_EQ(p.Reg46, 137);
        EXPECT_EQ(p.Reg47, 0);
        EXPECT_EQ(p.Reg48, 122);
        EXPECT_EQ(p.Reg49, c.Reg49);
        EXPECT_EQ(p.Reg4A, c.Reg4A);
        EXPECT_EQ(p.Reg4B, c.Reg4B);
        EXPECT_EQ(p.Reg4C, c.Reg4C);
        EXPECT_EQ(p.Reg4D, 1);
        EXPECT_EQ(p.BlackLevel, c.BlackLevel);
        EXPECT_EQ(p.BlankLevel, c.BlankLevel);
        EXPECT_EQ(p.LinesPerFrame, c.LinesPerFrame);
        EXPECT_EQ(p.WhiteLevel, c.WhiteLevel);
        EXPECT_EQ(p.SaturationA, 128);
        EXPECT_EQ(p.SaturationB, 128);
        EXPECT_EQ(p.Reg65, 0);
        EXPECT_EQ(p.Reg69, c.Reg69);
        EXPECT_EQ(p.Reg6C, c.Reg6C);
        EXPECT_EQ(p.Reg71, 180);
        EXPECT_EQ(p.Reg73, 21);
        EXPECT_EQ(p.Reg74, c.Reg74);
        EXPECT_EQ(p.Reg75, 8);
        EXPECT_EQ(p.Reg7C, c.Reg7C);
        EXPECT_EQ(p.Reg8D, c.Reg8D);
    }
}

// The subcarrier word is 2^32 * fsc / 27 MHz rounded, bytes reversed; fsc
// as a fraction of MHz.
TEST(ComputeLevels, SubcarrierWordFollowsTheSubcarrierFrequency) {
    struct Fsc {
        int32_t Standard;
        uint64_t Numerator;
        uint64_t Denominator;
    };
    // The fractions stay in integers so that the expected word is exact. For PAL-M the 4.5 MHz is
    // written as 45/10, which puts the 10 in the denominator: 40905/11440, about 3.5756 MHz.
    const Fsc cases[] = {
        {0, 315, 88},                    // 315/88 MHz
        {2, 315, 88},
        {1, 443361875, 100000000},       // 4.43361875 MHz
        {4, 443361875, 100000000},
        {3, 909 * 45, 4 * 286 * 10},     // 909/4 of 4.5 MHz / 286
    };
    for (const Fsc& c : cases) {
        const uint64_t den = c.Denominator * 27;
        // Adding half the divisor rounds to nearest. For 315/88 the divisor is 88 * 27 = 2376 and
        // the word 569408543, or 0x21F07C1F. The shift needs 64 bits: the largest numerator,
        // 443361875, takes 29 bits and still fits once moved up by 32.
        const uint64_t word = ((c.Numerator << 32) + den / 2) / den;
        const uint32_t stored = Levels(Defaults(c.Standard)).SubcarrierIncrement;
        // Swaps the four bytes back into numeric order, so the stored 0x1F7CF021 becomes
        // 0x21F07C1F and can be compared with the computed word.
        const uint32_t reversed = (stored >> 24) | ((stored >> 8) & 0xFF00u) |
                                  ((stored << 8) & 0xFF0000u) | (stored << 24);
        EXPECT_EQ(reversed, word) << StandardName(c.Standard);
    }
}

TEST(ComputeLevels, ChromaFilterOffSetsReg47AndBit5OfReg74) {
    for (const StandardCase& c : kStandards) {
        SetupParams inputs = Defaults(c.Standard);
        // Zero is the off state. Against the defaults Reg47 goes from 0 to 8, and Reg74 gains 32
        // whatever its other bits are for the standard.
        inputs.ChromaFilter = 0;
        const SetupParams p = Levels(inputs);
        EXPECT_EQ(p.Reg47, 8) << StandardName(c.Standard);
        EXPECT_EQ(p.Reg74, c.Reg74ChromaFilterOff) << StandardName(c.Standard);
    }
}

TEST(ComputeLevels, LumaFilterOffClearsReg8D) {
    for (const StandardCase& c : kStandards) {
        SetupParams inputs = Defaults(c.Standard);
        inputs.LumaFilter = 0;
        EXPECT_EQ(Levels(inputs).Reg8D, 0) << StandardName(c.Standard);
    }
}

TEST(ComputeLevels, EncoderOptionSetsReg45) {
    // A negative and a very large option must give the same 2 as option 1, so neither the sign nor
    // the size of the value may leak into the register. At the defaults Reg45 is 0.
    for (int32_t option : {1, -1, INT32_MAX}) {
        SetupParams inputs = Defaults(0);
        inputs.EncoderOption = option;
        EXPECT_EQ(Levels(inputs).Reg45, 2) << option;
    }
}

// One pair of settings with the levels expected for it. Both arrays are indexed by StandardIndex,
// so their columns must keep the order NTSC-M, PAL, NTSC-J, PAL-M, PAL-N.
struct LevelCase {
    int32_t Brightness;
    int32_t Contrast;
    int32_t Black[kStandardCount];
    int32_t White[kStandardCount];
};

// clang-format off
const LevelCase kLevelCases[] = {
    //  B    C     black: NTSC-M PAL  NTSC-J PAL-M PAL-N   white: NTSC-M PAL   NTSC-J PAL-M PAL-N
    {0,   50,  {240, 251, 240, 240, 240}, {603,  601,  603,  601,  601}},
    {100, 50,  {504, 472, 460, 472, 472}, {1023, 1023, 1023, 1023, 1023}},
    {50,  0,   {240, 251, 240, 240, 240}, {617,  616,  617,  616,  616}},
    {50,  100, {355, 315, 300, 315, 315}, {1023, 1023, 1023, 1023, 1023}},
    {0,   0,   {240, 251, 240, 240, 240}, {452,  451,  452,  451,  451}},
    {100, 100, {630, 590, 575, 590, 590}, {1023, 1023, 1023, 1023, 1023}},
    {100, 0,   {378, 354, 345, 354, 354}, {782,  781,  782,  781,  781}},
    // Below and above their range the settings act as 0 and 100.
    {-1,        50,        {240, 251, 240, 240, 240}, {603,  601,  603,  601,  601}},
    {INT32_MIN, 50,        {240, 251, 240, 240, 240}, {603,  601,  603,  601,  601}},
    {101,       50,        {504, 472, 460, 472, 472}, {1023, 1023, 1023, 1023, 1023}},
    {INT32_MAX, INT32_MIN, {378, 354, 345, 354, 354}, {782,  781,  782,  781,  781}},
    {50,        -50,       {240, 251, 240, 240, 240}, {617,  616,  617,  616,  616}},
    {INT32_MAX, INT32_MAX, {630, 590, 575, 590, 590}, {1023, 1023, 1023, 1023, 1023}},
};
// clang-format on

TEST(ComputeLevels, BlackAndWhiteLevelsFollowBrightnessAndContrast) {
    for (const LevelCase& c : kLevelCases) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            // Both settings are overwritten, so the table does not depend on their defaults.
            // Contrast moves black as well as white: at brightness 100, NTSC-M black is 378, 504
            // and 630 for contrast 0, 50 and 100, or 0.75, 1 and 1.25 times the middle value. At
            // brightness 50 and contrast 0 the same ratio would give about 213, under the blank
            // level, so the table expects 240.
            SetupParams inputs = Defaults(s);
            inputs.Brightness = c.Brightness;
            inputs.Contrast = c.Contrast;
            const SetupParams p = Levels(inputs);
            EXPECT_EQ(p.BlackLevel, c.Black[s]) << StandardName(s) << ", brightness "
                << c.Brightness << ", contrast " << c.Contrast;
            EXPECT_EQ(p.WhiteLevel, c.White[s]) << StandardName(s) << ", brightness "
                << c.Brightness << ", contrast " << c.Contrast;
        }
    }
}

// Black never goes below blank, white never below black nor above 1023.
TEST(ComputeLevels, LevelsStayOrderedForEverySetting) {
    for (int32_t s = 0; s < kStandardCount; ++s) {
        // Runs one step past each end of 0 to 100, so the clamped values are swept together with
        // the whole range.
        for (int32_t b = -1; b <= 101; ++b) {
            for (int32_t c = -1; c <= 101; ++c) {
                SetupParams inputs = Defaults(s);
                inputs.Brightness = b;
                inputs.Contrast = c;
                const SetupParams p = Levels(inputs);
                // Fatal checks stop the sweep at the first bad pair; otherwise one fault could
                // report thousands of the 53045 combinations. The floor is the record's own
                // BlankLevel because it differs by standard: 251 for PAL, 240 for the others.
                ASSERT_GE(p.BlackLevel, p.BlankLevel) << StandardName(s) << " " << b << "," << c;
                ASSERT_GE(p.WhiteLevel, p.BlackLevel) << StandardName(s) << " " << b << "," << c;
                ASSERT_LE(p.WhiteLevel, 1023) << StandardName(s) << " " << b << "," << c;
            }
        }
    }
}

// A raw setting and the code expected for it, shared by the saturation, flicker and sharpness
// tables.
struct CodeCase {
    int32_t Setting;
    int32_t Code;
};

TEST(ComputeLevels, SaturationOfColor) {
    // The codes fit two straight lines that meet at 50: up to 128 over the lower half, then 127
    // more over the upper half, each rounded to nearest. Color 66 tells this from a single line to
    // 255: 128 + 16 * 127 / 50 = 168.64 gives 169, while 66 * 2.55 = 168.3 would give 168.
    const CodeCase cases[] = {
        {0, 0},    {1, 3},    {49, 125},  {50, 128}, {65, 166},      {66, 169},
        {67, 171}, {99, 252}, {100, 255}, {-1, 0},   {INT32_MIN, 0}, {101, 255},
        {INT32_MAX, 255},
    };
    for (const CodeCase& c : cases) {
        SetupParams inputs = Defaults(0);
        inputs.Color = c.Setting;
        const SetupParams p = Levels(inputs);
        EXPECT_EQ(p.SaturationA, c.Code) << "Color " << c.Setting;
        EXPECT_EQ(p.SaturationB, c.Code) << "Color " << c.Setting;
    }
}

TEST(ComputeFilters, FlickerCode) {
    // The codes fit setting * 16 / 1000 rounded to nearest, and the pairs sit on either side of a
    // step: 31 gives 0.496 and code 0, 32 gives 0.512 and code 1. Settings outside 0 to 1000 take
    // the code of the nearer end.
    const CodeCase cases[] = {
        {0, 0},   {31, 0},   {32, 1},    {93, 1},    {94, 2},         {500, 8},
        {968, 15}, {969, 16}, {1000, 16}, {1001, 16}, {INT32_MAX, 16}, {-1, 0},
        {INT32_MIN, 0},
    };
    for (const CodeCase& c : cases) {
        SetupParams inputs = Defaults(0);
        inputs.FlickerFilter = c.Setting;
        EXPECT_EQ(Filters(inputs).FlickerCode, c.Code) << "flicker filter " << c.Setting;
    }
}

TEST(ComputeFilters, SharpnessCode) {
    // One code per 50 units, with halves rounded up: 24 / 50 = 0.48 gives 0, 25 / 50 = 0.5 gives
    // 1, and 75 / 50 = 1.5 gives 2. The ends clamp to 0 and 20.
    const CodeCase cases[] = {
        {0, 0},    {24, 0},   {25, 1},     {74, 1},         {75, 2},  {500, 10},
        {1000, 20}, {1001, 20}, {INT32_MAX, 20}, {-1, 0}, {INT32_MIN, 0},
    };
    for (const CodeCase& c : cases) {
        SetupParams inputs = Defaults(0);
        inputs.Sharpness = c.Setting;
        EXPECT_EQ(Filters(inputs).SharpnessCode, c.Code) << "Sharpness " << c.Setting;
    }
}

}  // namespace
}  // namespace tr917
