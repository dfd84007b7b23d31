// SPDX-License-Identifier: MIT
// The machine hive as a buffer in memory, for a process that runs the module
// a great many times and has no use for the file: the fuzz targets. While a
// MemoryHive is in use, every ZwCreateKey takes the hive from its bytes and
// every save puts the writer's text back into them, through the same
// services, .reg reader and writer as the file; there is no path, no lock,
// no temporary file and no rename. The hive file keeps its own tests; this
// changes none of them.
//
//   tr917::hive::MemoryHive hive;
//   hive.bytes = "Windows Registry Editor Version 5.00\r\n...";
//   hive.Fail(3, STATUS_ACCESS_DENIED);   // the fourth call answers that
//   tr917::hive::MemoryHive::Use use(hive);
//   ... Initialize, EncoderSettingSet sets ...
//   hive.bytes                            // what the module saved
//
// A scripted failure stands for whatever the kernel may answer: the call
// does none of its work and returns the status (a failed ZwCreateKey gives
// no handle, a failed ZwClose still closes the key but writes nothing). Only
// one MemoryHive is in use at a time, for the whole process; a host that
// runs threads must not change it while they use the registry.
#ifndef TR917_PLATFORM_MEMORY_HIVE_H
#define TR917_PLATFORM_MEMORY_HIVE_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hive_store.h"

namespace tr917::hive {

class MemoryHive {
public:
    // The hive's bytes; nothing: no hive yet (an empty machine hive, which
    // the first created key writes).
    std::optional<std::string> bytes;

    // The call-th call of ZwCreateKey, ZwQueryValueKey, ZwSetValueKey and
    // ZwClose from now on (counted together, from 0, in the order they
    // come; a call refused for its arguments, its handle or its access is
    // not counted) answers status instead of doing its work.
    // STATUS_SUCCESS removes a failure set before.
    void Fail(size_t call, NTSTATUS status);

    // The calls counted so far, those of them that answered a scripted
    // failure, the saves written into bytes, and the keys open now.
    size_t calls() const { return calls_; }
    size_t failed() const { return failed_; }
    size_t saves() const { return saves_; }
    size_t open() const { return open_; }

    // For the stand-in's store: what the next call answers (and counts it),
    // a save, a key opened and closed.
    NTSTATUS Answer();
    void Saved(std::string text);
    void Opened() { ++open_; }
    void Closed() { --open_; }

    // Puts the hive in use for its lifetime (and the one in use before it
    // back afterwards).
    class Use {
    public:
        explicit Use(MemoryHive& hive);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        MemoryHive* before_;
    };

    // The hive in use, or nothing: the file.
    static MemoryHive* InUse();

private:
    friend class MemoryStore;

    std::vector<NTSTATUS> failures_;  // by call number; STATUS_SUCCESS: none
    size_t calls_ = 0;
    size_t failed_ = 0;
    size_t saves_ = 0;
    size_t open_ = 0;
    // The hive the reader made of parsedText_, kept so that a start-up on
    // unchanged bytes does not parse them again; shared, never changed.
    std::string parsedText_;
    std::shared_ptr<reg::Hive> parsed_;
};

}  // namespace tr917::hive

#endif
