/* SPDX-License-Identifier: MIT */
/* A kernel image that imports ZwClose from ntoskrnl.exe by ordinal, not by
   name (ordinal_import.def): tr917.exe must refuse to load it, as it binds
   imports by name only. Never run. */
__declspec(dllimport) long __stdcall ZwClose(void* handle);

long __stdcall OrdinalEntry(void* driverObject, void* registryPath) {
    (void)registryPath;
    return ZwClose(driverObject);
}
