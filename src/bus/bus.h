// SPDX-License-Identifier: MIT
// Encoder register access: the only way to the TR917's registers.
//
// Each call is one complete exchange on the host's bus: take, the byte steps,
// release. Nothing is cached.
#ifndef TR917_BUS_BUS_H
#define TR917_BUS_BUS_H

#include "tr917.h"

namespace tr917 {

// Writes `width` bytes (1, 2 or 4) of `value` to consecutive registers from
// `reg`, lowest byte first. TRUE when every byte went through.
bool WriteRegister(DeviceRecord* device, uint8_t reg, uint32_t value,
                   uint32_t width);

// Reads `width` bytes (2 or 4) from consecutive registers from `reg`. On
// success stores the value in *result; on failure leaves *result unchanged.
bool ReadRegister(DeviceRecord* device, uint8_t reg, uint32_t* result,
                  uint32_t width);

}  // namespace tr917

#endif
