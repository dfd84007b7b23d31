// SPDX-License-Identifier: MIT
#include "scripted_registry.h"

#include <cstring>
#include <utility>

#include "platform/kernel_inputs.h"

namespace scripted {
namespace {

using tr917::NTSTATUS;

// Everything the fake calls remember between one another: the test fills createStatus and values
// beforehand, the Zw functions below add to calls and open, and the test reads those afterwards.
struct State {
    std::map<std::string, std::vector<NTSTATUS>> createStatus;  // next first
    std::map<std::string, uint32_t> values;
    std::vector<Call> calls;
    std::map<uintptr_t, std::string> open;  // handle -> key path
    // Handles count up from here, 0x100 then 0x101, so none is null and a closed number does not
    // come back before Reset.
    uintptr_t next = 0x100;
};

// Built on first use and handed out by reference, so the script functions and the Zw functions
// change the same object.
State& TheState() {
    static State state;
    return state;
}

// Length counts bytes, hence the division, and no terminator is needed. Each unit is cut to one
// char, so only ASCII names come through unchanged.
std::string Narrow(const tr917::UNICODE_STRING* s) {
    std::string text;
    for (size_t i = 0; i < s->Length / sizeof(tr917::WCHAR); ++i) {
        text += static_cast<char>(s->Buffer[i]);
    }
    return text;
}

}  // namespace

// Drops scripts, values, recorded calls and open handles together, and handle numbers start over
// at 0x100.
void Reset() { TheState() = State{}; }
// Replaces whatever was still queued for this path; it does not append.
void ScriptCreates(const std::string& path, std::vector<NTSTATUS> statuses) {
    TheState().createStatus[path] = std::move(statuses);
}
// Values are kept by name alone, so a query finds them whichever key it goes through.
void SetValue(const std::string& name, uint32_t value) { TheState().values[name] = value; }
const std::vector<Call>& Calls() { return TheState().calls; }
std::vector<std::string> CallTexts() {
    std::vector<std::string> texts;
    for (const Call& c : TheState().calls) texts.push_back(c.text);
    return texts;
}
size_t OpenHandles() { return TheState().open.size(); }

}  // namespace scripted

namespace tr917 {

using scripted::Call;
using scripted::TheState;

extern "C" {

// Length leaves out the terminator and MaximumLength includes it: three two-byte units give 6 and
// 8. Buffer points at the source itself, which must outlive the string.
void TR917_NTAPI RtlInitUnicodeString(UNICODE_STRING* DestinationString,
                                      const WCHAR* SourceString) {
    size_t units = 0;
    while (SourceString[units] != 0) ++units;
    DestinationString->Length = static_cast<USHORT>(units * sizeof(WCHAR));
    DestinationString->MaximumLength = static_cast<USHORT>((units + 1) * sizeof(WCHAR));
    DestinationString->Buffer = const_cast<WCHAR*>(SourceString);
}

NTSTATUS TR917_NTAPI ZwCreateKey(HANDLE* KeyHandle, ACCESS_MASK DesiredAccess,
                                 OBJECT_ATTRIBUTES* ObjectAttributes, ULONG TitleIndex,
                                 UNICODE_STRING* Class, ULONG CreateOptions,
                                 ULONG* Disposition) {
    auto& s = TheState();
    // The check comes before ObjectAttributes is read for the path. A refused call uses up no
    // scripted status.
    if (const NTSTATUS refused =
            kernel_inputs::CheckCreateKey(KeyHandle, DesiredAccess, ObjectAttributes, TitleIndex,
                                          Class, CreateOptions, Disposition);
        refused != STATUS_SUCCESS) {
        s.calls.push_back(Call{"refused create"});
        // The handle pointer may itself be null on this path, hence the test.
        if (KeyHandle != nullptr) *KeyHandle = nullptr;
        return refused;
    }
    const std::string path = scripted::Narrow(ObjectAttributes->ObjectName);
    s.calls.push_back(Call{"create " + path, DesiredAccess, ObjectAttributes->Attributes,
                           CreateOptions});
    NTSTATUS status = STATUS_SUCCESS;
    // Each create takes one status off the front. With two failures queued, the first two creates
    // fail and the third succeeds; a path without a script always succeeds.
    if (auto& script = s.createStatus[path]; !script.empty()) {
        status = script.front();
        script.erase(script.begin());
    }
    // A scripted failure stays in the call list but opens no handle, so there is nothing to close.
    if (status != STATUS_SUCCESS) {
        *KeyHandle = nullptr;
        return status;
    }
    const uintptr_t handle = s.next++;
    s.open[handle] = path;
    *KeyHandle = reinterpret_cast<HANDLE>(handle);
    if (Disposition != nullptr) *Disposition = 2;  // REG_OPENED_EXISTING_KEY
    return STATUS_SUCCESS;
}

NTSTATUS TR917_NTAPI ZwQueryValueKey(HANDLE /*KeyHandle*/, UNICODE_STRING* ValueName,
                                     KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                     void* KeyValueInformation, ULONG Length,
                                     ULONG* ResultLength) {
    auto& s = TheState();
    if (const NTSTATUS refused = kernel_inputs::CheckQueryValueKey(
            ValueName, KeyValueInformationClass, KeyValueInformation, Length, ResultLength);
        refused != STATUS_SUCCESS) {
        s.calls.push_back(Call{"refused query"});
        return refused;
    }
    if (KeyValueInformationClass != KeyValuePartialInformation) {
        s.calls.push_back(Call{"refused query"});
        return kernel_inputs::Refuse("ZwQueryValueKey",
                                     "KeyValueInformationClass " +
                                         std::to_string(KeyValueInformationClass) +
                                         ": the scripted registry answers "
                                         "KeyValuePartialInformation only",
                                     STATUS_INVALID_PARAMETER);
    }
    const std::string name = scripted::Narrow(ValueName);
    s.calls.push_back(Call{"query " + name});
    const auto value = s.values.find(name);
    // ResultLength is left untouched when the name is unknown.
    if (value == s.values.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
    // Three ULONG fields precede Data, so a DWORD answer takes 12 + 4 = 16 bytes.
    const ULONG needed = static_cast<ULONG>(offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) + 4);
    *ResultLength = needed;
    // The needed size is already stored here, so a caller with a short buffer learns how much to
    // provide.
    if (Length < needed) return STATUS_BUFFER_TOO_SMALL;
    auto* info = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(KeyValueInformation);
    info->TitleIndex = 0;
    info->Type = REG_DWORD;
    info->DataLength = 4;
    std::memcpy(info->Data, &value->second, 4);
    return STATUS_SUCCESS;
}

NTSTATUS TR917_NTAPI ZwSetValueKey(HANDLE /*KeyHandle*/, UNICODE_STRING* ValueName,
                                   ULONG TitleIndex, ULONG Type, void* Data, ULONG DataSize) {
    if (const NTSTATUS refused =
            kernel_inputs::CheckSetValueKey(ValueName, TitleIndex, Type, Data, DataSize);
        refused != STATUS_SUCCESS) {
        TheState().calls.push_back(Call{"refused set"});
        return refused;
    }
    uint32_t value = 0;
    std::memcpy(&value, Data, 4);
    // The set is only recorded, the number in decimal; a later query still answers with what
    // SetValue stored.
    TheState().calls.push_back(
        Call{"set " + scripted::Narrow(ValueName) + " " + std::to_string(value)});
    return STATUS_SUCCESS;
}

NTSTATUS TR917_NTAPI ZwClose(HANDLE Handle) {
    auto& s = TheState();
    const auto open = s.open.find(reinterpret_cast<uintptr_t>(Handle));
    // A second close of the same handle ends here too, since the first removed its entry.
    if (open == s.open.end()) {
        s.calls.push_back(Call{"close of a handle not open"});
        return STATUS_INVALID_HANDLE;
    }
    // The path must be copied into the record before erase destroys the entry.
    s.calls.push_back(Call{"close " + open->second});
    s.open.erase(open);
    return STATUS_SUCCESS;
}

}  // extern "C"
}  // namespace tr917
