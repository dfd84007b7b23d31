/* SPDX-License-Identifier: MIT */
/* A Windows kernel-mode host (a display miniport): the platform's ntddk.h
 * and tvout.h beside tr917.h, as C. TR917_ORDER picks where tr917.h goes:
 * 1 first, 2 between ntddk.h and tvout.h, 3 last. Compiled only. */
#if TR917_ORDER == 1
#include "tr917.h"
#endif
#include <ntddk.h>
#if TR917_ORDER == 2
#include "tr917.h"
#endif
#include <tvout.h>
#if TR917_ORDER == 3
#include "tr917.h"
#endif

/* The host's own image entry: tr917.h declares none on Windows. */
NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    UNREFERENCED_PARAMETER(driver);
    UNREFERENCED_PARAMETER(registryPath);
    return STATUS_SUCCESS;
}

/* Answers a get the way the module does, on the platform's record. */
BOOLEAN ReportStandard(const DeviceRecord *device, PVIDEOPARAMETERS reply) {
    RtlZeroMemory(reply, VIDEOPARAMETERS_USED_SIZE);
    reply->dwCommand = VP_COMMAND_GET;
    reply->dwFlags = VP_FLAGS_TV_STANDARD;
    reply->dwTVStandard =
        device->TvStandard != 0 ? device->TvStandard : VP_TV_STANDARD_WIN_VGA;
    return TRUE;
}
