// SPDX-License-Identifier: MIT
// The kernel's reading of the registry services' arguments (kernel_inputs.h).
#include "platform/kernel_inputs.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

namespace tr917::kernel_inputs {
namespace {

// When the list is full the newest refusals are dropped, so the first cause of a run of failures
// survives.
constexpr size_t kKeptRefusals = 64;

struct Refusals {
    std::mutex mutex;
    std::vector<std::string> kept;
};

// Built on first use, so a check made during static initialization in another source file still
// finds a constructed mutex and list.
Refusals& TheRefusals() {
    static Refusals refusals;
    return refusals;
}

std::string Hex(const void* pointer) {
    char text[24];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// The kernel reads (and for an output, writes) every byte of a buffer up to
// the length it is given: so does this, so that a buffer shorter than its
// length is an overrun that the sanitizer and valgrind builds report where
// it is made.
void ReadEvery(const void* buffer, size_t length) {
    // The bytes read are thrown away; without volatile the compiler could drop the whole loop and
    // no overrun would be seen.
    const volatile unsigned char* bytes = static_cast<const volatile unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i) (void)bytes[i];
}
// Stores each byte back as it was: the memory must be writable, but the caller's contents stay the
// same. A length of 0 touches nothing, so a null buffer is fine then.
void WriteEvery(void* buffer, size_t length) {
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i) bytes[i] = bytes[i];
}

// A counted string: an even Length within MaximumLength, and a buffer of
// MaximumLength bytes when there is one.
NTSTATUS CheckString(const char* service, const char* what, const UNICODE_STRING* s) {
    if (s == nullptr) return Refuse(service, std::string(what) + " is null", STATUS_INVALID_PARAMETER);
    const std::string name = what;
    if (s->Length % 2 != 0) {
        return Refuse(service, name + "->Length " + std::to_string(s->Length) + " is odd",
                      STATUS_INVALID_PARAMETER);
    }
    // Equal lengths pass: Length 8 with MaximumLength 8 is accepted, so no room for a terminating
    // null is required. Length 8 with MaximumLength 6 is refused.
    if (s->Length > s->MaximumLength) {
        return Refuse(service,
                      name + "->Length " + std::to_string(s->Length) + " is above MaximumLength " +
                          std::to_string(s->MaximumLength),
                      STATUS_INVALID_PARAMETER);
    }
    // Length is at most MaximumLength by now, so a MaximumLength of 0 means an empty string, and
    // its Buffer may be null.
    if (s->MaximumLength > 0 && s->Buffer == nullptr) {
        return Refuse(service, name + "->Buffer is null with MaximumLength " +
                                   std::to_string(s->MaximumLength),
                      STATUS_INVALID_PARAMETER);
    }
    // Goes past Length up to MaximumLength, so a MaximumLength that overstates the real buffer is
    // caught even when the text itself fits.
    ReadEvery(s->Buffer, s->MaximumLength);
    return STATUS_SUCCESS;
}

std::string HexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Documented as 0 for drivers; the kernel ignores it, the module's call
// must not depend on that.
NTSTATUS CheckTitleIndex(const char* service, ULONG titleIndex) {
    if (titleIndex == 0) return STATUS_SUCCESS;
    return Refuse(service, "TitleIndex " + std::to_string(titleIndex) + " is not 0",
                  STATUS_INVALID_PARAMETER);
}

// What the kernel writes through: written here too, over its whole size.
NTSTATUS CheckOutput(const char* service, const char* what, void* pointer, size_t size,
                     bool optional) {
    if (pointer == nullptr) {
        return optional ? STATUS_SUCCESS
                        : Refuse(service, std::string(what) + " is null", STATUS_INVALID_PARAMETER);
    }
    WriteEvery(pointer, size);
    return STATUS_SUCCESS;
}

}  // namespace

// Hands status back unchanged, so a check can record and fail in one return statement. The status
// is returned even when the list is full and the text is not kept.
NTSTATUS Refuse(const char* service, const std::string& why, NTSTATUS status) {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (r.kept.size() < kKeptRefusals) r.kept.push_back(std::string(service) + ": " + why);
    return status;
}

NTSTATUS CheckCreateKey(HANDLE* keyHandle, ACCESS_MASK desiredAccess,
                        const OBJECT_ATTRIBUTES* attributes, ULONG titleIndex,
                        const UNICODE_STRING* keyClass, ULONG createOptions, ULONG* disposition) {
    const char* service = "ZwCreateKey";
    NTSTATUS status = CheckOutput(service, "KeyHandle", keyHandle, sizeof *keyHandle, false);
    if (status != STATUS_SUCCESS) return status;
    if (desiredAccess == 0 || (desiredAccess & ~kValidKeyAccess) != 0) {
        return Refuse(service,
                      "DesiredAccess " + HexWord(desiredAccess) +
                          (desiredAccess == 0 ? " asks for no right"
                                              : " has bits outside " + HexWord(kValidKeyAccess)),
                      STATUS_INVALID_PARAMETER);
    }
    if (attributes == nullptr) {
        return Refuse(service, "ObjectAttributes is null", STATUS_INVALID_PARAMETER);
    }
    const OBJECT_ATTRIBUTES& a = *attributes;
    if (a.Length != sizeof(OBJECT_ATTRIBUTES)) {
        return Refuse(service,
                      "ObjectAttributes->Length " + std::to_string(a.Length) + " is not " +
                          std::to_string(sizeof(OBJECT_ATTRIBUTES)),
                      STATUS_INVALID_PARAMETER);
    }
    if (a.RootDirectory != nullptr) {
        return Refuse(service, "ObjectAttributes->RootDirectory " + Hex(a.RootDirectory) +
                                   " is not null (the stand-ins open keys by full path only)",
                      STATUS_INVALID_PARAMETER);
    }
    if ((a.Attributes & ~kValidAttributes) != 0) {
        return Refuse(service,
                      "ObjectAttributes->Attributes " + HexWord(a.Attributes) +
                          " has bits outside " + HexWord(kValidAttributes),
                      STATUS_INVALID_PARAMETER);
    }
    if (a.SecurityDescriptor != nullptr) {
        return Refuse(service, "ObjectAttributes->SecurityDescriptor " + Hex(a.SecurityDescriptor) +
                                   " is not null (a record the kernel would read)",
                      STATUS_INVALID_PARAMETER);
    }
    if (a.SecurityQualityOfService != nullptr) {
        return Refuse(service, "ObjectAttributes->SecurityQualityOfService " +
                                   Hex(a.SecurityQualityOfService) +
                                   " is not null (a record the kernel would read)",
                      STATUS_INVALID_PARAMETER);
    }
    status = CheckString(service, "ObjectAttributes->ObjectName", a.ObjectName);
    if (status != STATUS_SUCCESS) return status;
    status = CheckTitleIndex(service, titleIndex);
    if (status != STATUS_SUCCESS) return status;
    if (keyClass != nullptr) {
        status = CheckString(service, "Class", keyClass);
        if (status != STATUS_SUCCESS) return status;
    }
    if ((createOptions & ~kValidCreateOptions) != 0) {
        return Refuse(service,
                      "CreateOptions " + HexWord(createOptions) + " has bits outside " +
                          HexWord(kValidCreateOptions),
                      STATUS_INVALID_PARAMETER);
    }
    return CheckOutput(service, "Disposition", disposition, sizeof *disposition, true);
}

NTSTATUS CheckQueryValueKey(const UNICODE_STRING* valueName,
                            KEY_VALUE_INFORMATION_CLASS informationClass, void* information,
                            ULONG length, ULONG* resultLength) {
    const char* service = "ZwQueryValueKey";
    NTSTATUS status = CheckString(service, "ValueName", valueName);
    if (status != STATUS_SUCCESS) return status;
    const auto informationClassValue = static_cast<int32_t>(informationClass);
    if (informationClassValue < 0 || informationClassValue >= kKeyValueInformationClasses) {
        return Refuse(service,
                      "KeyValueInformationClass " + std::to_string(informationClassValue) +
                          " is not one of 0 to " + std::to_string(kKeyValueInformationClasses - 1),
                      STATUS_INVALID_PARAMETER);
    }
    status = CheckOutput(service, "ResultLength", resultLength, sizeof *resultLength, false);
    if (status != STATUS_SUCCESS) return status;
    if (length > 0 && information == nullptr) {
        return Refuse(service,
                      "KeyValueInformation is null with Length " + std::to_string(length),
                      STATUS_INVALID_PARAMETER);
    }
    WriteEvery(information, length);
    return STATUS_SUCCESS;
}

NTSTATUS CheckSetValueKey(const UNICODE_STRING* valueName, ULONG titleIndex, ULONG type,
                          const void* data, ULONG dataSize) {
    const char* service = "ZwSetValueKey";
    NTSTATUS status = CheckString(service, "ValueName", valueName);
    if (status != STATUS_SUCCESS) return status;
    status = CheckTitleIndex(service, titleIndex);
    if (status != STATUS_SUCCESS) return status;
    if (type > kLastValueType) {
        return Refuse(service,
                      "Type " + std::to_string(type) + " is not a value type (0 to " +
                          std::to_string(kLastValueType) + ")",
                      STATUS_INVALID_PARAMETER);
    }
    const ULONG numberSize =
        type == REG_DWORD || type == kRegDwordBigEndian ? 4 : type == REG_QWORD ? 8 : 0;
    if (numberSize != 0 && dataSize != numberSize) {
        return Refuse(service,
                      "DataSize " + std::to_string(dataSize) + " of a value of type " +
                          std::to_string(type) + " is not " + std::to_string(numberSize),
                      STATUS_INVALID_PARAMETER);
    }
    if (dataSize > 0 && data == nullptr) {
        return Refuse(service, "Data is null with DataSize " + std::to_string(dataSize),
                      STATUS_INVALID_PARAMETER);
    }
    ReadEvery(data, dataSize);
    return STATUS_SUCCESS;
}

// Swaps in an empty list under the lock, so a refusal made meanwhile on another thread lands in
// this result or waits for the next call. Taking the list also frees its places for new refusals.
std::vector<std::string> TakeRefusals() {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> guard(r.mutex);
    return std::exchange(r.kept, {});
}

}  // namespace tr917::kernel_inputs
