// SPDX-License-Identifier: MIT
// An advisory lock on a TR917 on a real bus, so that two tools (tune,
// program, dump, detect, in any number of processes) never interleave their
// accesses to one chip: each holds the lock of the bus and address for the
// length of a pass, and the second waits, told which process holds it.
//
// Lock: an exclusive flock() on "tr917-<bus>-<address>.lock" in the lock
// folder ($TR917_LOCK_DIR, else /run/lock), holding the holder's pid and
// command line. The holder removes the file before it releases the lock, so
// that no run leaves one behind; a waiter that then gets the lock on the
// removed file sees that it is no longer the one at the path and starts
// again (the pattern of the hive's lock). A holder that dies leaves a file
// without a lock, which the next taker takes over.
#ifndef TR917_TOOL_DEVICE_LOCK_H
#define TR917_TOOL_DEVICE_LOCK_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tool {

class DeviceLock {
public:
    // The folder of the lock files.
    static std::string Folder();
    // The lock file of `address` (write form) on `bus` ("/dev/i2c-1").
    static std::string FileOf(const std::string& bus, uint8_t address);

    // Takes the locks of `bus` at `addresses`, in ascending order (so two
    // takers of several never wait for each other in a circle), waiting as
    // long as another process holds one; `waiting` is called before each
    // wait with "process PID (COMMAND)", or "another process" when the
    // holder has not written its name yet. Nothing, with *error, when a lock
    // file cannot be made.
    static std::unique_ptr<DeviceLock> Take(
        const std::string& bus, std::vector<uint8_t> addresses,
        const std::function<void(uint8_t address, const std::string& holder)>& waiting,
        std::string* error);

    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    struct Held {
        std::string path;
        int fd;
    };
    DeviceLock() = default;
    std::vector<Held> held_;
};

// This process as a holder: "process PID (COMMAND LINE)".
std::string HolderText();

}  // namespace tool

#endif
