// SPDX-License-Identifier: MIT
// HiveFile on Windows, for the tool built as tr917.exe: the same hive text,
// lock and atomic replace as on Linux, with Windows' own calls.
//
// Where: TR917_HIVE, else %LOCALAPPDATA%\tr917\machine.reg (the folder made
// when missing).
// Lock: LockFileEx on "<hive>.lock", a file every taker opens for deletion
// on close, so that Windows removes it when its last taker closes it and no
// run leaves one behind. An open by the thread that holds the lock fails at
// once with STATUS_POSSIBLE_DEADLOCK, as on Linux.
// Replace: a temporary file ".<hive name>.<pid>.<n>.tmp" beside the hive,
// flushed, then moved over the hive (MoveFileEx, replacing and written
// through).
#include "platform/hive_file.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/kernel_inputs.h"

namespace tr917::hive {
namespace {


NTSTATUS StatusOfError(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
        return STATUS_ACCESS_DENIED;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return STATUS_OBJECT_PATH_NOT_FOUND;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return STATUS_INSUFFICIENT_RESOURCES;
    default:
        return STATUS_REGISTRY_IO_FAILED;
    }
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string FolderOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? "." : path.substr(0, at == 0 ? 1 : at);
}

std::string NameOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the folder and its missing ancestors.
NTSTATUS MakeFolders(const std::string& folder) {
    for (size_t at = 0; at <= folder.size(); ++at) {
        if (at < folder.size() && !IsSeparator(folder[at])) continue;
        const std::string prefix = folder.substr(0, at);
        if (prefix.empty() || prefix.back() == ':' || IsFolder(prefix)) continue;
        if (!CreateDirectoryA(prefix.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return StatusOfError(GetLastError());
        }
    }
    return IsFolder(folder) ? STATUS_SUCCESS : STATUS_OBJECT_PATH_NOT_FOUND;
}

NTSTATUS CheckPlaces(const std::string& path, const std::string& folder) {
    if (NameOf(path).empty()) return STATUS_OBJECT_NAME_INVALID;
    if (!IsFolder(folder)) return STATUS_OBJECT_PATH_NOT_FOUND;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return STATUS_REGISTRY_IO_FAILED;
    }
    return STATUS_SUCCESS;
}

// The lock files this process holds, and the thread holding each.
struct HeldLocks {
    std::mutex mutex;
    std::map<std::string, DWORD> holders;
};

HeldLocks& TheHeldLocks() {
    static HeldLocks locks;
    return locks;
}

bool HeldByThisThread(const std::string& lockPath) {
    HeldLocks& locks = TheHeldLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    const auto it = locks.holders.find(lockPath);
    return it != locks.holders.end() && it->second == GetCurrentThreadId();
}

void NoteHolder(const std::string& lockPath, bool held) {
    HeldLocks& locks = TheHeldLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    if (held) {
        locks.holders[lockPath] = GetCurrentThreadId();
    } else {
        locks.holders.erase(lockPath);
    }
}

NTSTATUS TakeLock(const std::string& path, int* lockFd) {
    const std::string lockPath = path + std::string(kLockSuffix);
    if (HeldByThisThread(lockPath)) {
        return kernel_inputs::Refuse(
            "ZwCreateKey",
            "this thread still holds the hive " + path +
                " through a key it has not closed; waiting for the lock would never end",
            kernel_inputs::kStatusPossibleDeadlock);
    }
    HANDLE file = CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return StatusOfError(GetLastError());
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return StatusOfError(error);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd < 0) {
        CloseHandle(file);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    NoteHolder(lockPath, true);
    *lockFd = fd;
    return STATUS_SUCCESS;
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        return handle_ == INVALID_HANDLE_VALUE ||
               CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_;
};

std::string TemporaryPrefix(const std::string& hiveName) { return "." + hiveName + "."; }

// Only the lock's holder writes temporary files: any it finds were left by a
// process that died while saving.
void RemoveStaleTemporaries(const std::string& folder, const std::string& hiveName) {
    WIN32_FIND_DATAA entry{};
    const std::string pattern = folder + "\\" + TemporaryPrefix(hiveName) + "*.tmp";
    HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA((folder + "\\" + entry.cFileName).c_str());
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

NTSTATUS WriteTemporary(const std::string& path, std::string_view contents,
                        std::string* temporary) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = FolderOf(path) + "\\" + TemporaryPrefix(NameOf(path)) +
                             std::to_string(GetCurrentProcessId()) + ".";
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        *temporary = stem + std::to_string(counter++) + ".tmp";
        Handle file(CreateFileA(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return StatusOfError(GetLastError());
        }
        while (!contents.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(contents.size(), 1u << 20));
            if (!WriteFile(file.get(), contents.data(), chunk, &written, nullptr)) {
                return StatusOfError(GetLastError());
            }
            contents.remove_prefix(written);
        }
        if (!FlushFileBuffers(file.get()) || !file.Close()) return StatusOfError(GetLastError());
        return STATUS_SUCCESS;
    }
    return STATUS_REGISTRY_IO_FAILED;
}

}  // namespace

NTSTATUS ResolveHivePath(std::string* path) {
    const char* given = std::getenv(kHiveVariable);
    if (given != nullptr && *given != '\0') {
        *path = given;
        return STATUS_SUCCESS;
    }
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0') return STATUS_OBJECT_PATH_NOT_FOUND;
    *path = std::string(local) + "\\tr917\\machine.reg";
    return MakeFolders(FolderOf(*path));
}

// Closing the last handle of the lock file releases the lock and removes the
// file (FILE_FLAG_DELETE_ON_CLOSE).
HiveFile::~HiveFile() {
    NoteHolder(lockPath_, false);
    _close(lockFd_);
}

// A folder that cannot be written fails the replace; nothing to check first.
NTSTATUS HiveFile::Open(bool, std::unique_ptr<HiveFile>* file) {
    std::string path;
    NTSTATUS status = ResolveHivePath(&path);
    const std::string folder = FolderOf(path);
    int lockFd = -1;
    if (status == STATUS_SUCCESS) status = CheckPlaces(path, folder);
    if (status == STATUS_SUCCESS) status = TakeLock(path, &lockFd);
    if (status != STATUS_SUCCESS) return status;
    file->reset(new HiveFile(path, folder, lockFd));
    return STATUS_SUCCESS;
}

NTSTATUS HiveFile::Read(std::optional<std::string>* contents) const {
    Handle file(CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return StatusOfError(GetLastError());
        contents->reset();
        return STATUS_SUCCESS;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
            return StatusOfError(GetLastError());
        }
        if (got == 0) break;
        text.append(chunk, got);
        if (text.size() > kMaxHiveSize) return STATUS_INSUFFICIENT_RESOURCES;
    }
    *contents = std::move(text);
    return STATUS_SUCCESS;
}

NTSTATUS HiveFile::Replace(std::string_view contents) const {
    RemoveStaleTemporaries(folder_, NameOf(path_));
    std::string temporary;
    const NTSTATUS status = WriteTemporary(path_, contents, &temporary);
    if (status == STATUS_SUCCESS &&
        MoveFileExA(temporary.c_str(), path_.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return STATUS_SUCCESS;
    }
    const NTSTATUS failed = status != STATUS_SUCCESS ? status : StatusOfError(GetLastError());
    DeleteFileA(temporary.c_str());
    return failed;
}

}  // namespace tr917::hive
