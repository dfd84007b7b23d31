// SPDX-License-Identifier: MIT
// The picture position as the module holds it, for the tuner's page: what
// the last full pass programmed, in the ranges that the last pass computed.
#ifndef TR917_TOOL_POSITION_H
#define TR917_TOOL_POSITION_H

#include "tr917.h"
#include "values.h"

namespace tool {

// The position the last full pass programmed (the EncoderState's last
// programmed position), Y as the timing computation uses it: clamped to
// 0..PositionYMax. X is read on a scale of 200 and kept as programmed,
// also where it lies beyond PositionXMax. Before any full pass (a start
// that failed early) the record's own position.
Pair ProgrammedPosition(const DeviceRecord& record);

}  // namespace tool

#endif
