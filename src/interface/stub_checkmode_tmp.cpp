/*
 * Refuses every desktop size and leaves the caller's two words unwritten.
 */
#include "interface/device.h"
namespace tr917 {
Tr917Bool TR917_CALL CheckMode(DeviceRecord*, uint32_t*) { return 0; }
}
