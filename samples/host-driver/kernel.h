/* SPDX-License-Identifier: MIT */
/* The few kernel services and records the sample calls, declared as the
 * kernel's headers declare them, so that the sample builds with no Windows
 * Driver Kit: with mingw-w64 on any machine, and with cl or clang-cl alone.
 * A driver of your own includes <ntddk.h> (or <miniport.h>) instead and drops
 * this file. */
#ifndef SAMPLE_KERNEL_H
#define SAMPLE_KERNEL_H

#include <stddef.h>

#define NTAPI __stdcall

typedef long NTSTATUS;
typedef unsigned long ULONG;
typedef unsigned short USHORT;
typedef unsigned char UCHAR;
typedef wchar_t WCHAR;
typedef const WCHAR *PCWSTR;
typedef void *HANDLE;
typedef unsigned long ACCESS_MASK;

#define NT_SUCCESS(status) ((NTSTATUS)(status) >= 0)
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009AL)
#define STATUS_NO_SUCH_DEVICE ((NTSTATUS)0xC000000EL)
#define STATUS_REVISION_MISMATCH ((NTSTATUS)0xC0000059L)
#define STATUS_IO_DEVICE_ERROR ((NTSTATUS)0xC0000185L)

typedef struct _UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    WCHAR *Buffer;
} UNICODE_STRING, *PUNICODE_STRING;

typedef struct _OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    void *SecurityDescriptor;
    void *SecurityQualityOfService;
} OBJECT_ATTRIBUTES;
#define OBJ_CASE_INSENSITIVE 0x00000040L
#define KEY_SET_VALUE 0x0002
#define REG_DWORD 4
#define REG_BINARY 3

/* The driver object, as far as the sample uses it: DriverUnload. */
struct _DRIVER_OBJECT;
typedef void(NTAPI *PDRIVER_UNLOAD)(struct _DRIVER_OBJECT *driver);
typedef struct _DRIVER_OBJECT {
    short Type;
    short Size;
    void *DeviceObject;
    ULONG Flags;
    void *DriverStart;
    ULONG DriverSize;
    void *DriverSection;
    void *DriverExtension;
    UNICODE_STRING DriverName;
    PUNICODE_STRING HardwareDatabase;
    void *FastIoDispatch;
    void *DriverInit;
    void *DriverStartIo;
    PDRIVER_UNLOAD DriverUnload;
    void *MajorFunction[28];
} DRIVER_OBJECT, *PDRIVER_OBJECT;

typedef enum _POOL_TYPE { NonPagedPool = 0 } POOL_TYPE;

void *NTAPI ExAllocatePoolWithTag(POOL_TYPE type, size_t bytes, ULONG tag);
void NTAPI ExFreePoolWithTag(void *memory, ULONG tag);
void NTAPI RtlInitUnicodeString(PUNICODE_STRING string, PCWSTR text);
size_t NTAPI RtlCompareMemory(const void *a, const void *b, size_t length);
NTSTATUS NTAPI ZwOpenKey(HANDLE *key, ACCESS_MASK access, OBJECT_ATTRIBUTES *attributes);
NTSTATUS NTAPI ZwSetValueKey(HANDLE key, PUNICODE_STRING name, ULONG titleIndex, ULONG type,
                             void *data, ULONG size);
NTSTATUS NTAPI ZwClose(HANDLE key);
void *__cdecl memcpy(void *to, const void *from, size_t size);
void *__cdecl memset(void *to, int byte, size_t size);

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

#endif
