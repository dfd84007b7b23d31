// SPDX-License-Identifier: MIT
// The vertical scale table: for each ModeIndex and line family, the Reg38
// value of every VTotal the vertical scaler can run at, and one Reg02.
//
// The tables are written as runs, the way the scaler's characterisation
// lists them, and expanded into rows at compile time; the expansion is
// checked to cover first..last exactly, in the table's step.
#include "setup/arith.h"
#include "setup/setup.h"
#include "setup/table_index.h"

namespace tr917 {
namespace {

constexpr int32_t kMaxRuns = 19;
constexpr int32_t kMaxRows = 45;

// Every VTotal from From to To, in the table's step, has the value Reg38.
struct VScaleRun {
    int32_t From;
    int32_t To;
    uint16_t Reg38;
};

struct VScaleRuns {
    int32_t First;
    int32_t Last;
    int32_t Step;
    int32_t Rows;
    int32_t Reg02;
    VScaleRun Runs[kMaxRuns];  // closed by the first run whose To is 0
};

// clang-format off
constexpr VScaleRuns VScaleTableRuns[kModeCount][kLineFamilyCount] = {
    {   // ModeIndex 0
        /* 525 lines */ {541, 677, 4, 35, 32, {
            {541, 553, 64}, {557, 557, 88}, {561, 569, 64}, {573, 573, 72},
            {577, 589, 64}, {593, 593, 72}, {597, 609, 64}, {613, 613, 91},
            {617, 617, 72}, {621, 621, 96}, {625, 629, 72}, {633, 633, 64},
            {637, 637, 94}, {641, 641, 64}, {645, 645, 80}, {649, 649, 86},
            {653, 653, 88}, {657, 657, 108}, {661, 677, 64}}},
        /* 625 lines */ {625, 801, 4, 45, 40, {
            {625, 637, 96}, {641, 641, 80}, {645, 801, 96}}},
    },
    {   // ModeIndex 1
        /* 525 lines */ {525, 605, 4, 21, 26, {
            {525, 589, 82}, {593, 601, 64}, {605, 605, 88}}},
        /* 625 lines */ {625, 705, 4, 21, 26, {
            {625, 685, 96}, {689, 689, 80}, {693, 705, 96}}},
    },
    {   // ModeIndex 2
        /* 525 lines */ {658, 802, 4, 37, 26, {
            {658, 658, 108}, {662, 794, 64}, {798, 798, 48}, {802, 802, 64}}},
        /* 625 lines */ {625, 717, 4, 24, 26, {
            {625, 705, 96}, {709, 709, 80}, {713, 717, 96}}},
    },
    {   // ModeIndex 3
        /* 525 lines */ {680, 800, 5, 25, 50, {
            {680, 680, 72}, {685, 685, 64}, {690, 690, 49}, {695, 695, 64},
            {700, 700, 33}, {705, 705, 37}, {710, 710, 64}, {715, 715, 72},
            {720, 720, 80}, {725, 725, 48}, {730, 740, 80}, {745, 745, 64},
            {750, 755, 80}, {760, 760, 48}, {765, 765, 64}, {770, 770, 80},
            {775, 785, 64}, {790, 800, 80}}},
        /* 625 lines */ {680, 800, 5, 25, 57, {
            {680, 680, 128}, {685, 685, 88}, {690, 690, 49}, {695, 695, 128},
            {700, 700, 96}, {705, 705, 69}, {710, 710, 74}, {715, 725, 80},
            {730, 730, 69}, {735, 800, 80}}},
    },
};
// clang-format on

// The runs of a table follow each other in its step from First to Last
// without gap or overlap, and the row count matches.
constexpr bool RunsCoverTable(const VScaleRuns& t) {
    if (t.Step <= 0 || t.Rows != (t.Last - t.First) / t.Step + 1 ||
        t.Rows > kMaxRows || (t.Last - t.First) % t.Step != 0) {
        return false;
    }
    int32_t next = t.First;
    int32_t i = 0;
    for (; i < kMaxRuns && t.Runs[i].To != 0; ++i) {
        const VScaleRun& run = t.Runs[i];
        if (run.From != next || run.To < run.From ||
            (run.To - run.From) % t.Step != 0) {
            return false;
        }
        next = run.To + t.Step;
    }
    return i > 0 && next == t.Last + t.Step;
}

constexpr bool AllRunsCoverTheirTables() {
    for (const auto& mode : VScaleTableRuns) {
        for (const VScaleRuns& t : mode) {
            if (!RunsCoverTable(t)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(AllRunsCoverTheirTables(), "a vertical scale table has a gap");

// Row k of a table is the row of VTotal = First + k * Step.
struct VScaleRows {
    int32_t First;
    int32_t Last;
    int32_t Step;
    int32_t Rows;
    int32_t Reg02;
    uint16_t Reg38[kMaxRows];
};

struct VScaleTables {
    VScaleRows Table[kModeCount][kLineFamilyCount];
};

constexpr VScaleRows ExpandRuns(const VScaleRuns& t) {
    VScaleRows rows{t.First, t.Last, t.Step, t.Rows, t.Reg02, {}};
    int32_t k = 0;
    for (int32_t i = 0; i < kMaxRuns && t.Runs[i].To != 0; ++i) {
        for (int32_t v = t.Runs[i].From; v <= t.Runs[i].To; v += t.Step) {
            rows.Reg38[k++] = t.Runs[i].Reg38;
        }
    }
    return rows;
}

constexpr VScaleTables ExpandAll() {
    VScaleTables tables{};
    for (int32_t m = 0; m < kModeCount; ++m) {
        for (int32_t f = 0; f < kLineFamilyCount; ++f) {
            tables.Table[m][f] = ExpandRuns(VScaleTableRuns[m][f]);
        }
    }
    return tables;
}

constexpr VScaleTables VScaleTable = ExpandAll();

const VScaleRows& TableOf(int32_t modeIndex, int32_t standardIndex) {
    return VScaleTable.Table[ModeRow(modeIndex)][LineFamilyOf(standardIndex)];
}

}  // namespace

VScaleRangeResult VScaleRange(int32_t modeIndex, int32_t standardIndex) {
    const VScaleRows& t = TableOf(modeIndex, standardIndex);
    return {t.First, t.Last, t.Step};
}

// Rows outside the table read its nearest row.
VScaleEntryResult VScaleEntry(int32_t modeIndex, int32_t standardIndex,
                              int32_t row) {
    const VScaleRows& t = TableOf(modeIndex, standardIndex);
    return {t.Reg38[Clamp(row, 0, t.Rows - 1)], t.Reg02};
}

}  // namespace tr917
