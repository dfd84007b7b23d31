// SPDX-License-Identifier: MIT
// The module's own declarations of the kernel's registry services
// (src/kernel/registry.h), and the registry stand-in's reading of their
// arguments (host/platform/kernel_inputs.h), beside the Windows kernel's
// headers (mingw-w64's ddk, i686): every constant has the kernel's value and
// every record the module hands the kernel, or reads back from it, has the
// kernel's layout. Compiled, not linked.
//
// The kernel headers define the constants as macros: their values are taken
// first and the macros removed before the module's header comes in. The
// enumerations and records are real declarations at global scope, beside the
// module's in namespace tr917.
#include <intrin.h>
// wdm.h defines two interlocked helpers that intrin.h has defined already
// (mingw-w64's kernel headers are written for C, where that passes): its
// copies get other names. So do the five services, which the module
// declares itself with its own types.
#define InterlockedBitTestAndSet platform_InterlockedBitTestAndSet
#define InterlockedBitTestAndReset platform_InterlockedBitTestAndReset
#define RtlInitUnicodeString platform_RtlInitUnicodeString
#define ZwCreateKey platform_ZwCreateKey
#define ZwQueryValueKey platform_ZwQueryValueKey
#define ZwSetValueKey platform_ZwSetValueKey
#define ZwClose platform_ZwClose
#include <wdm.h>
#undef InterlockedBitTestAndSet
#undef InterlockedBitTestAndReset
#undef RtlInitUnicodeString
#undef ZwCreateKey
#undef ZwQueryValueKey
#undef ZwSetValueKey
#undef ZwClose

#include <cstddef>
#include <cstdint>

// Every constant the module or the stand-in uses, as the kernel defines it.
#define TR917_KERNEL_CONSTANTS(X)                                                            \
    X(REG_NONE) X(REG_SZ) X(REG_EXPAND_SZ) X(REG_BINARY) X(REG_DWORD) X(REG_MULTI_SZ)        \
    X(REG_QWORD) X(OBJ_CASE_INSENSITIVE) X(KEY_QUERY_VALUE) X(KEY_SET_VALUE)                 \
    X(KEY_CREATE_SUB_KEY) X(KEY_ENUMERATE_SUB_KEYS) X(KEY_NOTIFY) X(READ_CONTROL) X(KEY_READ) \
    X(KEY_WRITE) X(REG_OPTION_NON_VOLATILE) X(REG_CREATED_NEW_KEY) X(REG_OPENED_EXISTING_KEY) \
    X(STATUS_SUCCESS) X(STATUS_BUFFER_OVERFLOW) X(STATUS_INVALID_HANDLE)                     \
    X(STATUS_INVALID_PARAMETER) X(STATUS_ACCESS_DENIED) X(STATUS_BUFFER_TOO_SMALL)           \
    X(STATUS_OBJECT_NAME_INVALID) X(STATUS_OBJECT_NAME_NOT_FOUND)                            \
    X(STATUS_OBJECT_PATH_NOT_FOUND) X(STATUS_OBJECT_PATH_SYNTAX_BAD)                         \
    X(STATUS_INSUFFICIENT_RESOURCES) X(STATUS_REGISTRY_CORRUPT) X(STATUS_REGISTRY_IO_FAILED)

namespace platform {
#define TAKE(name) constexpr uint32_t k##name = static_cast<uint32_t>(name);
TR917_KERNEL_CONSTANTS(TAKE)
#undef TAKE
// What the stand-in's reading of the arguments is built from.
constexpr uint32_t kValidAttributes = OBJ_VALID_ATTRIBUTES;
constexpr uint32_t kKeyAccess = KEY_ALL_ACCESS | SYNCHRONIZE | KEY_WOW64_RES |
                                ACCESS_SYSTEM_SECURITY | MAXIMUM_ALLOWED | GENERIC_READ |
                                GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;
constexpr uint32_t kCreateOptions = REG_LEGAL_OPTION;
constexpr uint32_t kDwordBigEndian = REG_DWORD_BIG_ENDIAN;
constexpr uint32_t kPossibleDeadlock = static_cast<uint32_t>(STATUS_POSSIBLE_DEADLOCK);
}  // namespace platform

#undef REG_NONE
#undef REG_SZ
#undef REG_EXPAND_SZ
#undef REG_BINARY
#undef REG_DWORD
#undef REG_MULTI_SZ
#undef REG_QWORD
#undef OBJ_CASE_INSENSITIVE
#undef KEY_QUERY_VALUE
#undef KEY_SET_VALUE
#undef KEY_CREATE_SUB_KEY
#undef KEY_ENUMERATE_SUB_KEYS
#undef KEY_NOTIFY
#undef READ_CONTROL
#undef KEY_READ
#undef KEY_WRITE
#undef REG_OPTION_NON_VOLATILE
#undef REG_CREATED_NEW_KEY
#undef REG_OPENED_EXISTING_KEY
#undef STATUS_SUCCESS
#undef STATUS_BUFFER_OVERFLOW
#undef STATUS_INVALID_HANDLE
#undef STATUS_INVALID_PARAMETER
#undef STATUS_ACCESS_DENIED
#undef STATUS_BUFFER_TOO_SMALL
#undef STATUS_OBJECT_NAME_INVALID
#undef STATUS_OBJECT_NAME_NOT_FOUND
#undef STATUS_OBJECT_PATH_NOT_FOUND
#undef STATUS_OBJECT_PATH_SYNTAX_BAD
#undef STATUS_INSUFFICIENT_RESOURCES
#undef STATUS_REGISTRY_CORRUPT
#undef STATUS_REGISTRY_IO_FAILED

#include "kernel/registry.h"
#include "platform/kernel_inputs.h"

#define SAME(name) \
    static_assert(static_cast<uint32_t>(tr917::name) == platform::k##name, #name);
TR917_KERNEL_CONSTANTS(SAME)
#undef SAME

// The information classes: the module asks for the partial record, and
// reads the answer in that record's layout.
#define SAME_CLASS(name) static_assert(tr917::name == static_cast<int32_t>(::name), #name);
SAME_CLASS(KeyValueBasicInformation)
SAME_CLASS(KeyValueFullInformation)
SAME_CLASS(KeyValuePartialInformation)
#undef SAME_CLASS
static_assert(sizeof(tr917::KEY_VALUE_INFORMATION_CLASS) == sizeof(::KEY_VALUE_INFORMATION_CLASS),
              "KEY_VALUE_INFORMATION_CLASS");

// The records, field by field.
#define SAME_SIZE(record) static_assert(sizeof(tr917::record) == sizeof(::record), #record);
#define SAME_FIELD(record, field)                                                   \
    static_assert(offsetof(tr917::record, field) == offsetof(::record, field) &&    \
                      sizeof(tr917::record::field) == sizeof(::record::field),      \
                  #record "." #field);
SAME_SIZE(UNICODE_STRING)
SAME_FIELD(UNICODE_STRING, Length)
SAME_FIELD(UNICODE_STRING, MaximumLength)
SAME_FIELD(UNICODE_STRING, Buffer)
SAME_SIZE(OBJECT_ATTRIBUTES)
SAME_FIELD(OBJECT_ATTRIBUTES, Length)
SAME_FIELD(OBJECT_ATTRIBUTES, RootDirectory)
SAME_FIELD(OBJECT_ATTRIBUTES, ObjectName)
SAME_FIELD(OBJECT_ATTRIBUTES, Attributes)
SAME_FIELD(OBJECT_ATTRIBUTES, SecurityDescriptor)
SAME_FIELD(OBJECT_ATTRIBUTES, SecurityQualityOfService)
SAME_SIZE(KEY_VALUE_PARTIAL_INFORMATION)
SAME_FIELD(KEY_VALUE_PARTIAL_INFORMATION, TitleIndex)
SAME_FIELD(KEY_VALUE_PARTIAL_INFORMATION, Type)
SAME_FIELD(KEY_VALUE_PARTIAL_INFORMATION, DataLength)
SAME_FIELD(KEY_VALUE_PARTIAL_INFORMATION, Data)
#undef SAME_FIELD
#undef SAME_SIZE
static_assert(sizeof(tr917::WCHAR) == sizeof(::WCHAR) && sizeof(tr917::HANDLE) == sizeof(::HANDLE) &&
                  sizeof(tr917::NTSTATUS) == sizeof(::NTSTATUS) &&
                  sizeof(tr917::ACCESS_MASK) == sizeof(::ACCESS_MASK),
              "the scalar types");

// The stand-in's reading: the attribute bits it takes are ones the kernel
// takes, the access rights and create options are the kernel's, the
// information classes end where the kernel's do, and the last value type is
// the kernel's last.
namespace inputs = tr917::kernel_inputs;
static_assert((inputs::kValidAttributes & ~platform::kValidAttributes) == 0 &&
                  (inputs::kValidAttributes & platform::kOBJ_CASE_INSENSITIVE) != 0,
              "kValidAttributes");
static_assert(inputs::kValidKeyAccess == platform::kKeyAccess, "kValidKeyAccess");
static_assert(inputs::kValidCreateOptions == platform::kCreateOptions, "kValidCreateOptions");
static_assert(inputs::kKeyValueInformationClasses == static_cast<int32_t>(::MaxKeyValueInfoClass),
              "kKeyValueInformationClasses");
static_assert(inputs::kLastValueType == platform::kREG_QWORD, "kLastValueType");
static_assert(inputs::kRegDwordBigEndian == platform::kDwordBigEndian, "kRegDwordBigEndian");
static_assert(static_cast<uint32_t>(inputs::kStatusPossibleDeadlock) == platform::kPossibleDeadlock,
              "kStatusPossibleDeadlock");
