// Module interface and device control: the entry points behind the
// interface table, and the encoder facts they share.
#ifndef TR917_INTERFACE_DEVICE_H
#define TR917_INTERFACE_DEVICE_H

#include "tr917.h"

namespace tr917 {

// Encoder registers touched by device control.
inline constexpr uint8_t kRegProbe = 0x00;
inline constexpr uint8_t kRegControl = 0x0C;
inline constexpr uint8_t kRegRevision = 0x32;
inline constexpr uint8_t kRegStrobe = 0x34;

// Control word (registers 0x0C/0x0D).
inline constexpr uint32_t kControlDisableBits = 0x0003;
inline constexpr uint32_t kControlDisabled = 0x001B;
inline constexpr uint32_t kControlEnableStep1 = 0x0019;
inline constexpr uint32_t kControlEnableStep2 = 0x0018;
inline constexpr uint32_t kControlClockPulse = 0x0004;
inline constexpr uint32_t kControlOutputBits = 0x0418;
inline constexpr uint32_t kControlOutputBit3 = 0x0008;
inline constexpr uint32_t kControlOutputBit4 = 0x0010;
inline constexpr uint32_t kControlOutputBit10 = 0x0400;
inline constexpr uint32_t kControlActive = 0x0020;
inline constexpr uint32_t kControlLines625 = 0x0100;
inline constexpr uint32_t kControlOffBits = 0x0018;

inline constexpr uint32_t kProbeValue = 0x05A5;
inline constexpr uint32_t kAddressPal = 0x94;   // tried first, PAL-B default
inline constexpr uint32_t kAddressNtsc = 0xD4;  // tried second, NTSC-M default

// Sets the output bits of `control` for `outputFormat` (1..4) after clearing
// 0x0418; false for any other format (control is then left unchanged).
bool ApplyOutputFormat(uint32_t outputFormat, uint32_t* control);

// The enable sequence: 0x0C <- 0x0019, then 0x0C <- 0x0018.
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
