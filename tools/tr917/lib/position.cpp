// SPDX-License-Identifier: MIT
#include "position.h"

#include <algorithm>

namespace tool {

Pair ProgrammedPosition(const DeviceRecord& r) {
    const EncoderState& s = r.State;
    if (s.LastPositionX < 0 || s.LastPositionY < 0) return {r.PositionX, r.PositionY};
    // std::clamp requires a lower bound no greater than the upper, so a PositionYMax below
    // PositionYMin is raised to it.
    const int32_t yMax = std::max(r.PositionYMin, r.PositionYMax);
    return {s.LastPositionX, std::clamp(s.LastPositionY, r.PositionYMin, yMax)};
}

}  // namespace tool
