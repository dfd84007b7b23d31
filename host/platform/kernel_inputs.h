// SPDX-License-Identifier: MIT
// The arguments of the kernel's five registry services as the kernel reads
// them: the access mask, every field of the object attributes, every
// UNICODE_STRING, the title index, the create options, the information
// class, the value type, the buffers and their lengths, and the pointers
// the kernel writes through (key handle, disposition, result length). What
// the kernel would refuse fails the call with STATUS_INVALID_PARAMETER; so
// does what it would follow and no stand-in can (a security descriptor, a
// quality of service, a root directory handle), which the module never
// passes.
//
// Some arguments the kernel takes are held to what the platform documents,
// as the caller's fault when they are not: a TitleIndex that is not 0 (the
// kernel ignores it; drivers "should set this parameter to zero"), an
// access of no right at all (the kernel opens the key, and denies every
// call on it), a value type the platform does not define (above
// REG_QWORD), and a REG_DWORD or REG_QWORD whose size is not 4 or 8 bytes
// (every reader of the value would take it for another number). Every buffer is read
// (an output buffer written) over its whole given length, as the kernel
// may, so that a buffer shorter than its length is an overrun the
// sanitizer and valgrind builds report.
//
// The registry stand-in (registry_services.cpp) and the scripted registry of
// the tests (tests/settings_key) both check through here, so that both hold
// the module to the same reading. Each refusal is also kept, with the
// service and the field it names, until a test takes it: the end-to-end
// test benches fail a test that leaves one.
#ifndef TR917_HOST_PLATFORM_KERNEL_INPUTS_H
#define TR917_HOST_PLATFORM_KERNEL_INPUTS_H

#include <string>
#include <vector>

#include "kernel/registry.h"

namespace tr917::kernel_inputs {

// The attribute bits the kernel takes (OBJ_INHERIT up to
// OBJ_FORCE_ACCESS_CHECK); any other bit is STATUS_INVALID_PARAMETER.
inline constexpr ULONG kValidAttributes = 0x000007F2;

// The access rights a key has (KEY_ALL_ACCESS, SYNCHRONIZE, the two
// KEY_WOW64 view bits, ACCESS_SYSTEM_SECURITY, MAXIMUM_ALLOWED and the four
// generic rights); an access of none of them, or with any other bit, is
// refused.
inline constexpr ACCESS_MASK kValidKeyAccess = 0xF31F033F;

// The create options the kernel takes (REG_OPTION_VOLATILE up to
// REG_OPTION_OPEN_LINK); any other bit is STATUS_INVALID_PARAMETER.
inline constexpr ULONG kValidCreateOptions = 0x0000000F;

// What an open that would wait for a lock its own thread holds fails with.
inline constexpr NTSTATUS kStatusPossibleDeadlock = NtStatus(0xC0000194);

// KEY_VALUE_INFORMATION_CLASS runs from KeyValueBasicInformation (0) to
// KeyValueLayerInformation (5).
inline constexpr int32_t kKeyValueInformationClasses = 6;

// The last value type the platform defines, and the one number type besides
// REG_DWORD and REG_QWORD that has a size of its own.
inline constexpr ULONG kLastValueType = REG_QWORD;
inline constexpr ULONG kRegDwordBigEndian = 5;

NTSTATUS CheckCreateKey(HANDLE* keyHandle, ACCESS_MASK desiredAccess,
                        const OBJECT_ATTRIBUTES* attributes, ULONG titleIndex,
                        const UNICODE_STRING* keyClass, ULONG createOptions, ULONG* disposition);
NTSTATUS CheckQueryValueKey(const UNICODE_STRING* valueName,
                            KEY_VALUE_INFORMATION_CLASS informationClass, void* information,
                            ULONG length, ULONG* resultLength);
NTSTATUS CheckSetValueKey(const UNICODE_STRING* valueName, ULONG titleIndex, ULONG type,
                          const void* data, ULONG dataSize);

// Keeps a refusal that a stand-in makes for a reason of its own (a call it
// cannot serve), in the same list, and returns `status`.
NTSTATUS Refuse(const char* service, const std::string& why, NTSTATUS status);

// The refusals since the last call, oldest first, as
// "ZwCreateKey: ObjectAttributes->SecurityQualityOfService is not null";
// at most the first 64 are kept.
std::vector<std::string> TakeRefusals();

}  // namespace tr917::kernel_inputs

#endif
