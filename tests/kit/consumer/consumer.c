/* SPDX-License-Identifier: MIT */
/* The least a host driver does with the module: bind DeviceGetInterface
 * through the import library and ask for the state size. */
#include "tr917.h"

long __stdcall DriverEntry(void *driver, void *registryPath) {
    (void)driver;
    (void)registryPath;
    return DeviceGetInterface()->GetStateSize() == 68 ? 0 : (long)0xC0000059L;
}
