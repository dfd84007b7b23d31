// SPDX-License-Identifier: MIT
// The seven stored settings: loaded from the machine's registry key at
// start-up, saved to it after every change through EncoderSettingSet.
#include "kernel/registry.h"
#include "params/params.h"
#include "params/stored_settings.h"
#include "params/word_field.h"

namespace tr917 {
namespace {

constexpr WCHAR kSettingsKeyPath[] =
    u"\\Registry\\Machine\\Software\\Quillmere\\TR917";

constexpr ACCESS_MASK kSettingsKeyAccess = KEY_READ | KEY_WRITE;

// A query fills a KEY_VALUE_PARTIAL_INFORMATION record into this buffer; the
// setting is the word at byte 12, where the value's data begins.
constexpr ULONG kQueryBufferSize = 512;
constexpr size_t kQueryBufferWords = kQueryBufferSize / sizeof(uint32_t);
constexpr size_t kDataWord =
    offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) / sizeof(uint32_t);

// The words of the record that a query fills before its data, and the first
// data word, the only one the module reads. Cleared one by one, not by a
// loop over the whole buffer: a compiler may turn such a loop into a call of
// memset, which the kernel image must not import (clang does, under either
// ABI, whatever the flags that keep gcc from it).
void ClearBuffer(uint32_t (&buffer)[kQueryBufferWords]) {
    static_assert(kDataWord == 3, "the data follow three header words");
    buffer[0] = 0;
    buffer[1] = 0;
    buffer[2] = 0;
    buffer[kDataWord] = 0;
}

// The machine hive's root, which is no key to create.
constexpr WCHAR kMachineRoot[] = u"\\Registry\\Machine";

// Units of a path, without the final 0.
constexpr size_t kSettingsKeyPathUnits = sizeof(kSettingsKeyPath) / sizeof(WCHAR) - 1;
constexpr size_t kMachineRootUnits = sizeof(kMachineRoot) / sizeof(WCHAR) - 1;

constexpr bool LiesBelowTheMachineRoot() {
    for (size_t i = 0; i < kMachineRootUnits; ++i) {
        if (kSettingsKeyPath[i] != kMachineRoot[i]) {
            return false;
        }
    }
    return kSettingsKeyPath[kMachineRootUnits] == u'\\';
}
static_assert(LiesBelowTheMachineRoot(), "the settings key lies below the machine root");

// One ZwCreateKey of `path` with the settings key's arguments.
NTSTATUS CreateKey(UNICODE_STRING* path, HANDLE* key) {
    OBJECT_ATTRIBUTES attributes;
    attributes.Length = static_cast<ULONG>(sizeof(OBJECT_ATTRIBUTES));
    attributes.RootDirectory = nullptr;
    attributes.ObjectName = path;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    attributes.SecurityDescriptor = nullptr;
    attributes.SecurityQualityOfService = nullptr;
    ULONG disposition = 0;  // received, not looked at
    return ZwCreateKey(key, kSettingsKeyAccess, &attributes, 0, nullptr,
                       REG_OPTION_NON_VOLATILE, &disposition);
}

// The kernel creates only the last level of a path: on a machine without
// the vendor key, creating the settings key fails with
// STATUS_OBJECT_NAME_NOT_FOUND. Its ancestors below the machine root are
// then created (or opened) from the top down, each closed at once; the
// first failure ends the walk. Each ancestor is the key path cut short at
// one of its backslashes: the same buffer with a shorter Length.
bool CreateAncestors(const UNICODE_STRING& path) {
    for (size_t end = kMachineRootUnits + 1; end < kSettingsKeyPathUnits; ++end) {
        if (kSettingsKeyPath[end] != u'\\') {
            continue;
        }
        UNICODE_STRING ancestor = path;
        ancestor.Length = static_cast<USHORT>(end * sizeof(WCHAR));
        HANDLE key = nullptr;
        if (CreateKey(&ancestor, &key) != STATUS_SUCCESS) {
            return false;
        }
        (void)ZwClose(key);
    }
    return true;
}

// Opens the settings key, creating it (and, when they are missing, its
// ancestors) when it does not exist.
bool OpenSettingsKey(HANDLE* key) {
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, kSettingsKeyPath);
    const NTSTATUS status = CreateKey(&path, key);
    if (status == STATUS_OBJECT_NAME_NOT_FOUND && CreateAncestors(path)) {
        return CreateKey(&path, key) == STATUS_SUCCESS;
    }
    return status == STATUS_SUCCESS;
}

// Neither the type nor the length of the value is looked at: the setting is
// the first four data bytes. The first data word is zeroed before every
// query, so a value of fewer than four bytes reads its missing bytes as
// zero (the query fills only the bytes that the value has; completing them
// with zeros is this module's choice). A value too large for the buffer
// fails the query and leaves the setting unchanged.
void LoadSetting(HANDLE key, const StoredSetting& setting, EncoderState* state) {
    uint32_t buffer[kQueryBufferWords];
    ClearBuffer(buffer);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, setting.Name);
    ULONG resultLength = 0;
    if (ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer,
                        kQueryBufferSize, &resultLength) == STATUS_SUCCESS) {
        setting.Field.Set(*state, buffer[kDataWord]);
    }
}

// A failed write is not looked at; the caller goes on with the next value.
void SaveSetting(HANDLE key, const StoredSetting& setting,
                 const EncoderState* state) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, setting.Name);
    uint32_t data = setting.Field.Get(*state);
    (void)ZwSetValueKey(key, &name, 0, REG_DWORD, &data,
                        static_cast<ULONG>(sizeof(data)));
}

}  // namespace

void LoadSettings(EncoderState* state) {
    HANDLE key = nullptr;
    if (!OpenSettingsKey(&key)) {
        return;
    }
    for (const StoredSetting& setting : kStoredSettings) {
        LoadSetting(key, setting, state);
    }
    (void)ZwClose(key);
}

void SaveSettings(const EncoderState* state) {
    HANDLE key = nullptr;
    if (!OpenSettingsKey(&key)) {
        return;
    }
    for (const StoredSetting& setting : kStoredSettings) {
        SaveSetting(key, setting, state);
    }
    (void)ZwClose(key);
}

}  // namespace tr917
