/*
 * Five entry points that touch neither the record nor the encoder and return 0, the value for
 * failure.
 */
#include "interface/device.h"
namespace tr917 {
Tr917Bool TR917_CALL Initialize(DeviceRecord*) { return 0; }
Tr917Bool TR917_CALL Reapply(DeviceRecord*) { return 0; }
Tr917Bool TR917_CALL SetOutputState(DeviceRecord*, uint32_t) { return 0; }
Tr917Bool TR917_CALL ApplySettings(DeviceRecord*) { return 0; }
Tr917Bool TR917_CALL ParameterRequest(DeviceRecord*, void*) { return 0; }
}
