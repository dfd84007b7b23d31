// SPDX-License-Identifier: MIT
// Indices into the per-mode and per-standard tables. The programming pass
// hands ModeIndex 0..3 and StandardIndex 0..4; every table is read through
// these so that no other value can ever read outside a table.
#ifndef TR917_SETUP_TABLE_INDEX_H
#define TR917_SETUP_TABLE_INDEX_H

#include "setup/arith.h"
#include "setup/setup.h"

namespace tr917 {

inline constexpr int32_t kLineFamilyCount = 2;  // 525 lines, 625 lines

constexpr int32_t ModeRow(int32_t modeIndex) {
    return Clamp(modeIndex, 0, kModeCount - 1);
}

constexpr int32_t StandardColumn(int32_t standardIndex) {
    return Clamp(standardIndex, 0, kStandardCount - 1);
}

// 0 for the 525-line family, 1 for the 625-line family.
inline int32_t LineFamilyOf(int32_t standardIndex) {
    return Is625Line(standardIndex) ? 1 : 0;
}

}  // namespace tr917

#endif
