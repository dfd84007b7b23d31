// SPDX-License-Identifier: MIT
// The registry stand-in: the kernel's five registry services on Linux, with
// the kernel's calls and status codes, backed by the machine hive, a .reg
// file (see hive_file.h for where it lies and how it is locked and replaced,
// reg_file.h for the format).
//
// A key handle holds the hive's lock and the hive read under it, from
// ZwCreateKey to ZwClose (or, with a MemoryHive in use, the hive parsed from
// the bytes in memory, memory_hive.h, shared by the keys opened on the same
// bytes until one of them changes it):
//   ZwCreateKey      locks, reads and parses the hive; a hive that cannot be
//                    read or parsed fails the open and is never written. A
//                    missing key whose parent exists (or a missing hive
//                    file) is created and written at once; as in the
//                    kernel, only the last level is created.
//   ZwQueryValueKey  answers from the copy.
//   ZwSetValueKey    changes the copy.
//   ZwClose          writes the copy back if a value was set (one atomic
//                    replace for all the values set through the handle),
//                    then releases the lock.
// A thread must close a key before it opens the next one: an open by another
// thread or process waits for the lock that the first one holds, and an open
// by the thread that holds it fails at once with STATUS_POSSIBLE_DEADLOCK
// and a refusal that says so (hive_file.cpp), rather than wait for itself.
//
// Only keys below \Registry\Machine (HKEY_LOCAL_MACHINE in the file) and
// \Registry\User (HKEY_USERS) are kept; keys are opened by full path (no root
// directory handle), and queries answer KeyValuePartialInformation only.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/registry.h"
#include "platform/hive_store.h"
#include "platform/kernel_inputs.h"
#include "platform/reg_file.h"
#include "platform/utf.h"

namespace tr917 {
namespace {

constexpr ACCESS_MASK kGenericRead = 0x80000000;
constexpr ACCESS_MASK kGenericWrite = 0x40000000;
constexpr ACCESS_MASK kGenericAll = 0x10000000;
constexpr ACCESS_MASK kKeyAllAccess = 0x000F003F;

constexpr ULONG kPartialHeaderSize = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
constexpr size_t kMaxInitLength = 0xFFFC;  // bytes, as the kernel caps it

constexpr std::pair<std::string_view, std::string_view> kKernelRoots[] = {
    {"\\Registry\\Machine", "HKEY_LOCAL_MACHINE"},
    {"\\Registry\\User", "HKEY_USERS"},
};

struct OpenKey {
    std::unique_ptr<hive::HiveStore> file;  // the hive file holds the hive's lock
    std::shared_ptr<reg::Hive> hive;  // may be shared with the store until changed
    std::string keyPath;  // as in the file: "HKEY_LOCAL_MACHINE\..."
    ACCESS_MASK access = 0;
    bool changed = false;

    // The hive, made the key's own before it changes.
    reg::Hive& Edit() {
        if (hive.use_count() > 1) hive = std::make_shared<reg::Hive>(*hive);
        return *hive;
    }
};

class HandleTable {
public:
    HANDLE Insert(std::unique_ptr<OpenKey> key) {
        std::lock_guard<std::mutex> guard(mutex_);
        do {
            last_ += 4;  // kernel handles are multiples of four, never 0
        } while (last_ == 0 || keys_.count(last_) != 0);
        keys_.emplace(last_, std::move(key));
        return reinterpret_cast<HANDLE>(last_);
    }

    std::unique_ptr<OpenKey> Remove(HANDLE handle) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = keys_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == keys_.end()) return nullptr;
        std::unique_ptr<OpenKey> key = std::move(it->second);
        keys_.erase(it);
        return key;
    }

    // Runs use(key) for the handle's key while no other call can close it.
    template <typename Use>
    NTSTATUS With(HANDLE handle, Use&& use) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = keys_.find(reinterpret_cast<uintptr_t>(handle));
        return it == keys_.end() ? STATUS_INVALID_HANDLE : use(*it->second);
    }

private:
    std::mutex mutex_;
    std::map<uintptr_t, std::unique_ptr<OpenKey>> keys_;
    uintptr_t last_ = 0;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

// No exception leaves a service: the callers are C and kernel-style code.
template <typename Body>
NTSTATUS Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return STATUS_INSUFFICIENT_RESOURCES;
    } catch (...) {
        return STATUS_REGISTRY_IO_FAILED;
    }
}

ACCESS_MASK MapGenericAccess(ACCESS_MASK access) {
    if (access & kGenericRead) access |= KEY_READ;
    if (access & kGenericWrite) access |= KEY_WRITE;
    if (access & kGenericAll) access |= kKeyAllAccess;
    return access;
}

NTSTATUS NameOf(const UNICODE_STRING* name, std::string* text) {
    if (name == nullptr || name->Length % 2 != 0 || name->Length > name->MaximumLength ||
        (name->Length > 0 && name->Buffer == nullptr)) {
        return STATUS_INVALID_PARAMETER;
    }
    const std::u16string_view units(name->Buffer, name->Length / 2);
    return utf::Utf16ToUtf8(units, text) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_INVALID;
}

// Key names below the root: none empty, and no control characters (a key
// path must fit on one line of the file).
bool AreValidKeyNames(std::string_view names) {
    if (names.empty() || names.front() == '\\' || names.back() == '\\' ||
        names.find("\\\\") != std::string_view::npos) {
        return false;
    }
    for (char c : names) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

// "\Registry\Machine\Software\X" is "HKEY_LOCAL_MACHINE\Software\X" in the file.
NTSTATUS MapKernelPath(std::string_view kernelPath, std::string* keyPath) {
    if (!kernelPath.starts_with('\\')) return STATUS_OBJECT_PATH_SYNTAX_BAD;
    for (const auto& [prefix, root] : kKernelRoots) {
        if (kernelPath.size() < prefix.size() ||
            !reg::NamesEqual(kernelPath.substr(0, prefix.size()), prefix)) {
            continue;
        }
        const std::string_view rest = kernelPath.substr(prefix.size());
        if (rest.empty()) return STATUS_ACCESS_DENIED;  // a root is no key of the hive
        if (rest.front() != '\\') continue;
        if (!AreValidKeyNames(rest.substr(1))) return STATUS_OBJECT_NAME_INVALID;
        *keyPath = std::string(root) + std::string(rest);
        return STATUS_SUCCESS;
    }
    return STATUS_OBJECT_PATH_NOT_FOUND;
}

// The kernel's reading of the arguments (kernel_inputs.h), then what this
// stand-in supports: non-volatile keys only.
NTSTATUS CheckCreateArguments(HANDLE* keyHandle, ACCESS_MASK desiredAccess,
                              const OBJECT_ATTRIBUTES* attributes, ULONG titleIndex,
                              const UNICODE_STRING* keyClass, ULONG createOptions,
                              ULONG* disposition) {
    const NTSTATUS status = kernel_inputs::CheckCreateKey(
        keyHandle, desiredAccess, attributes, titleIndex, keyClass, createOptions, disposition);
    if (status != STATUS_SUCCESS || createOptions == REG_OPTION_NON_VOLATILE) return status;
    return kernel_inputs::Refuse("ZwCreateKey",
                                 "CreateOptions " + std::to_string(createOptions) +
                                     ": the stand-in keeps non-volatile keys only",
                                 STATUS_INVALID_PARAMETER);
}

// The keys of the machine hive's first level, which exist on every machine
// whether the file has a section for them or not.
constexpr std::string_view kMachineRoot = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kMachineFirstLevel[] = {
    "HARDWARE", "SAM", "SECURITY", "SOFTWARE", "SYSTEM",
};

// A key exists when the file has a section for it or for a key below it; a
// root and the machine hive's first level always exist.
bool KeyExistsInKernel(const reg::Hive& hive, std::string_view keyPath) {
    const size_t slash = keyPath.find('\\');
    if (slash == std::string_view::npos) return true;  // a root
    if (keyPath.find('\\', slash + 1) == std::string_view::npos &&
        reg::NamesEqual(keyPath.substr(0, slash), kMachineRoot)) {
        for (std::string_view name : kMachineFirstLevel) {
            if (reg::NamesEqual(keyPath.substr(slash + 1), name)) return true;
        }
    }
    return reg::KeyExists(hive, keyPath);
}

// Opens the key: lock, read, and create the key when it is missing. As the
// kernel does, only the last level is created: a missing parent fails with
// STATUS_OBJECT_NAME_NOT_FOUND and writes nothing.
NTSTATUS OpenKeyOfHive(OpenKey* key, ULONG* disposition) {
    const bool writable = (key->access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
    NTSTATUS status = hive::OpenStore(writable, &key->file);
    if (status == STATUS_SUCCESS) status = key->file->Load(&key->hive);
    if (status != STATUS_SUCCESS) return status;
    const bool created = !KeyExistsInKernel(*key->hive, key->keyPath);
    if (created) {
        const std::string_view parent =
            std::string_view(key->keyPath).substr(0, key->keyPath.rfind('\\'));
        if (!KeyExistsInKernel(*key->hive, parent)) return STATUS_OBJECT_NAME_NOT_FOUND;
        reg::AddSection(key->Edit(), key->keyPath);
        status = key->file->Save(*key->hive);
    }
    if (status == STATUS_SUCCESS && disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return status;
}

NTSTATUS CreateKey(HANDLE* keyHandle, ACCESS_MASK desiredAccess, OBJECT_ATTRIBUTES* attributes,
                   ULONG titleIndex, const UNICODE_STRING* keyClass, ULONG createOptions,
                   ULONG* disposition) {
    NTSTATUS status = CheckCreateArguments(keyHandle, desiredAccess, attributes, titleIndex,
                                           keyClass, createOptions, disposition);
    std::string kernelPath;
    auto key = std::make_unique<OpenKey>();
    key->access = MapGenericAccess(desiredAccess);
    if (status == STATUS_SUCCESS) status = NameOf(attributes->ObjectName, &kernelPath);
    if (status == STATUS_SUCCESS) status = MapKernelPath(kernelPath, &key->keyPath);
    if (status == STATUS_SUCCESS) status = OpenKeyOfHive(key.get(), disposition);
    if (status == STATUS_SUCCESS) {
        *keyHandle = Handles().Insert(std::move(key));
    } else if (keyHandle != nullptr) {
        *keyHandle = nullptr;  // as the kernel leaves it after a failed create
    }
    return status;
}

// As Wine's kernel does: the record is filled as far as the buffer goes,
// header and data alike, whatever the status.
NTSTATUS FillPartialInformation(const reg::Value& value, void* information, ULONG length,
                                ULONG* resultLength) {
    const auto dataLength = static_cast<ULONG>(value.data.size());
    *resultLength = kPartialHeaderSize + dataLength;
    std::vector<uint8_t> record(kPartialHeaderSize + dataLength);
    const ULONG header[] = {0, value.type, dataLength};  // TitleIndex, Type, DataLength
    static_assert(sizeof header == kPartialHeaderSize);
    std::memcpy(record.data(), header, sizeof header);
    std::copy(value.data.begin(), value.data.end(), record.begin() + kPartialHeaderSize);
    const size_t filled = std::min<size_t>(length, record.size());
    if (filled > 0) std::memcpy(information, record.data(), filled);
    if (length < kPartialHeaderSize) return STATUS_BUFFER_TOO_SMALL;
    return length < record.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

NTSTATUS QueryValue(HANDLE keyHandle, UNICODE_STRING* valueName,
                    KEY_VALUE_INFORMATION_CLASS informationClass, void* information,
                    ULONG length, ULONG* resultLength) {
    NTSTATUS status = kernel_inputs::CheckQueryValueKey(valueName, informationClass, information,
                                                        length, resultLength);
    if (status != STATUS_SUCCESS) return status;
    if (informationClass != KeyValuePartialInformation) {
        return kernel_inputs::Refuse(
            "ZwQueryValueKey",
            "KeyValueInformationClass " + std::to_string(static_cast<int32_t>(informationClass)) +
                ": the stand-in answers KeyValuePartialInformation only",
            STATUS_INVALID_PARAMETER);
    }
    std::string name;
    status = NameOf(valueName, &name);
    if (status != STATUS_SUCCESS) return status;
    return Handles().With(keyHandle, [&](OpenKey& key) {
        if ((key.access & KEY_QUERY_VALUE) == 0) return STATUS_ACCESS_DENIED;
        if (NTSTATUS answer = key.file->Answer(hive::Call::kQueryValueKey)) return answer;
        const reg::Value* value = reg::FindValue(*key.hive, key.keyPath, name);
        if (value == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
        return FillPartialInformation(*value, information, length, resultLength);
    });
}

NTSTATUS SetValue(HANDLE keyHandle, UNICODE_STRING* valueName, ULONG titleIndex, ULONG type,
                  void* data, ULONG dataSize) {
    NTSTATUS status = kernel_inputs::CheckSetValueKey(valueName, titleIndex, type, data, dataSize);
    if (status != STATUS_SUCCESS) return status;
    reg::Value value;
    status = NameOf(valueName, &value.name);
    if (status != STATUS_SUCCESS) return status;
    value.type = type;
    const auto* bytes = static_cast<const uint8_t*>(data);
    value.data.assign(bytes, bytes + dataSize);
    return Handles().With(keyHandle, [&](OpenKey& key) {
        if ((key.access & KEY_SET_VALUE) == 0) return STATUS_ACCESS_DENIED;
        if (NTSTATUS answer = key.file->Answer(hive::Call::kSetValueKey)) return answer;
        reg::SetValue(key.Edit(), key.keyPath, value);
        key.changed = true;
        return STATUS_SUCCESS;
    });
}

NTSTATUS CloseKey(HANDLE handle) {
    const std::unique_ptr<OpenKey> key = Handles().Remove(handle);
    if (key == nullptr) return STATUS_INVALID_HANDLE;
    if (NTSTATUS answer = key->file->Answer(hive::Call::kClose)) return answer;
    return key->changed ? key->file->Save(*key->hive) : STATUS_SUCCESS;
}

}  // namespace

extern "C" {

void TR917_NTAPI RtlInitUnicodeString(UNICODE_STRING* DestinationString,
                                      const WCHAR* SourceString) {
    size_t units = 0;
    while (SourceString != nullptr && SourceString[units] != 0) ++units;
    const size_t bytes = units * sizeof(WCHAR) < kMaxInitLength ? units * sizeof(WCHAR)
                                                                : kMaxInitLength;
    DestinationString->Length = static_cast<USHORT>(bytes);
    DestinationString->MaximumLength =
        SourceString != nullptr ? static_cast<USHORT>(bytes + sizeof(WCHAR)) : 0;
    DestinationString->Buffer = const_cast<WCHAR*>(SourceString);
}

NTSTATUS TR917_NTAPI ZwCreateKey(HANDLE* KeyHandle, ACCESS_MASK DesiredAccess,
                                 OBJECT_ATTRIBUTES* ObjectAttributes, ULONG TitleIndex,
                                 UNICODE_STRING* Class, ULONG CreateOptions,
                                 ULONG* Disposition) {
    return Guarded([&] {
        return CreateKey(KeyHandle, DesiredAccess, ObjectAttributes, TitleIndex, Class,
                         CreateOptions, Disposition);
    });
}

NTSTATUS TR917_NTAPI ZwQueryValueKey(HANDLE KeyHandle, UNICODE_STRING* ValueName,
                                     KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                     void* KeyValueInformation, ULONG Length,
                                     ULONG* ResultLength) {
    return Guarded([&] {
        return QueryValue(KeyHandle, ValueName, KeyValueInformationClass, KeyValueInformation,
                          Length, ResultLength);
    });
}

NTSTATUS TR917_NTAPI ZwSetValueKey(HANDLE KeyHandle, UNICODE_STRING* ValueName,
                                   ULONG TitleIndex, ULONG Type, void* Data, ULONG DataSize) {
    return Guarded(
        [&] { return SetValue(KeyHandle, ValueName, TitleIndex, Type, Data, DataSize); });
}

NTSTATUS TR917_NTAPI ZwClose(HANDLE Handle) {
    return Guarded([&] { return CloseKey(Handle); });
}

}  // extern "C"

}  // namespace tr917
