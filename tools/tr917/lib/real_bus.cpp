// SPDX-License-Identifier: MIT
#include "real_bus.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "os.h"
#include "run_error.h"

namespace tool {

// The options are bound to the fields of `o` and filled in when the app parses, so `o` must
// outlive the parsing.
void AddBusOptions(CLI::App& app, BusOptions& o) {
    const std::string group = "Real bus";
    app.add_option("--bus", o.bus,
                   "drive a real TR917 through Linux's I2C character device: /dev/i2c-N or N "
                   "(i2cdetect -l lists the buses); default the simulated chip")
        ->type_name("BUS")
        ->group(group);
    app.add_flag("-y,--yes", o.yes, "with --bus: do not ask before writing to the bus")
        ->group(group);
    app.add_flag("--force", o.force,
                 "with --bus: use the encoder's address even when a kernel driver holds it "
                 "(I2C_SLAVE_FORCE)")
        ->group(group);
}

// The path is settled by ChoosePath in OpenRealBus; before that, this text does not tell how the
// bus will be driven.
std::string RealBus::Text() const {
    return fmt::format("{} ({})", device, i2cdev::PathName(path));
}

// Needs o.bus to hold a value. The checks run from cheap to intrusive, and the question to the
// user comes last, so it is asked only about a bus that can be used. A failure throws, so the
// result is never null.
std::unique_ptr<RealBus> OpenRealBus(const BusOptions& o, const std::string& command,
                                     bool writes) {
    if (const std::string refusal = os::RealBusRefusal(); !refusal.empty()) {
        throw UsageError(refusal);
    }
    auto real = std::make_unique<RealBus>();
    real->device = i2cdev::BusPath(*o.bus);
    if (real->device.empty()) {
        throw UsageError(fmt::format("--bus: '{}' is not an I2C bus; give /dev/i2c-N or N", *o.bus));
    }
    int error = 0;
    real->adapter = os::OpenBusAdapter(real->device, &error);
    if (!real->adapter) {
        // Errors are negative errno values. A bus that does not exist counts as a wrong argument;
        // a refused or failed open counts as a failed run.
        if (error == -ENOENT || error == -ENODEV || error == -ENXIO) {
            throw UsageError(fmt::format(
                "--bus {}: no such I2C bus (is i2c-dev loaded? modprobe i2c-dev; i2cdetect -l "
                "lists the buses)",
                real->device));
        }
        if (error == -EACCES || error == -EPERM) {
            throw RunError(fmt::format(
                "{}: permission denied; run as root or join the group that owns it (ls -l {})",
                real->device, real->device));
        }
        throw RunError(fmt::format("{}: cannot be opened: {}", real->device,
                                   i2cdev::ErrorText(error)));
    }
    unsigned long bits = 0;
    if (const int r = real->adapter->Functionality(&bits); r < 0) {
        throw RunError(fmt::format("{}: I2C_FUNCS failed: {}; is it an I2C adapter?", real->device,
                                   i2cdev::ErrorText(r)));
    }
    std::string missing;
    if (!i2cdev::ChoosePath(i2cdev::DecodeFunctions(bits), &real->path, &missing)) {
        throw RunError(fmt::format("{}: {}; the module's accesses cannot be carried",
                                   real->device, missing));
    }
    if (!o.force) {
        // The candidates are in 8-bit form and Linux wants 7 bits, hence the shift: 0x94 becomes
        // 0x4A. Passing false asks without force, so an address that a driver holds is reported as
        // EBUSY.
        for (uint8_t address : kCandidates) {
            const int r = real->adapter->SetAddress(address >> 1, false);
            if (r == -EBUSY) {
                throw RunError(fmt::format(
                    "{}: address 0x{:02x} (the module's 0x{:02X}) is held by a kernel driver "
                    "(I2C_SLAVE: EBUSY); --force uses it anyway",
                    real->device, address >> 1, address));
            }
            if (r < 0) {
                throw RunError(fmt::format("{}: I2C_SLAVE 0x{:02x}: {}", real->device, address >> 1,
                                           i2cdev::ErrorText(r)));
            }
        }
    }
    if (writes && !o.yes) {
        // The question goes to stderr, which keeps it out of redirected output.
        std::fprintf(stderr,
                     "%s will write to the TR917 at 0x94 or 0xD4 (7-bit 0x4a, 0x6a) on %s.\n"
                     "A wrong chip at these addresses may be confused by it. Continue? [y/N] ",
                     command.c_str(), real->Text().c_str());
        std::fflush(stderr);
        std::string answer;
        std::getline(std::cin, answer);
        // End of input leaves the answer empty and counts as no, so an unattended run without -y
        // stops here.
        if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) {
            throw RunError(fmt::format("not confirmed; nothing was sent to {} (-y skips the question)",
                                       real->device));
        }
    }
    real->bus = std::make_unique<i2cdev::Bus>(*real->adapter, real->path, o.force);
    return real;
}

// Reads in pieces of at most 32 bytes, the limit of an SMBus block: 40 registers from 0x10 are
// read as 32 at 0x10 and 8 at 0x30. On failure `values` keeps the pieces read so far and `error`
// is set; on success `error` is left untouched.
bool ReadRegisters(RealBus& real, uint8_t address7, uint8_t reg, size_t count,
                   std::vector<uint8_t>* values, int* error) {
    values->clear();
    // A block read carries no address of its own, so it is set on the adapter first. Plain I2C
    // messages each name theirs.
    if (real.path == i2cdev::Path::kSmbusBlock) {
        if (const int r = real.adapter->SetAddress(address7, true); r < 0) {
            *error = r;
            return false;
        }
    }
    while (values->size() < count) {
        const uint8_t from = static_cast<uint8_t>(reg + values->size());
        const size_t n = std::min<size_t>(32, count - values->size());
        std::vector<uint8_t> chunk(n, 0);
        int r = 0;
        if (real.path == i2cdev::Path::kPlainI2c) {
            // The register number and the read go in one transfer, and the bytes come back in the
            // second message.
            std::vector<i2cdev::Message> m = {{address7, false, {from}}, {address7, true, chunk}};
            r = real.adapter->Transfer(m);
            chunk = m[1].bytes;
        } else {
            r = real.adapter->BlockRead(from, chunk);
            // A short read is accepted, and the loop goes on at the next register. A read of 0
            // bytes would repeat forever, so it becomes an error.
            if (r >= 0) chunk.resize(static_cast<size_t>(r));
            if (r == 0) r = -EIO;
        }
        if (r < 0) {
            *error = r;
            return false;
        }
        values->insert(values->end(), chunk.begin(), chunk.end());
    }
    return true;
}

// Reports the holder through the callback while it waits. Failure throws, so the caller gets a
// lock that is not null and owns it.
std::unique_ptr<DeviceLock> LockDevice(const RealBus& bus, const std::vector<uint8_t>& addresses,
                                       const std::string& command) {
    std::string error;
    std::unique_ptr<DeviceLock> lock = DeviceLock::Take(
        bus.device, addresses,
        [&](uint8_t address, const std::string& holder) {
            std::fprintf(stderr, "%s: the TR917 at 0x%02X on %s is in use by %s; waiting for it\n",
                         command.c_str(), address, bus.device.c_str(), holder.c_str());
            std::fflush(stderr);
        },
        &error);
    if (!lock) throw RunError(error);
    return lock;
}

}  // namespace tool
