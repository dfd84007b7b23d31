// The kernel's reading of the registry services' arguments (kernel_inputs.h).
#include "platform/kernel_inputs.h"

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

// Hands status back unchanged, so a check can record and fail in one return statement. The status
// is returned even when the list is full and the text is not kept.
NTSTATUS Refuse(const char* service, const std::string& why, NTSTATUS status) {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (r.kept.size() < kKeptRefusals) r.kept.push_back(std::string(service) + ": " + why);
    return status;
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

}  // namespace

// Stops at the first refusal, so a call with several bad arguments leaves one record. Each pointer
// is tested before it is followed.
NTSTATUS CheckCreateKey(HANDLE* keyHandle, const OBJECT_ATTRIBUTES* attributes,
                        const UNICODE_STRING* keyClass) {
    const char* service = "ZwCreateKey";
    if (keyHandle == nullptr) return Refuse(service, "KeyHandle is null", STATUS_INVALID_PARAMETER);
    if (attributes == nullptr) {
        return Refuse(service, "ObjectAttributes is null", STATUS_INVALID_PARAMETER);
    }
    const OBJECT_ATTRIBUTES& a = *attributes;
    // Tested before the other fields, because a wrong size means the rest of the record may not be
    // laid out as expected.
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
    // Masks away the accepted bits: 0x40 leaves 0 and passes, while 0x41 leaves 0x1 and is
    // refused. No bits at all also pass.
    if ((a.Attributes & ~kValidAttributes) != 0) {
        char bits[16];
        std::snprintf(bits, sizeof bits, "0x%08X", static_cast<unsigned>(a.Attributes));
        return Refuse(service, std::string("ObjectAttributes->Attributes ") + bits +
                                   " has bits outside 0x000007F2",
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
    const NTSTATUS status = CheckString(service, "ObjectAttributes->ObjectName", a.ObjectName);
    // The class is optional, so null returns the success just obtained; ObjectName is not, and
    // CheckString refuses a null one.
    if (status != STATUS_SUCCESS || keyClass == nullptr) return status;
    return CheckString(service, "Class", keyClass);
}

// Length 0 with a null buffer passes, which lets a caller ask for the needed size alone.
// ResultLength is required even then.
NTSTATUS CheckQueryValueKey(const UNICODE_STRING* valueName, void* information, ULONG length,
                            ULONG* resultLength) {
    const char* service = "ZwQueryValueKey";
    const NTSTATUS status = CheckString(service, "ValueName", valueName);
    if (status != STATUS_SUCCESS) return status;
    if (resultLength == nullptr) {
        return Refuse(service, "ResultLength is null", STATUS_INVALID_PARAMETER);
    }
    if (length > 0 && information == nullptr) {
        return Refuse(service,
                      "KeyValueInformation is null with Length " + std::to_string(length),
                      STATUS_INVALID_PARAMETER);
    }
    // Comes after the null test, since it writes through the pointer. The caller's bytes are kept,
    // so a query that fails later has not altered them here.
    WriteEvery(information, length);
    return STATUS_SUCCESS;
}

NTSTATUS CheckSetValueKey(const UNICODE_STRING* valueName, const void* data, ULONG dataSize) {
    const char* service = "ZwSetValueKey";
    const NTSTATUS status = CheckString(service, "ValueName", valueName);
    if (status != STATUS_SUCCESS) return status;
    // No data with DataSize 0 is accepted, whether or not the pointer is null; it sets an empty
    // value.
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
