// SPDX-License-Identifier: MIT
#include "device_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tool {
namespace {

// Keeps processes from using the same bus addresses at once, with one locked file for each
// address. Take acquires the files in ascending order and returns an object that holds them all
// until it is destroyed. The holder writes its process number and command line into each file it
// can write, and a process that has to wait reads that text to say whom it waits for. The
// destructor removes the files and releases the locks, and Take's check of the file's identity
// depends on that removal.
std::string CommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // The arguments are separated by null bytes, so "tr917\0tune" becomes "tr917 tune". The null
    // bytes at the end are removed first, or they would turn into spaces.
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// What the holder wrote into its lock file.
std::string ReadHolder(int fd) {
    // At most 511 bytes are read. The holder empties the file before writing, so a reader can find
    // it empty and then falls back to a general phrase.
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return "another process";
    std::string text(buffer, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text.empty() ? "another process" : text;
}

}  // namespace

std::string HolderText() {
    return fmt::format("process {} ({})", static_cast<long>(::getpid()), CommandLine());
}

std::string DeviceLock::Folder() {
    const char* folder = std::getenv("TR917_LOCK_DIR");
    // A variable that is set but empty counts as not set.
    return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/run/lock");
}

// Bus "/dev/i2c-1" and address 0x4A give "tr917-i2c-1-0x4A.lock" in the lock folder. Slashes are
// replaced, so the bus name cannot add a folder to the path.
std::string DeviceLock::FileOf(const std::string& bus, uint8_t address) {
    std::string name = bus.rfind("/dev/", 0) == 0 ? bus.substr(5) : bus;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    }
    return fmt::format("{}/tr917-{}-0x{:02X}.lock", Folder(), name, address);
}

std::unique_ptr<DeviceLock> DeviceLock::Take(
    const std::string& bus, std::vector<uint8_t> addresses,
    const std::function<void(uint8_t, const std::string&)>& waiting, std::string* error) {
    std::sort(addresses.begin(), addresses.end());
    // Sorting gives all processes the same order, so two of them cannot each hold a lock the other
    // waits for. Duplicates have to go because flock belongs to the open file: a second open of
    // the same path would wait for this process's own lock.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::unique_ptr<DeviceLock> lock(new DeviceLock());
    const std::string holder = HolderText() + "\n";
    for (uint8_t address : addresses) {
        const std::string path = FileOf(bus, address);
        for (;;) {
            bool writable = true;
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
            // A file made by another user may be readable but not writable. flock also works on a
            // descriptor opened for reading, so the lock can still be taken, without the holder's
            // text.
            if (fd < 0 && errno == EACCES) {
                writable = false;
                fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            }
            if (fd < 0) {
                *error = fmt::format(
                    "the device lock {} cannot be made ({}); give a writable folder in "
                    "TR917_LOCK_DIR",
                    path, std::strerror(errno));
                return nullptr;
            }
            // The first attempt does not block, which gives the chance to report the holder before
            // the wait begins.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK) {
                    *error = fmt::format("the device lock {} cannot be taken ({})", path,
                                         std::strerror(errno));
                    ::close(fd);
                    return nullptr;
                }
                waiting(address, ReadHolder(fd));
                while (::flock(fd, LOCK_EX) != 0) {
                    // A signal can interrupt the wait; the call is then simply repeated.
                    if (errno != EINTR) {
                        *error = fmt::format("the device lock {} cannot be taken ({})", path,
                                             std::strerror(errno));
                        ::close(fd);
                        return nullptr;
                    }
                }
            }
            // The lock may be on a file whose name is already gone, while another process has
            // created and locked a new file at that path. Comparing device and inode numbers shows
            // whether the path still leads to the locked file.
            struct stat locked {};
            struct stat named {};
            if (::fstat(fd, &locked) != 0 || ::lstat(path.c_str(), &named) != 0 ||
                locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
                ::close(fd);  // removed by its holder while we waited: again
                continue;
            }
            if (writable) {
                // The name is for waiters only; the lock holds without it.
                const bool written = ::ftruncate(fd, 0) == 0 &&
                                   ::pwrite(fd, holder.data(), holder.size(), 0) ==
                                       static_cast<ssize_t>(holder.size());
                static_cast<void>(written);
            }
            // Once stored here, the descriptor belongs to the object. If a later address fails,
            // returning nullptr destroys the object and so releases the locks taken so far.
            lock->held_.push_back({path, fd});
            break;
        }
    }
    return lock;
}

DeviceLock::~DeviceLock() {
    // Each file is unlinked while its lock is still held. If it were closed first, another process
    // could lock the file and then have its name removed.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        ::unlink(it->path.c_str());
        ::close(it->fd);
    }
}

}  // namespace tool
