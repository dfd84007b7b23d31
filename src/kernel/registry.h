// SPDX-License-Identifier: MIT
// The kernel's registry services as the module calls them: the types, the
// constants and the five calls, declared here by the module itself so that
// no platform header is needed. On Linux the calls are served by the registry
// stand-in in host/platform; on a Windows kernel image by the kernel.
#ifndef TR917_KERNEL_REGISTRY_H
#define TR917_KERNEL_REGISTRY_H

#include <stddef.h>
#include <stdint.h>

#include "tr917.h"

// The kernel's calling convention (NTAPI): stdcall on 32-bit x86 Windows,
// under every compiler (the platform test of tr917.h); on Linux the stand-in
// is ordinary cdecl code.
#if TR917_WIN32_X86
#define TR917_NTAPI __stdcall
#else
#define TR917_NTAPI
#endif

namespace tr917 {

using NTSTATUS = int32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using ACCESS_MASK = uint32_t;
using WCHAR = char16_t;  // one UTF-16 unit (wchar_t is 4 bytes on Linux)
using HANDLE = void*;

// A counted UTF-16 string; Length and MaximumLength are in bytes.
struct UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    WCHAR* Buffer;
};

struct OBJECT_ATTRIBUTES {
    ULONG Length;  // sizeof(OBJECT_ATTRIBUTES)
    HANDLE RootDirectory;
    UNICODE_STRING* ObjectName;
    ULONG Attributes;
    void* SecurityDescriptor;
    void* SecurityQualityOfService;
};

// The record that a KeyValuePartialInformation query fills; Data is the
// first byte of DataLength data bytes.
struct KEY_VALUE_PARTIAL_INFORMATION {
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(OBJECT_ATTRIBUTES) == 24, "OBJECT_ATTRIBUTES on i386");
static_assert(sizeof(UNICODE_STRING) == 8, "UNICODE_STRING on i386");
#endif
static_assert(offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) == 12,
              "KEY_VALUE_PARTIAL_INFORMATION data at byte 12");

enum KEY_VALUE_INFORMATION_CLASS : int32_t {
    KeyValueBasicInformation = 0,
    KeyValueFullInformation = 1,
    KeyValuePartialInformation = 2,
};

// Value types.
constexpr ULONG REG_NONE = 0;
constexpr ULONG REG_SZ = 1;
constexpr ULONG REG_EXPAND_SZ = 2;
constexpr ULONG REG_BINARY = 3;
constexpr ULONG REG_DWORD = 4;
constexpr ULONG REG_MULTI_SZ = 7;
constexpr ULONG REG_QWORD = 11;

// Object attributes.
constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;

// Key access rights.
constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;
constexpr ACCESS_MASK KEY_CREATE_SUB_KEY = 0x0004;
constexpr ACCESS_MASK KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr ACCESS_MASK KEY_NOTIFY = 0x0010;
constexpr ACCESS_MASK READ_CONTROL = 0x00020000;
constexpr ACCESS_MASK KEY_READ =
    READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr ACCESS_MASK KEY_WRITE =
    READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
static_assert((KEY_READ | KEY_WRITE) == 0x2001F, "KEY_READ | KEY_WRITE");

// Create options and dispositions.
constexpr ULONG REG_OPTION_NON_VOLATILE = 0;
constexpr ULONG REG_CREATED_NEW_KEY = 1;
constexpr ULONG REG_OPENED_EXISTING_KEY = 2;

// Status codes, with the kernel's values.
constexpr NTSTATUS NtStatus(uint32_t code) { return static_cast<NTSTATUS>(code); }
constexpr NTSTATUS STATUS_SUCCESS = NtStatus(0x00000000);
constexpr NTSTATUS STATUS_BUFFER_OVERFLOW = NtStatus(0x80000005);
constexpr NTSTATUS STATUS_INVALID_HANDLE = NtStatus(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = NtStatus(0xC000000D);
constexpr NTSTATUS STATUS_ACCESS_DENIED = NtStatus(0xC0000022);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = NtStatus(0xC0000023);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = NtStatus(0xC0000033);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = NtStatus(0xC0000034);
constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = NtStatus(0xC000003A);
constexpr NTSTATUS STATUS_OBJECT_PATH_SYNTAX_BAD = NtStatus(0xC000003B);
constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = NtStatus(0xC000009A);
constexpr NTSTATUS STATUS_REGISTRY_CORRUPT = NtStatus(0xC000014C);
constexpr NTSTATUS STATUS_REGISTRY_IO_FAILED = NtStatus(0xC000014D);

extern "C" {

void TR917_NTAPI RtlInitUnicodeString(UNICODE_STRING* DestinationString,
                                      const WCHAR* SourceString);

NTSTATUS TR917_NTAPI ZwCreateKey(HANDLE* KeyHandle, ACCESS_MASK DesiredAccess,
                                 OBJECT_ATTRIBUTES* ObjectAttributes,
                                 ULONG TitleIndex, UNICODE_STRING* Class,
                                 ULONG CreateOptions, ULONG* Disposition);

NTSTATUS TR917_NTAPI ZwQueryValueKey(
    HANDLE KeyHandle, UNICODE_STRING* ValueName,
    KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
    void* KeyValueInformation, ULONG Length, ULONG* ResultLength);

NTSTATUS TR917_NTAPI ZwSetValueKey(HANDLE KeyHandle, UNICODE_STRING* ValueName,
                                   ULONG TitleIndex, ULONG Type, void* Data,
                                   ULONG DataSize);

NTSTATUS TR917_NTAPI ZwClose(HANDLE Handle);

}  // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
// The kernel of 32-bit Windows exports the five services stdcall: the callee
// removes its arguments (the import names say how many bytes, _ZwClose@4). A
// call made with any other convention leaves the stack unbalanced after it
// returns. The declarations above are checked against the kernel's
// prototypes with the convention written out, on every 32-bit Windows
// compiler, whatever TR917_WIN32_X86 says, so that a platform test that
// misses one compiler fails here.
namespace kernel_convention {
template <typename A, typename B>
struct Same {
    static constexpr bool value = false;
};
template <typename A>
struct Same<A, A> {
    static constexpr bool value = true;
};
static_assert(Same<decltype(&RtlInitUnicodeString),
                   void(__stdcall*)(UNICODE_STRING*, const WCHAR*)>::value,
              "RtlInitUnicodeString must be declared stdcall");
static_assert(Same<decltype(&ZwCreateKey),
                   NTSTATUS(__stdcall*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, ULONG,
                                        UNICODE_STRING*, ULONG, ULONG*)>::value,
              "ZwCreateKey must be declared stdcall");
static_assert(Same<decltype(&ZwQueryValueKey),
                   NTSTATUS(__stdcall*)(HANDLE, UNICODE_STRING*, KEY_VALUE_INFORMATION_CLASS,
                                        void*, ULONG, ULONG*)>::value,
              "ZwQueryValueKey must be declared stdcall");
static_assert(Same<decltype(&ZwSetValueKey),
                   NTSTATUS(__stdcall*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, void*,
                                        ULONG)>::value,
              "ZwSetValueKey must be declared stdcall");
static_assert(Same<decltype(&ZwClose), NTSTATUS(__stdcall*)(HANDLE)>::value,
              "ZwClose must be declared stdcall");
}  // namespace kernel_convention
#endif

}  // namespace tr917

#endif
