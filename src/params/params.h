// Parameter requests and persistent settings.
#ifndef TR917_PARAMS_PARAMS_H
#define TR917_PARAMS_PARAMS_H

#include "tr917.h"

namespace tr917 {

bool HandleControlRangeSet(DeviceRecord* device, ControlRangeBlock* block);
bool HandleEncoderSettingSet(DeviceRecord* device, EncoderSettingBlock* block);

// The seven persisted settings in the machine's registry key.
void LoadSettings(EncoderState* state);
void SaveSettings(const EncoderState* state);

}  // namespace tr917

#endif
