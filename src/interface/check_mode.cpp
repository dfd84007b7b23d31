// SPDX-License-Identifier: MIT
// CheckMode, slot 7 of the interface table, in a file of its own: a caller
// of the mode lookup alone links nothing else of the module.
#include "interface/device.h"
#include "setup/setup.h"

namespace tr917 {

// Can a desktop size be shown on the TV? The host's two words always come
// back as the largest size, 800x600.
Tr917Bool TR917_CALL CheckMode(DeviceRecord* device, uint32_t* size) {
    const int32_t mode = LookupMode(device->State.ChipRevision, size[0], size[1]);
    size[0] = 800;
    size[1] = 600;
    return mode >= 0 ? TR917_TRUE : TR917_FALSE;
}

}  // namespace tr917
