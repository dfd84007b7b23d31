// Register programming: the programming pass.
#ifndef TR917_PROGRAM_PROGRAM_H
#define TR917_PROGRAM_PROGRAM_H

#include "tr917.h"

namespace tr917 {

// ChangeFlags: the dwFlags bits of VIDEOPARAMETERS plus CHANGE_OUTPUT_FORMAT.
using ChangeFlags = uint32_t;
inline constexpr ChangeFlags kChangeAll = 0xFFFFFFFFu;

// Recomputes the whole setup and writes the register groups that `flags` and
// the output state select. TRUE when every step and access succeeded.
bool ProgramEncoder(DeviceRecord* device, ChangeFlags flags);

}  // namespace tr917

#endif
