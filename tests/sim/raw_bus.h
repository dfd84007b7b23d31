// SPDX-License-Identifier: MIT
// Drives a simulated host's callbacks by hand, one step at a time, the way a
// module would (or, for the checker's tests, the way it must not).
#ifndef TR917_TESTS_SIM_RAW_BUS_H
#define TR917_TESTS_SIM_RAW_BUS_H

#include <cstdint>
#include <cstring>

#include "sim/host.h"

namespace sim_test {

class RawBus {
public:
    explicit RawBus(uint32_t busHandle) : busHandle_(busHandle) { Clear(); }

    BusRequest& request() { return *current_; }
    // Later steps use the other request object (or the main one again).
    void UseOther() { current_ = &other_; }
    void UseMain() { current_ = &main_; }

    void Clear() {
        std::memset(&main_, 0, sizeof main_);
        std::memset(&other_, 0, sizeof other_);
    }
    void Poke(size_t offset, uint8_t value) {
        reinterpret_cast<uint8_t*>(current_)[offset] = value;
    }

    // Clears the request, then takes the bus. Returns Status.
    uint32_t Take() {
        Clear();
        return TakeAsIs();
    }
    uint32_t TakeAsIs() {
        sim::BusLock(busHandle_, 1, current_);
        return current_->Status;
    }
    void Lock(uint32_t take) { sim::BusLock(busHandle_, take, current_); }
    void Release() { sim::BusLock(busHandle_, 0, current_); }

    uint32_t Command(uint32_t command, uint8_t data, uint32_t flags) {
        current_->Command = command;
        current_->Data = data;
        current_->Flags = flags;
        sim::BusTransfer(busHandle_, current_);
        return current_->Status;
    }
    uint32_t Send(uint8_t data, uint32_t flags) { return Command(BUS_COMMAND_SEND, data, flags); }
    uint32_t Receive(uint32_t flags) {
        current_->Command = BUS_COMMAND_RECEIVE;
        current_->Flags = flags;
        sim::BusTransfer(busHandle_, current_);
        return current_->Status;
    }

    // A well-formed register write; true when every step went through.
    bool Write(uint8_t address, uint8_t reg, uint32_t value, uint32_t width) {
        bool ok = Take() == 0;
        ok = ok && Send(address, 0x11) == 0;
        ok = ok && Send(reg, 0x10) == 0;
        for (uint32_t i = 0; ok && i < width; ++i) {
            ok = Send(static_cast<uint8_t>(value >> (8 * i)), i + 1 == width ? 0x12 : 0x10) == 0;
        }
        Release();
        return ok;
    }

    // A well-formed register read; true when every step went through.
    bool Read(uint8_t address, uint8_t reg, uint32_t* value, uint32_t width) {
        bool ok = Take() == 0;
        ok = ok && Send(address, 0x11) == 0;
        ok = ok && Send(reg, 0x20) == 0;
        ok = ok && Send(static_cast<uint8_t>(address | 1), 0x11) == 0;
        uint32_t result = 0;
        for (uint32_t i = 0; ok && i < width; ++i) {
            ok = Receive(i + 1 == width ? 0x22 : 0x10) == 0;
            result |= static_cast<uint32_t>(current_->Data) << (8 * i);
        }
        Release();
        if (ok) {
            *value = result;
        }
        return ok;
    }

private:
    uint32_t busHandle_;
    BusRequest main_;
    BusRequest other_;
    BusRequest* current_ = &main_;
};

}  // namespace sim_test

#endif
