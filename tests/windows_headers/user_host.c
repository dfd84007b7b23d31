/* SPDX-License-Identifier: MIT */
/* A Windows user-mode host: the platform's windows.h and tr917.h in one
 * translation unit, as C or as C++. TR917_FIRST puts tr917.h before
 * windows.h; without it windows.h comes first. Compiled only: the point is
 * that the two sets of declarations agree and every layout check holds. */
#ifdef TR917_FIRST
#include "tr917.h"
#include <windows.h>
#else
#include <windows.h>
#include "tr917.h"
#endif

/* The host asks for the brightness through the platform's record and the
 * table's entry point, as a host would. */
BOOL SetBrightness(InterfaceTable *table, DeviceRecord *device, DWORD level) {
    VIDEOPARAMETERS request;
    const GUID tag = GUID_VIDEOPARAMETERS_INIT;
    ZeroMemory(&request, sizeof request);
    request.Guid = tag;
    request.dwCommand = VP_COMMAND_SET;
    request.dwFlags = VP_FLAGS_BRIGHTNESS;
    request.dwBrightness = level;
    return table->ParameterRequest(device, &request) == TR917_TRUE;
}

/* The standards the module supports are the platform's bits. */
BOOL SupportsPal(const DeviceRecord *device) {
    return (device->AvailableStandards & TR917_AVAILABLE_STANDARDS &
            (VP_TV_STANDARD_PAL_B | VP_TV_STANDARD_PAL_G)) != 0;
}
