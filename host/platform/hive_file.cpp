// SPDX-License-Identifier: MIT
#include "platform/hive_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel_inputs.h"

namespace tr917::hive {
namespace {

constexpr std::string_view kStateSubfolder = "/.local/state";  // under $HOME
constexpr std::string_view kDefaultHive = "/tr917/machine.reg";
constexpr std::string_view kTemporarySuffix = ".tmp";

NTSTATUS StatusOfErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return STATUS_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return STATUS_OBJECT_PATH_NOT_FOUND;
    case ENOMEM:
        return STATUS_INSUFFICIENT_RESOURCES;
    default:
        return STATUS_REGISTRY_IO_FAILED;
    }
}

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.release();
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now and reports whether the close succeeded.
    bool Close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string PasswordHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return "";
    }
    return found->pw_dir;
}

// The user's state folder: $XDG_STATE_HOME when it is an absolute path,
// otherwise $HOME/.local/state (the home folder from the password database
// when HOME is unset).
bool StateHome(std::string* folder) {
    const std::string xdg = Environment("XDG_STATE_HOME");
    if (xdg.starts_with('/')) {
        *folder = xdg;
        return true;
    }
    std::string home = Environment("HOME");
    if (!home.starts_with('/')) home = PasswordHome();
    if (!home.starts_with('/')) return false;
    *folder = home + std::string(kStateSubfolder);
    return true;
}

// Creates the folder and its missing ancestors, mode 0700.
NTSTATUS MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return StatusOfErrno(errno);
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return StatusOfErrno(errno);
    return S_ISDIR(st.st_mode) ? STATUS_SUCCESS : STATUS_OBJECT_PATH_NOT_FOUND;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hive reached through a symbolic link is replaced where it lies, so that
// the link stays a link.
NTSTATUS FollowLink(std::string* path) {
    struct stat st {};
    if (::lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return STATUS_SUCCESS;
    char target[PATH_MAX];
    if (::realpath(path->c_str(), target) == nullptr) return StatusOfErrno(errno);
    *path = target;
    return STATUS_SUCCESS;
}

// Everything that can be checked before the lock is taken, so that a hive
// that cannot be used leaves no lock file behind.
NTSTATUS CheckPlaces(const std::string& path, const std::string& folder, bool writable) {
    struct stat st {};
    if (NameOf(path).empty()) return STATUS_OBJECT_NAME_INVALID;
    if (::stat(folder.c_str(), &st) != 0) return StatusOfErrno(errno);
    if (!S_ISDIR(st.st_mode)) return STATUS_OBJECT_PATH_NOT_FOUND;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return STATUS_REGISTRY_IO_FAILED;
    } else if (errno != ENOENT) {
        return StatusOfErrno(errno);
    }
    if (writable && ::access(folder.c_str(), W_OK | X_OK) != 0) return StatusOfErrno(errno);
    return STATUS_SUCCESS;
}

// The lock file is removed by the holder when it releases the lock, so that
// no open leaves one behind. A process that opened the file before it was
// removed and then got its lock holds a lock on a file no longer in the
// folder: it checks, after locking, that the file it locked is still the
// one at the path, and starts again if not.
//
// A thread that asks for the lock while it holds it already (a key it has
// not closed) would wait for itself for ever: such an open fails at once
// with STATUS_POSSIBLE_DEADLOCK and a refusal that names the hive. Who holds
// the lock is kept twice: by this process, for each lock file, and in the
// lock file itself (process and thread), so that it is known also when two
// copies of this code share one process (the tool and the module it loads),
// and still when the disk is too full for the file to take it. Any other
// holder is waited for, as before.
std::string HolderText() {
    return std::to_string(::getpid()) + " " + std::to_string(::gettid()) + "\n";
}

struct HeldLocks {
    std::mutex mutex;
    std::map<std::string, std::string> holders;  // lock file -> HolderText()
};

HeldLocks& TheHeldLocks() {
    static HeldLocks locks;
    return locks;
}

bool HeldByThisThread(const std::string& lockPath, int fd) {
    const std::string me = HolderText();
    {
        HeldLocks& locks = TheHeldLocks();
        std::lock_guard<std::mutex> guard(locks.mutex);
        const auto it = locks.holders.find(lockPath);
        if (it != locks.holders.end() && it->second == me) return true;
    }
    char text[64];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    return n > 0 && std::string_view(text, static_cast<size_t>(n)) == me;
}

void NoteHolder(const std::string& lockPath, int fd, bool writable) {
    const std::string me = HolderText();
    {
        HeldLocks& locks = TheHeldLocks();
        std::lock_guard<std::mutex> guard(locks.mutex);
        locks.holders[lockPath] = me;
    }
    if (writable && ::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, me.data(), me.size(), 0);
}

void ForgetHolder(const std::string& lockPath, int fd) {
    (void)!::ftruncate(fd, 0);  // a lock file that stays names no holder
    HeldLocks& locks = TheHeldLocks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    locks.holders.erase(lockPath);
}

NTSTATUS TakeLock(const std::string& path, int* lockFd) {
    const std::string lockPath = path + std::string(kLockSuffix);
    for (;;) {
        UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
        bool writable = fd.valid();
        if (!fd.valid() && (errno == EACCES || errno == EROFS)) {
            fd = UniqueFd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        }
        if (!fd.valid()) return StatusOfErrno(errno);
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK && HeldByThisThread(lockPath, fd.get())) {
                return kernel_inputs::Refuse(
                    "ZwCreateKey",
                    "this thread still holds the hive " + path +
                        " through a key it has not closed; waiting for the lock would never end",
                    kernel_inputs::kStatusPossibleDeadlock);
            }
            while (::flock(fd.get(), LOCK_EX) != 0) {
                if (errno != EINTR) return StatusOfErrno(errno);
            }
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd.get(), &locked) != 0) return StatusOfErrno(errno);
        if (::lstat(lockPath.c_str(), &named) != 0) {
            if (errno == ENOENT) continue;  // removed by the holder before us
            return StatusOfErrno(errno);
        }
        if (locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) continue;
        NoteHolder(lockPath, fd.get(), writable);
        *lockFd = fd.release();
        return STATUS_SUCCESS;
    }
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// ".<hive name>.<pid>.<n>.tmp"
std::string TemporaryPrefix(const std::string& hiveName) { return "." + hiveName + "."; }

bool IsTemporaryOf(std::string_view entry, const std::string& hiveName) {
    const std::string prefix = TemporaryPrefix(hiveName);
    if (!entry.starts_with(prefix) || !entry.ends_with(kTemporarySuffix)) return false;
    entry.remove_prefix(prefix.size());
    entry.remove_suffix(kTemporarySuffix.size());
    const size_t dot = entry.find('.');
    return dot != std::string_view::npos && AllDigits(entry.substr(0, dot)) &&
           AllDigits(entry.substr(dot + 1));
}

// Only the holder of the lock writes temporary files, so any that the lock
// holder finds were left by a process that died while saving.
void RemoveStaleTemporaries(const std::string& folder, const std::string& hiveName) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTemporaryOf(entry->d_name, hiveName)) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

NTSTATUS CreateTemporary(const std::string& path, std::string* temporary, UniqueFd* fd) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = FolderOf(path) + "/" + TemporaryPrefix(NameOf(path)) +
                             std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        *temporary = stem + std::to_string(counter++) + std::string(kTemporarySuffix);
        *fd = UniqueFd(::open(temporary->c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd->valid()) return STATUS_SUCCESS;
        if (errno != EEXIST) return StatusOfErrno(errno);
    }
    return STATUS_REGISTRY_IO_FAILED;
}

NTSTATUS WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return StatusOfErrno(errno);
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return STATUS_SUCCESS;
}

// The new file gets the old one's permissions; a first hive gets 0666 less
// the umask.
NTSTATUS KeepMode(const std::string& path, int fd) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return STATUS_SUCCESS;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? STATUS_SUCCESS : StatusOfErrno(errno);
}

NTSTATUS FlushFolder(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return StatusOfErrno(errno);
    // Some file systems cannot flush a folder (EINVAL); nothing more to do.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) return StatusOfErrno(errno);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS ResolveHivePath(std::string* path) {
    const std::string given = Environment(kHiveVariable);
    if (!given.empty()) {
        *path = given;
        return STATUS_SUCCESS;
    }
    std::string state;
    if (!StateHome(&state)) return STATUS_OBJECT_PATH_NOT_FOUND;
    *path = state + std::string(kDefaultHive);
    return MakeFolders(FolderOf(*path));
}

// Removes the lock file while the lock is still held (see TakeLock), then
// releases the lock. In a folder that cannot be written the file stays.
HiveFile::~HiveFile() {
    ForgetHolder(lockPath_, lockFd_);
    ::unlink(lockPath_.c_str());
    ::close(lockFd_);
}

NTSTATUS HiveFile::Open(bool writable, std::unique_ptr<HiveFile>* file) {
    std::string path;
    NTSTATUS status = ResolveHivePath(&path);
    if (status == STATUS_SUCCESS) status = FollowLink(&path);
    if (status == STATUS_SUCCESS) status = CheckPlaces(path, FolderOf(path), writable);
    int lockFd = -1;
    if (status == STATUS_SUCCESS) status = TakeLock(path, &lockFd);
    if (status != STATUS_SUCCESS) return status;
    // A writer killed while saving left its temporary file; whoever opens
    // the hive to write next removes it, whether or not it saves.
    if (writable) RemoveStaleTemporaries(FolderOf(path), NameOf(path));
    file->reset(new HiveFile(path, FolderOf(path), lockFd));
    return status;
}

NTSTATUS HiveFile::Read(std::optional<std::string>* contents) const {
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT) return StatusOfErrno(errno);
        contents->reset();
        return STATUS_SUCCESS;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return StatusOfErrno(errno);
    if (!S_ISREG(st.st_mode)) return STATUS_REGISTRY_IO_FAILED;
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return StatusOfErrno(errno);
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
        if (text.size() > kMaxHiveSize) return STATUS_INSUFFICIENT_RESOURCES;
    }
    *contents = std::move(text);
    return STATUS_SUCCESS;
}

NTSTATUS HiveFile::Replace(std::string_view contents) const {
    RemoveStaleTemporaries(folder_, NameOf(path_));
    std::string temporary;
    UniqueFd fd;
    NTSTATUS status = CreateTemporary(path_, &temporary, &fd);
    if (status != STATUS_SUCCESS) return status;
    status = KeepMode(path_, fd.get());
    if (status == STATUS_SUCCESS) status = WriteAll(fd.get(), contents);
    if (status == STATUS_SUCCESS && ::fsync(fd.get()) != 0) status = StatusOfErrno(errno);
    if (status == STATUS_SUCCESS && !fd.Close()) status = StatusOfErrno(errno);
    if (status == STATUS_SUCCESS && ::rename(temporary.c_str(), path_.c_str()) != 0) {
        status = StatusOfErrno(errno);
    }
    if (status != STATUS_SUCCESS) {
        ::unlink(temporary.c_str());
        return status;
    }
    return FlushFolder(folder_);
}

}  // namespace tr917::hive
