// SPDX-License-Identifier: MIT
// What holds for every picture size and position: a sweep over every scan
// size of each axis, crossed with the ends and middle of the other axis and
// with a spread of positions, for every mode and standard.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "setup/setup.h"
#include "setup_test_support.h"

namespace tr917 {
namespace {

using test::FirstPassInputs;
using test::ParsedRuns;
using test::VScaleReference;

std::string Describe(const SetupParams& p) {
    std::ostringstream s;
    s << test::PairName(p.ModeIndex, p.StandardIndex)
      << ", ScanSizeX " << p.ScanSizeX << ", ScanSizeY " << p.ScanSizeY
      << ", PositionX " << p.PositionX << ", PositionY " << p.PositionY
      << ": VTotal " << p.VTotal << ", VSyncStart " << p.VSyncStart
      << ", Reg00 " << p.Reg00 << ", Reg04 " << p.Reg04 << ", Reg06 "
      << p.Reg06 << ", Reg08 " << p.Reg08 << ", Reg38 " << p.Reg38;
    return s.str();
}

// The invariants of one computed record, against the reference table of its
// mode and line family.
::testing::AssertionResult Holds(const SetupParams& p,
                                 const VScaleReference& table,
                                 const ParsedRuns& rows) {
    auto fail = [&](const char* what) {
        return ::testing::AssertionFailure() << what << " -- " << Describe(p);
    };
    const int32_t offset = p.VTotal - table.First;
    if (p.VTotal < table.First || p.VTotal > table.Last ||
        offset % table.Step != 0) {
        return fail("VTotal is not a row of its table");
    }
    if (p.Reg38 != rows.Reg38[static_cast<size_t>(offset / table.Step)] ||
        p.Reg02 != table.Reg02) {
        return fail("Reg38/Reg02 are not those of the VTotal row");
    }
    if (p.VSyncStart < p.Height + 10 || p.VSyncStart > p.VTotal - 10) {
        return fail("VSyncStart outside Height+10..VTotal-10");
    }
    if (p.PositionYMin != 0 || p.PositionYMax < 0) {
        return fail("vertical position range");
    }
    const int32_t d = 1280 + 10 * p.Reg08;
    if (d <= 0) {
        return fail("horizontal scale not positive");
    }
    if (p.Reg04 % 2 != 0 || p.Reg04 <= 0 || p.Reg04 > 921600 / d) {
        return fail("Reg04 odd, not positive or above 921600 / D");
    }
    if (p.Reg08 < 0 && int64_t{p.Reg04} * -int64_t{p.Reg08} > 32384) {
        return fail("Reg04 * -Reg08 above 32384");
    }
    if (p.PositionXMin != 0 || p.Reg00 < 0 || p.Reg00 > p.PositionXMax) {
        return fail("Reg00 outside 0..PositionXMax");
    }
    if (p.Reg06 > 0) {
        return fail("Reg06 positive");
    }
    return ::testing::AssertionSuccess();
}

// Spread of positions: the ends, the neutral 100 and 200 of PositionX, the
// middle and the end of the range the first pass gives, just past it, and
// the largest a host can set.
std::vector<int32_t> Positions(int32_t max) {
    return {0, 1, 100, 200, max / 2, max, max + 1, 5000, INT32_MAX - 1, INT32_MAX};
}

constexpr int32_t kOtherAxis[] = {-1000, -1, 0, 1, 400, 600, 1000};

class TimingSweep : public ::testing::Test {
protected:
    // Reports the first few records that break an invariant.
    void Check(const SetupParams& p, const VScaleReference& table,
               const ParsedRuns& rows) {
        ++checked_;
        const ::testing::AssertionResult r = Holds(p, table, rows);
        if (!r && ++failures_ <= 10) {
            ADD_FAILURE() << r.message();
        }
    }

    void TearDown() override {
        EXPECT_EQ(failures_, 0) << "of " << checked_ << " records";
    }

    int64_t checked_ = 0;
    int64_t failures_ = 0;
};

// Every ScanSizeY; a taller picture never takes more lines in total.
TEST_F(TimingSweep, EveryVerticalSize) {
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            const VScaleReference& table = test::ReferenceTable(m, s);
            const ParsedRuns rows = test::ParseRuns(table);
            ASSERT_TRUE(rows.Ok) << rows.Error;
            for (int32_t scanX : kOtherAxis) {
                SetupParams inputs = FirstPassInputs(m, s);
                inputs.ScanSizeX = scanX;
                inputs.ScanSizeY = -1000;
                const int32_t maxY = test::Timed(inputs).PositionYMax;
                for (int32_t y : Positions(maxY)) {
                    int32_t previous = INT32_MAX;
                    for (int32_t scanY = kScanSizeMin; scanY <= kScanSizeMax; ++scanY) {
                        inputs.ScanSizeY = scanY;
                        inputs.PositionY = y;
                        inputs.PositionX = y;
                        const SetupParams p = test::Timed(inputs);
                        Check(p, table, rows);
                        if (p.VTotal > previous && ++failures_ <= 10) {
                            ADD_FAILURE() << "VTotal grew with ScanSizeY: " << Describe(p);
                        }
                        previous = p.VTotal;
                    }
                }
            }
        }
    }
}

// Every ScanSizeX; a wider picture never has a smaller horizontal scale.
TEST_F(TimingSweep, EveryHorizontalSize) {
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            const VScaleReference& table = test::ReferenceTable(m, s);
            const ParsedRuns rows = test::ParseRuns(table);
            ASSERT_TRUE(rows.Ok) << rows.Error;
            for (int32_t scanY : kOtherAxis) {
                SetupParams inputs = FirstPassInputs(m, s);
                inputs.ScanSizeY = scanY;
                const int32_t maxX = test::Timed(inputs).PositionXMax;
                for (int32_t x : Positions(maxX)) {
                    int32_t previous = INT32_MIN;
                    for (int32_t scanX = kScanSizeMin; scanX <= kScanSizeMax; ++scanX) {
                        inputs.ScanSizeX = scanX;
                        inputs.PositionX = x;
                        inputs.PositionY = x;
                        const SetupParams p = test::Timed(inputs);
                        Check(p, table, rows);
                        if (p.Reg08 < previous && ++failures_ <= 10) {
                            ADD_FAILURE() << "Reg08 fell with ScanSizeX: " << Describe(p);
                        }
                        previous = p.Reg08;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tr917
