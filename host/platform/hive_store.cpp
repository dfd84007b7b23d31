// SPDX-License-Identifier: MIT
#include "platform/hive_store.h"

#include <atomic>
#include <utility>

#include "platform/hive_file.h"
#include "platform/memory_hive.h"

namespace tr917::hive {
namespace {

// Null means the hive file. The pointer does not own its hive, and being atomic covers the pointer
// only, not the hive's fields.
std::atomic<MemoryHive*> g_inUse{nullptr};

class FileStore final : public HiveStore {
public:
    explicit FileStore(std::unique_ptr<HiveFile> file) : file_(std::move(file)) {}

    NTSTATUS Read(std::optional<std::string>* contents) const override {
        return file_->Read(contents);
    }
    NTSTATUS Replace(std::string_view contents) const override {
        return file_->Replace(contents);
    }

private:
    std::unique_ptr<HiveFile> file_;  // holds the hive's lock
};

}  // namespace

// (Outside the anonymous namespace: the memory hive's friend.)
class MemoryStore final : public HiveStore {
public:
    explicit MemoryStore(MemoryHive& hive) : hive_(hive) { hive_.Opened(); }
    ~MemoryStore() override { hive_.Closed(); }

    NTSTATUS Read(std::optional<std::string>* contents) const override {
        *contents = hive_.bytes;
        return STATUS_SUCCESS;
    }
    NTSTATUS Replace(std::string_view contents) const override {
        hive_.Saved(std::string(contents));
        return STATUS_SUCCESS;
    }
    NTSTATUS Answer(Call) const override { return hive_.Answer(); }

    // The same bytes give the same hive: the one parsed last is shared
    // instead of being parsed again. (A save changes the bytes; the next
    // start-up parses what was saved, as it would from the file.)
    NTSTATUS Load(std::shared_ptr<reg::Hive>* hive) const override {
        // The whole text is compared because bytes is public and may have been assigned from
        // outside since the last parse.
        if (hive_.bytes && hive_.parsed_ && hive_.parsedText_ == *hive_.bytes) {
            *hive = hive_.parsed_;
            return STATUS_SUCCESS;
        }
        const NTSTATUS status = HiveStore::Load(hive);
        // Only a successful parse is kept; refused bytes leave the former text and hive, which
        // still match each other.
        if (status == STATUS_SUCCESS && hive_.bytes) {
            hive_.parsedText_ = *hive_.bytes;
            hive_.parsed_ = *hive;
        }
        return status;
    }

private:
    MemoryHive& hive_;
};

NTSTATUS HiveStore::Load(std::shared_ptr<reg::Hive>* hive) const {
    std::optional<std::string> contents;
    const NTSTATUS status = Read(&contents);
    if (status != STATUS_SUCCESS) return status;
    if (!contents) {
        *hive = std::make_shared<reg::Hive>(reg::NewHive());
        return STATUS_SUCCESS;
    }
    std::optional<reg::Hive> parsed = reg::Parse(*contents);
    if (!parsed) return STATUS_REGISTRY_CORRUPT;
    *hive = std::make_shared<reg::Hive>(std::move(*parsed));
    return STATUS_SUCCESS;
}

NTSTATUS HiveStore::Save(const reg::Hive& hive) const {
    return Replace(reg::Format(hive));
}

NTSTATUS OpenStore(bool writable, std::unique_ptr<HiveStore>* store) {
    if (MemoryHive* memory = g_inUse.load()) {
        const NTSTATUS answer = memory->Answer();  // this ZwCreateKey's
        if (answer == STATUS_SUCCESS) *store = std::make_unique<MemoryStore>(*memory);
        return answer;
    }
    std::unique_ptr<HiveFile> file;
    const NTSTATUS status = HiveFile::Open(writable, &file);
    if (status == STATUS_SUCCESS) *store = std::make_unique<FileStore>(std::move(file));
    return status;
}

void MemoryHive::Fail(size_t call, NTSTATUS status) {
    // Counts from the calls already answered: after five calls, Fail(3, s) fills slot 8, which the
    // ninth call overall reads. Slots skipped by the resize hold STATUS_SUCCESS, so those calls go
    // on.
    const size_t at = calls_ + call;
    if (at >= failures_.size()) failures_.resize(at + 1, STATUS_SUCCESS);
    failures_[at] = status;
}

NTSTATUS MemoryHive::Answer() {
    const size_t call = calls_++;
    const NTSTATUS answer = call < failures_.size() ? failures_[call] : STATUS_SUCCESS;
    if (answer != STATUS_SUCCESS) ++failed_;
    return answer;
}

void MemoryHive::Saved(std::string text) {
    bytes = std::move(text);
    ++saves_;
}

// Nested uses must end in reverse order, since each destructor stores back the pointer it found
// here.
MemoryHive::Use::Use(MemoryHive& hive) : before_(g_inUse.exchange(&hive)) {}

MemoryHive::Use::~Use() { g_inUse.store(before_); }

MemoryHive* MemoryHive::InUse() { return g_inUse.load(); }

}  // namespace tr917::hive
