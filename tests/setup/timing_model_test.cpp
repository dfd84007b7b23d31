// SPDX-License-Identifier: MIT
// ComputeTiming against the literal model of timing_model.h at every scan
// size: the fixed cases of timing_test.cpp meet most mode and standard pairs
// only at ScanSizeY 0, where the vertical total equals the nominal one and
// neither the nominal totals of a pair nor the rounding of the sync distance
// reach the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "setup/setup.h"
#include "setup_test_support.h"
#include "timing_model.h"

namespace tr917 {
namespace {

using test::ModelInputs;
using test::ModelTiming;
using test::ModelTimingOf;

struct Field {
    const char* Name;
    int32_t SetupParams::*Got;
    int32_t ModelTiming::*Want;
};

const Field kFields[] = {
    {"Width", &SetupParams::Width, &ModelTiming::Width},
    {"Height", &SetupParams::Height, &ModelTiming::Height},
    {"HTotal", &SetupParams::HTotal, &ModelTiming::HTotal},
    {"VTotal", &SetupParams::VTotal, &ModelTiming::VTotal},
    {"Reg06", &SetupParams::Reg06, &ModelTiming::Reg06},
    {"Reg38", &SetupParams::Reg38, &ModelTiming::Reg38},
    {"Reg02", &SetupParams::Reg02, &ModelTiming::Reg02},
    {"VSyncStart", &SetupParams::VSyncStart, &ModelTiming::VSyncStart},
    {"PositionYMax", &SetupParams::PositionYMax, &ModelTiming::PositionYMax},
    {"HSyncStart", &SetupParams::HSyncStart, &ModelTiming::HSyncStart},
    {"Reg08", &SetupParams::Reg08, &ModelTiming::Reg08},
    {"PositionXMax", &SetupParams::PositionXMax, &ModelTiming::PositionXMax},
    {"Reg00", &SetupParams::Reg00, &ModelTiming::Reg00},
    {"Reg04", &SetupParams::Reg04, &ModelTiming::Reg04},
};

// The fields in which the computation and the model differ, "" when none.
std::string Differences(const ModelInputs& in) {
    SetupParams inputs = test::FirstPassInputs(in.Mode, in.Standard);
    inputs.PositionX = in.PositionX;
    inputs.PositionY = in.PositionY;
    inputs.ScanSizeX = in.ScanSizeX;
    inputs.ScanSizeY = in.ScanSizeY;
    const SetupParams got = test::Timed(inputs);
    const ModelTiming want = ModelTimingOf(in);
    std::string out;
    for (const Field& f : kFields) {
        if (got.*f.Got != want.*f.Want) {
            out += std::string(" ") + f.Name + " " + std::to_string(got.*f.Got) + " (model " +
                   std::to_string(want.*f.Want) + ")";
        }
    }
    if (got.FramePixels != want.FramePixels || got.FrameClocks != want.FrameClocks) {
        out += " FramePixels/FrameClocks";
    }
    if (got.VSyncWidth != 2 || got.HSyncWidth != 64 || got.PositionXMin != 0 ||
        got.PositionYMin != 0) {
        out += " a fixed output";
    }
    return out;
}

// A few cases worked by hand from the formulas, which hold the model itself
// to account: both where the nominal total of a pair and where the rounding
// of the sync distance decide the result.
struct HandCase {
    const char* What;
    ModelInputs In;
    int32_t VTotal, Reg06, Reg38, VSyncStart, PositionYMax;
};

// clang-format off
const HandCase kHandCases[] = {
    // t = 722 + (500 - 600 x 80) / 1000 = 675, the row of 674; the sync
    // start 569 lies below lo = 586.
    {"720x576 NTSC-J at the fixed overscan size", {2, 2, 100, 100, 0, 600}, 674, -14487, 64, 586, 78},
    // a = (70 x 657 + 304) / 609 = 76 (75 without the rounding), then
    // 76 - 32 + 29 = 73, + 38 / 2 = 92; 657 - 92 - (100 - 78) = 543.
    {"640x480 NTSC-M, a size where the rounding of the sync distance counts", {0, 0, 100, 100, 0, -727}, 657, -13166, 108, 543, 157},
    // t = 735 + (500 + 500 x 65) / 1000 = 768, the row of 770; a = 106,
    // 103, 116; 770 - 116 - (100 - 75) = 629.
    {"800x600 PAL-N, half the smallest picture", {3, 4, 100, 100, 0, -500}, 770, -12340, 80, 629, 150},
};
// clang-format on

TEST(TimingModel, AgreesWithTheCasesWorkedByHand) {
    for (const HandCase& c : kHandCases) {
        SCOPED_TRACE(c.What);
        const ModelTiming m = ModelTimingOf(c.In);
        EXPECT_EQ(m.VTotal, c.VTotal);
        EXPECT_EQ(m.Reg06, c.Reg06);
        EXPECT_EQ(m.Reg38, c.Reg38);
        EXPECT_EQ(m.VSyncStart, c.VSyncStart);
        EXPECT_EQ(m.PositionYMax, c.PositionYMax);
        EXPECT_EQ(Differences(c.In), "");
    }
}

// The model also gives the first pass after start-up of every pair, as the
// table of timing_test.cpp states it, so it reads the tables as they are.
TEST(TimingModel, AgreesWithTheFirstPassOfEveryPair) {
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            EXPECT_EQ(Differences({m, s, 100, 100, 0, 0}), "") << test::PairName(m, s);
        }
    }
}

// Every scan size of one axis, with the other at its ends, its middle and
// the fixed size, at a spread of positions, for every pair.
TEST(ComputeTiming, MatchesTheModelAtEveryScanSize) {
    const int32_t positions[] = {0, 1, 54, 100, 200, 5000};
    const int32_t others[] = {-1000, 0, 400, 600, 1000};
    int failures = 0;
    auto check = [&](const ModelInputs& in) {
        const std::string d = Differences(in);
        if (!d.empty() && ++failures <= 10) {
            ADD_FAILURE() << test::Describe(in) << ":" << d;
        }
    };
    std::vector<int32_t> sizes;
    for (int32_t v = kScanSizeMin; v <= kScanSizeMax; ++v) {
        sizes.push_back(v);
    }
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            for (int32_t position : positions) {
                for (int32_t other : others) {
                    for (int32_t v : sizes) {
                        check({m, s, position, position, other, v});
                        check({m, s, position, position, v, other});
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tr917
