// SPDX-License-Identifier: MIT
// The machine hive on disk: where it lies, its lock, reading it and
// replacing it atomically. The registry stand-in holds one HiveFile for each
// open key, from ZwCreateKey to ZwClose.
//
// Where: the path in the environment variable TR917_HIVE, read at every
// open; when it is unset or empty, $XDG_STATE_HOME/tr917/machine.reg, or
// $HOME/.local/state/tr917/machine.reg when XDG_STATE_HOME is unset (or not
// an absolute path). The folders of the default path are created when
// missing (mode 0700); the folder of a TR917_HIVE path must exist.
//
// Lock: an exclusive flock() on the sidecar file "<hive>.lock" in the same
// folder (the hive itself cannot carry it: every save puts a new file in its
// place). It is taken before the hive is read and held until the HiveFile is
// destroyed, so that one read-modify-write excludes every other. The holder
// removes the lock file before it releases the lock: a read or a save leaves
// no lock file behind (see TakeLock for why that is safe). The holder's
// process and thread ids stand in the lock file while it holds it; an open by
// that same thread fails at once with STATUS_POSSIBLE_DEADLOCK instead of
// waiting for itself.
//
// Replace: the new text goes to a temporary file ".<hive name>.<pid>.<n>.tmp"
// in the same folder, which is flushed to disk and renamed over the hive;
// then the folder is flushed. A crash leaves the old hive or the new one,
// never a mixture; a temporary file that a crash left behind is removed by
// the next open for writing (the module's load at start-up opens its key
// so), and by the next replace.
#ifndef TR917_PLATFORM_HIVE_FILE_H
#define TR917_PLATFORM_HIVE_FILE_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/registry.h"

namespace tr917::hive {

inline constexpr const char* kHiveVariable = "TR917_HIVE";
inline constexpr std::string_view kLockSuffix = ".lock";
inline constexpr size_t kMaxHiveSize = size_t{64} << 20;  // bytes
inline constexpr int kTemporaryAttempts = 100;  // names tried for a temporary file

// The hive's path as the next open would use it, or a failure status.
NTSTATUS ResolveHivePath(std::string* path);

class HiveFile {
public:
    // Resolves the hive's path, checks it, and takes the lock. writable:
    // the caller means to replace the hive, so its folder must be writable.
    static NTSTATUS Open(bool writable, std::unique_ptr<HiveFile>* file);

    ~HiveFile();
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    const std::string& path() const { return path_; }

    // The hive's bytes, or nothing when there is no hive file yet.
    NTSTATUS Read(std::optional<std::string>* contents) const;

    // Puts contents in the hive's place, atomically and durably.
    NTSTATUS Replace(std::string_view contents) const;

private:
    HiveFile(std::string path, std::string folder, int lockFd)
        : path_(std::move(path)),
          folder_(std::move(folder)),
          lockPath_(path_ + std::string(kLockSuffix)),
          lockFd_(lockFd) {}

    std::string path_;
    std::string folder_;
    std::string lockPath_;
    int lockFd_;
};

}  // namespace tr917::hive

#endif
