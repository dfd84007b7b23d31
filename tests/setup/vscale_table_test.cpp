// SPDX-License-Identifier: MIT
// The vertical scale table, held row by row against the runs of the vertical
// scaler's characterisation (setup_test_support.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "setup/setup.h"
#include "setup_test_support.h"

namespace tr917 {
namespace {

using test::kVScaleReference;
using test::ParseRuns;
using test::ParsedRuns;
using test::ReferenceLines;
using test::VScaleReference;

// Checks the vertical scale table against a reference kept as printed runs. The runs must first
// expand to as many rows as each reference table claims; then VScaleRange must give the same
// first, last and step, and VScaleEntry the same two registers row by row. Row index k stands for
// the total First + k * Step. The row test takes its expected Reg38 values from the same parsed
// runs, so it relies on the first test.
TEST(VScaleTable, PrintedRunsCoverEachTable) {
    for (const VScaleReference& t : kVScaleReference) {
        SCOPED_TRACE("mode " + std::to_string(t.Mode) + ", " +
                     std::to_string(t.Lines) + " lines");
        // Both ends are rows themselves, hence the + 1: totals from 541 to 677 in steps of 4 make
        // 136 / 4 + 1 = 35 rows.
        EXPECT_EQ(t.Rows, (t.Last - t.First) / t.Step + 1);
        EXPECT_EQ((t.Last - t.First) % t.Step, 0);
        const ParsedRuns runs = ParseRuns(t);
        ASSERT_TRUE(runs.Ok) << runs.Error;
        EXPECT_EQ(static_cast<int32_t>(runs.Reg38.size()), t.Rows);
    }
}

// Every standard reads the table of its line family.
TEST(VScaleTable, RangeOfEachModeAndStandard) {
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            const VScaleReference& t = test::ReferenceTable(m, s);
            // Guards the lookup, so that a range is not compared with the reference of another
            // mode or line family.
            ASSERT_EQ(t.Mode, m);
            ASSERT_EQ(t.Lines, ReferenceLines(s));
            const VScaleRangeResult range = VScaleRange(m, s);
            EXPECT_EQ(range.First, t.First) << test::PairName(m, s);
            EXPECT_EQ(range.Last, t.Last) << test::PairName(m, s);
            EXPECT_EQ(range.Step, t.Step) << test::PairName(m, s);
        }
    }
}

TEST(VScaleTable, EveryRowOfEveryTable) {
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            SCOPED_TRACE(test::PairName(m, s));
            const VScaleReference& t = test::ReferenceTable(m, s);
            const ParsedRuns runs = ParseRuns(t);
            ASSERT_TRUE(runs.Ok) << runs.Error;
            for (int32_t k = 0; k < t.Rows; ++k) {
                const VScaleEntryResult entry = VScaleEntry(m, s, k);
                EXPECT_EQ(entry.Reg38, runs.Reg38[static_cast<size_t>(k)])
                    << "VTotal " << t.First + k * t.Step;
                // The reference holds one Reg02 for the whole table, while Reg38 can change from
                // row to row.
                EXPECT_EQ(entry.Reg02, t.Reg02)
                    << "VTotal " << t.First + k * t.Step;
            }
        }
    }
}

// The lowest total of each table is at least the frame's lines, so the
// vertical scale never enlarges.
TEST(VScaleTable, FirstRowIsNeverBelowTheLinesPerFrame) {
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t s = 0; s < kStandardCount; ++s) {
            EXPECT_GE(VScaleRange(m, s).First, LinesPerFrameOf(s))
                << test::PairName(m, s);
        }
    }
}

}  // namespace
}  // namespace tr917
