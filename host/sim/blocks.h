// SPDX-License-Identifier: MIT
// The three parameter blocks a host hands to ParameterRequest, built as a
// host builds them: the block's GUID, its command or operation and its flags
// or mask; every other byte 0, padding included. The tests, fuzzers,
// benchmarks and the tool take their blocks from here and then set the
// fields a request carries.
#ifndef TR917_HOST_SIM_BLOCKS_H
#define TR917_HOST_SIM_BLOCKS_H

#include <cstdint>
#include <cstring>

#include "tr917.h"

namespace sim {

namespace detail {
template <typename Block>
Block Zeroed() {
    Block block;
    std::memset(&block, 0, sizeof block);
    return block;
}
}  // namespace detail

// VIDEOPARAMETERS with dwCommand VP_COMMAND_GET or VP_COMMAND_SET.
inline VIDEOPARAMETERS VideoParameters(uint32_t command, uint32_t flags = 0) {
    VIDEOPARAMETERS block = detail::Zeroed<VIDEOPARAMETERS>();
    block.Guid = GUID_VIDEOPARAMETERS_INIT;
    block.dwCommand = command;
    block.dwFlags = flags;
    return block;
}

// ControlRangeSet with Operation CONTROL_RANGE_GET or CONTROL_RANGE_SET.
inline ControlRangeBlock ControlRanges(uint32_t operation, uint32_t mask = 0) {
    ControlRangeBlock block = detail::Zeroed<ControlRangeBlock>();
    block.Guid = GUID_CONTROL_RANGE_SET_INIT;
    block.Operation = operation;
    block.ControlMask = mask;
    return block;
}

// EncoderSettingSet with Operation ENCODER_SETTING_GET or ENCODER_SETTING_SET.
inline EncoderSettingBlock EncoderSettings(uint32_t operation, uint32_t mask = 0) {
    EncoderSettingBlock block = detail::Zeroed<EncoderSettingBlock>();
    block.Guid = GUID_ENCODER_SETTING_SET_INIT;
    block.Operation = operation;
    block.SettingMask = mask;
    return block;
}

}  // namespace sim

#endif
