// SPDX-License-Identifier: MIT
// Module interface and device control: the entry points behind the
// interface table, and the encoder facts they share.
#ifndef TR917_INTERFACE_DEVICE_H
#define TR917_INTERFACE_DEVICE_H

#include "tr917.h"

namespace tr917 {

inline constexpr uint32_t kAddressPal = 0x94;   // tried first, PAL-B default
inline constexpr uint32_t kAddressNtsc = 0xD4;  // tried second, NTSC-M default

// The enable sequence: the control word's disable bits cleared, bit 1 first
// (0x0C <- 0x0019, then 0x0C <- 0x0018).
bool EnableEncoder(DeviceRecord* device);

// Entry points (slots 1..9 of the interface table).
uint32_t TR917_CALL GetStateSize(void);
Tr917Bool TR917_CALL Initialize(DeviceRecord* device);
Tr917Bool TR917_CALL Close(DeviceRecord* device);
Tr917Bool TR917_CALL Reapply(DeviceRecord* device);
Tr917Bool TR917_CALL SetOutputState(DeviceRecord* device, uint32_t state);
Tr917Bool TR917_CALL DetectEncoder(DeviceRecord* device);
Tr917Bool TR917_CALL CheckMode(DeviceRecord* device, uint32_t* size);
Tr917Bool TR917_CALL ApplySettings(DeviceRecord* device);
Tr917Bool TR917_CALL ParameterRequest(DeviceRecord* device, void* block);

}  // namespace tr917

#endif
