// The module's own declarations of the kernel's registry services
// (src/kernel/registry.h) beside the Windows platform's headers (mingw-w64
// i686): every constant the module or the registry stand-in uses has the
// platform's value, and the records the module hands the kernel have the
// platform's layout. Compiled, not linked. The platform defines the
// constants as macros, so their values are taken first and the macros
// removed before the module's header comes in.
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS
#include <ntstatus.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>

namespace platform {
// The k prefix keeps each copy's name clear of its macro: a constant named plain REG_NONE would
// have its own name replaced by the macro's value. It also gives SAME a name to build from the
// platform's. The cast puts every constant in one unsigned 32-bit type, whatever type the macro
// yields.
constexpr uint32_t kREG_NONE = static_cast<uint32_t>(REG_NONE);
constexpr uint32_t kREG_SZ = static_cast<uint32_t>(REG_SZ);
constexpr uint32_t kREG_EXPAND_SZ = static_cast<uint32_t>(REG_EXPAND_SZ);
constexpr uint32_t kREG_BINARY = static_cast<uint32_t>(REG_BINARY);
constexpr uint32_t kREG_DWORD = static_cast<uint32_t>(REG_DWORD);
constexpr uint32_t kREG_MULTI_SZ = static_cast<uint32_t>(REG_MULTI_SZ);
constexpr uint32_t kREG_QWORD = static_cast<uint32_t>(REG_QWORD);
constexpr uint32_t kOBJ_CASE_INSENSITIVE = static_cast<uint32_t>(OBJ_CASE_INSENSITIVE);
constexpr uint32_t kKEY_QUERY_VALUE = static_cast<uint32_t>(KEY_QUERY_VALUE);
constexpr uint32_t kKEY_SET_VALUE = static_cast<uint32_t>(KEY_SET_VALUE);
constexpr uint32_t kKEY_CREATE_SUB_KEY = static_cast<uint32_t>(KEY_CREATE_SUB_KEY);
constexpr uint32_t kKEY_ENUMERATE_SUB_KEYS = static_cast<uint32_t>(KEY_ENUMERATE_SUB_KEYS);
constexpr uint32_t kKEY_NOTIFY = static_cast<uint32_t>(KEY_NOTIFY);
constexpr uint32_t kREAD_CONTROL = static_cast<uint32_t>(READ_CONTROL);
// KEY_READ and KEY_WRITE are built from other access macros, so they must be evaluated while those
// are still defined. KEY_READ is READ_CONTROL 0x20000 with query 0x1, enumerate 0x8 and notify
// 0x10, giving 0x20019.
constexpr uint32_t kKEY_READ = static_cast<uint32_t>(KEY_READ);
constexpr uint32_t kKEY_WRITE = static_cast<uint32_t>(KEY_WRITE);
constexpr uint32_t kREG_OPTION_NON_VOLATILE = static_cast<uint32_t>(REG_OPTION_NON_VOLATILE);
constexpr uint32_t kREG_CREATED_NEW_KEY = static_cast<uint32_t>(REG_CREATED_NEW_KEY);
constexpr uint32_t kREG_OPENED_EXISTING_KEY = static_cast<uint32_t>(REG_OPENED_EXISTING_KEY);
// NTSTATUS is signed, so codes with the top bit set are negative as the platform defines them. The
// cast keeps the bit pattern: STATUS_BUFFER_OVERFLOW becomes 0x80000005 here.
constexpr uint32_t kSTATUS_SUCCESS = static_cast<uint32_t>(STATUS_SUCCESS);
constexpr uint32_t kSTATUS_BUFFER_OVERFLOW = static_cast<uint32_t>(STATUS_BUFFER_OVERFLOW);
constexpr uint32_t kSTATUS_INVALID_HANDLE = static_cast<uint32_t>(STATUS_INVALID_HANDLE);
constexpr uint32_t kSTATUS_INVALID_PARAMETER = static_cast<uint32_t>(STATUS_INVALID_PARAMETER);
constexpr uint32_t kSTATUS_ACCESS_DENIED = static_cast<uint32_t>(STATUS_ACCESS_DENIED);
constexpr uint32_t kSTATUS_BUFFER_TOO_SMALL = static_cast<uint32_t>(STATUS_BUFFER_TOO_SMALL);
constexpr uint32_t kSTATUS_OBJECT_NAME_INVALID = static_cast<uint32_t>(STATUS_OBJECT_NAME_INVALID);
constexpr uint32_t kSTATUS_OBJECT_NAME_NOT_FOUND = static_cast<uint32_t>(STATUS_OBJECT_NAME_NOT_FOUND);
constexpr uint32_t kSTATUS_OBJECT_PATH_NOT_FOUND = static_cast<uint32_t>(STATUS_OBJECT_PATH_NOT_FOUND);
constexpr uint32_t kSTATUS_OBJECT_PATH_SYNTAX_BAD = static_cast<uint32_t>(STATUS_OBJECT_PATH_SYNTAX_BAD);
constexpr uint32_t kSTATUS_INSUFFICIENT_RESOURCES = static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES);
constexpr uint32_t kSTATUS_REGISTRY_CORRUPT = static_cast<uint32_t>(STATUS_REGISTRY_CORRUPT);
constexpr uint32_t kSTATUS_REGISTRY_IO_FAILED = static_cast<uint32_t>(STATUS_REGISTRY_IO_FAILED);
// Sizes and offsets are taken as plain numbers, so the checks below need no platform type. On i686
// the record is six 4-byte fields: offsets 0, 4, 8, 12, 16 and 20, size 24.
constexpr size_t kAttributesSize = sizeof(OBJECT_ATTRIBUTES);
constexpr size_t kAttributes[] = {
    offsetof(OBJECT_ATTRIBUTES, Length),           offsetof(OBJECT_ATTRIBUTES, RootDirectory),
    offsetof(OBJECT_ATTRIBUTES, ObjectName),       offsetof(OBJECT_ATTRIBUTES, Attributes),
    offsetof(OBJECT_ATTRIBUTES, SecurityDescriptor),
    offsetof(OBJECT_ATTRIBUTES, SecurityQualityOfService)};
constexpr size_t kStringSize = sizeof(UNICODE_STRING);
// The order here is the index order the asserts at the end use; a new entry in the middle would
// shift the later ones. On i686 the offsets are 0, 2 and 4.
constexpr size_t kString[] = {offsetof(UNICODE_STRING, Length),
                              offsetof(UNICODE_STRING, MaximumLength),
                              offsetof(UNICODE_STRING, Buffer)};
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

// The name beside ## and # is used as written, but the one after tr917:: is macro-expanded first.
// A platform macro still defined at this point would turn tr917::REG_SZ into tr917:: followed by a
// number, which does not compile. The second # makes the constant's name the message of a failed
// assert.
#define SAME(name) static_assert(static_cast<uint32_t>(tr917::name) == platform::k##name, #name)
// A constant added to the checks needs three entries: its copy in platform, its #undef and its
// SAME line. Leaving out the SAME line gives no error; the value just goes unchecked.
SAME(REG_NONE);
SAME(REG_SZ);
SAME(REG_EXPAND_SZ);
SAME(REG_BINARY);
SAME(REG_DWORD);
SAME(REG_MULTI_SZ);
SAME(REG_QWORD);
SAME(OBJ_CASE_INSENSITIVE);
SAME(KEY_QUERY_VALUE);
SAME(KEY_SET_VALUE);
SAME(KEY_CREATE_SUB_KEY);
SAME(KEY_ENUMERATE_SUB_KEYS);
SAME(KEY_NOTIFY);
SAME(READ_CONTROL);
// The combined masks are checked as well as their parts, since a mask can miss a bit while each
// part is right: KEY_READ without KEY_NOTIFY would be 0x20009 instead of 0x20019.
SAME(KEY_READ);
SAME(KEY_WRITE);
SAME(REG_OPTION_NON_VOLATILE);
SAME(REG_CREATED_NEW_KEY);
SAME(REG_OPENED_EXISTING_KEY);
SAME(STATUS_SUCCESS);
SAME(STATUS_BUFFER_OVERFLOW);
SAME(STATUS_INVALID_HANDLE);
SAME(STATUS_INVALID_PARAMETER);
SAME(STATUS_ACCESS_DENIED);
SAME(STATUS_BUFFER_TOO_SMALL);
SAME(STATUS_OBJECT_NAME_INVALID);
SAME(STATUS_OBJECT_NAME_NOT_FOUND);
SAME(STATUS_OBJECT_PATH_NOT_FOUND);
SAME(STATUS_OBJECT_PATH_SYNTAX_BAD);
SAME(STATUS_INSUFFICIENT_RESOURCES);
SAME(STATUS_REGISTRY_CORRUPT);
SAME(STATUS_REGISTRY_IO_FAILED);

// Size and offsets are both needed. Swapping two 4-byte fields leaves the size at 24 and shows
// only in the offsets, while an extra field at the end shows only in the size. Field types are not
// compared.
static_assert(sizeof(tr917::OBJECT_ATTRIBUTES) == platform::kAttributesSize, "OBJECT_ATTRIBUTES");
static_assert(offsetof(tr917::OBJECT_ATTRIBUTES, Length) == platform::kAttributes[0], "Length");
static_assert(offsetof(tr917::OBJECT_ATTRIBUTES, RootDirectory) == platform::kAttributes[1], "RootDirectory");
static_assert(offsetof(tr917::OBJECT_ATTRIBUTES, ObjectName) == platform::kAttributes[2], "ObjectName");
static_assert(offsetof(tr917::OBJECT_ATTRIBUTES, Attributes) == platform::kAttributes[3], "Attributes");
static_assert(offsetof(tr917::OBJECT_ATTRIBUTES, SecurityDescriptor) == platform::kAttributes[4], "SecurityDescriptor");
static_assert(offsetof(tr917::OBJECT_ATTRIBUTES, SecurityQualityOfService) == platform::kAttributes[5], "SecurityQualityOfService");
static_assert(sizeof(tr917::UNICODE_STRING) == platform::kStringSize, "UNICODE_STRING");
// Length and MaximumLength are both 2 bytes wide, so exchanging them would keep the size at 8;
// these two offsets, 0 and 2, tell them apart.
static_assert(offsetof(tr917::UNICODE_STRING, Length) == platform::kString[0], "Length");
static_assert(offsetof(tr917::UNICODE_STRING, MaximumLength) == platform::kString[1], "MaximumLength");
static_assert(offsetof(tr917::UNICODE_STRING, Buffer) == platform::kString[2], "Buffer");
