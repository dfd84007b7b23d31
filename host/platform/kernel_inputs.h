// The arguments of the kernel's five registry services as the kernel reads
// them: every field of the object attributes, every UNICODE_STRING, the
// value buffers and their lengths. What the kernel would refuse fails the
// call with STATUS_INVALID_PARAMETER; so does what it would follow and no
// stand-in can (a security descriptor, a quality of service, a root
// directory handle), which the module never passes. Every buffer is read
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

NTSTATUS CheckCreateKey(HANDLE* keyHandle, const OBJECT_ATTRIBUTES* attributes,
                        const UNICODE_STRING* keyClass);
NTSTATUS CheckQueryValueKey(const UNICODE_STRING* valueName, void* information, ULONG length,
                            ULONG* resultLength);
NTSTATUS CheckSetValueKey(const UNICODE_STRING* valueName, const void* data, ULONG dataSize);

// The refusals since the last call, oldest first, as
// "ZwCreateKey: ObjectAttributes->SecurityQualityOfService is not null";
// at most the first 64 are kept.
std::vector<std::string> TakeRefusals();

}  // namespace tr917::kernel_inputs

#endif
