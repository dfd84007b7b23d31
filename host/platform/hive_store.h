// SPDX-License-Identifier: MIT
// Where the registry stand-in keeps the machine hive while a key is open:
// the hive file (hive_file.h: its path, its lock, the atomic replace) or,
// when a MemoryHive is in use (memory_hive.h), a buffer in memory. The five
// services, the .reg reader and the writer are the same for both; only
// where the bytes come from and go to differs.
#ifndef TR917_PLATFORM_HIVE_STORE_H
#define TR917_PLATFORM_HIVE_STORE_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/registry.h"
#include "platform/reg_file.h"

namespace tr917::hive {

// The calls of the services that a store may be asked to answer.
enum class Call { kCreateKey, kQueryValueKey, kSetValueKey, kClose };

class HiveStore {
public:
    virtual ~HiveStore() = default;

    // The hive's bytes, or nothing when there is no hive yet.
    virtual NTSTATUS Read(std::optional<std::string>* contents) const = 0;

    // Puts contents in the hive's place.
    virtual NTSTATUS Replace(std::string_view contents) const = 0;

    // The hive as the reader makes it of the bytes (a new hive when there
    // are none yet), or STATUS_REGISTRY_CORRUPT for bytes it refuses. The
    // hive may be shared with the store: a holder that changes it makes a
    // copy of its own first (use_count() above 1).
    virtual NTSTATUS Load(std::shared_ptr<reg::Hive>* hive) const;

    // Writes the hive in the hive's place: Replace with its text.
    NTSTATUS Save(const reg::Hive& hive) const;

    // What the call through this key answers before it does its work:
    // STATUS_SUCCESS to go on. The file always lets it go on.
    virtual NTSTATUS Answer(Call) const { return STATUS_SUCCESS; }
};

// Opens the store of the key that ZwCreateKey opens: the memory hive in use
// (whose scripted answer for this ZwCreateKey, if a failure, is returned
// instead), or else the hive file, locked from here until the store is
// destroyed. writable: the caller means to replace the hive.
NTSTATUS OpenStore(bool writable, std::unique_ptr<HiveStore>* store);

}  // namespace tr917::hive

#endif
