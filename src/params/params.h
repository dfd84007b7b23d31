// SPDX-License-Identifier: MIT
// Parameter requests and persistent settings.
#ifndef TR917_PARAMS_PARAMS_H
#define TR917_PARAMS_PARAMS_H

#include "tr917.h"

namespace tr917 {

// What a parameter request came to. A new standard or mode is taken into the
// record but not programmed here: it goes through the output state, which
// the caller switches (Reapply).
enum class RequestResult : uint8_t {
    Failed,
    Done,
    NeedsReapply,
};

// Dispatches a parameter request by the GUID of its block.
RequestResult HandleParameterRequest(DeviceRecord* device, void* block);

bool HandleControlRangeSet(DeviceRecord* device, ControlRangeBlock* block);
bool HandleEncoderSettingSet(DeviceRecord* device, EncoderSettingBlock* block);

// The seven persisted settings in the machine's registry key.
void LoadSettings(EncoderState* state);
void SaveSettings(const EncoderState* state);

}  // namespace tr917

#endif
