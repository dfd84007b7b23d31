// SPDX-License-Identifier: MIT
#include "sim/chip.h"

#include <cstdio>

#include "bus/registers.h"
#include "sim/register_text.h"

namespace sim {

// Keeps the simulated chip's registers and runs its bus side as a small state machine. Start picks
// a phase from the address byte, Write takes a register number first and data after it, and Read
// serves bytes. They share pointer_, which Start leaves alone, so a read can continue from a
// number written before it. The test-side setters go straight to registers_ and stuck_ and touch
// neither phase, pointer nor written_. The assertions stop the build when the module's register
// map numbers either pair differently.
static_assert(Chip::kRevisionLow == tr917::regs::kRevision.Number &&
              Chip::kRevisionHigh == tr917::regs::kRevision.Number + 1);
static_assert(Chip::kProbeLow == tr917::regs::kProbe.Number &&
              Chip::kProbeHigh == tr917::regs::kProbe.Number + 1);

Chip::Chip(std::optional<uint8_t> address) { SetAddress(address); }

void Chip::SetAddress(std::optional<uint8_t> address) {
    if (address) {
        // Stored in write form, so 0x95 is kept as 0x94; Start masks the same bit before it
        // compares.
        address_ = static_cast<uint8_t>(*address & 0xFEu);
    } else {
        address_.reset();
    }
}

void Chip::SetRevision(uint16_t revision) { SetWord(kRevisionLow, revision, 2); }

uint16_t Chip::revision() const { return static_cast<uint16_t>(Word(kRevisionLow, 2)); }

void Chip::SetWord(uint8_t reg, uint32_t value, uint32_t width) {
    // A width above 4 is cut to 4, because shifting a 32-bit value by 32 or more is undefined; 0
    // writes nothing.
    for (uint32_t i = 0; i < width && i < 4; ++i) {
        // The cast wraps the register number: a word at 0xFF puts its second byte into 0x00.
        registers_[static_cast<uint8_t>(reg + i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t Chip::Word(uint8_t reg, uint32_t width) const {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width && i < 4; ++i) {
        value |= static_cast<uint32_t>(registers_[static_cast<uint8_t>(reg + i)]) << (8 * i);
    }
    return value;
}

void Chip::SetStuckRead(uint8_t reg, std::optional<uint8_t> value) { stuck_[reg] = value; }

void Chip::SetProbeStuck(std::optional<uint16_t> value) {
    if (value) {
        SetStuckRead(kProbeLow, static_cast<uint8_t>(*value));
        SetStuckRead(kProbeHigh, static_cast<uint8_t>(*value >> 8));
    } else {
        SetStuckRead(kProbeLow, std::nullopt);
        SetStuckRead(kProbeHigh, std::nullopt);
    }
}

std::vector<uint8_t> Chip::WrittenRegisters() const {
    std::vector<uint8_t> regs;
    // The counter is wider than a register number, since a uint8_t could never reach 256 and end
    // the loop.
    for (size_t reg = 0; reg < written_.size(); ++reg) {
        if (written_[reg]) {
            regs.push_back(static_cast<uint8_t>(reg));
        }
    }
    return regs;
}

std::string Chip::Dump(DumpMode mode) const {
    std::string out = "   ";
    for (unsigned column = 0; column < 16; ++column) {
        char cell[4];
        std::snprintf(cell, sizeof cell, " %2x", column);
        out += cell;
    }
    out += '\n';
    for (unsigned row = 0; row < 256; row += 16) {
        char label[8];
        std::snprintf(label, sizeof label, "%02x:", row);
        out += label;
        for (unsigned column = 0; column < 16; ++column) {
            const unsigned reg = row + column;
            char cell[4];
            if (mode == DumpMode::kWrittenOnly && !written_[reg]) {
                std::snprintf(cell, sizeof cell, " --");
            } else {
                std::snprintf(cell, sizeof cell, " %02x", registers_[reg]);
            }
            out += cell;
        }
        out += '\n';
    }
    return out;
}

std::string Chip::Describe(DumpMode mode) const {
    // Values come from registers_, so a stuck read does not show in the text.
    return DescribeRegisters([this](uint8_t reg) { return registers_[reg]; },
                             [this, mode](uint8_t reg) {
                                 return mode == DumpMode::kValues || written_[reg];
                             });
}

bool Chip::Start(uint8_t addressByte) {
    // A start for another address also ends an exchange in progress: in kIdle the chip refuses
    // writes and drives no data.
    if (!address_ || (addressByte & 0xFEu) != *address_) {
        phase_ = Phase::kIdle;
        return false;
    }
    phase_ = (addressByte & 0x01u) ? Phase::kReading : Phase::kRegisterNumber;
    return true;
}

bool Chip::Write(uint8_t byte) {
    switch (phase_) {
    case Phase::kRegisterNumber:
        pointer_ = byte;
        phase_ = Phase::kWriting;
        return true;
    case Phase::kWriting:
        written_[pointer_] = true;
        if (!ReadOnly(pointer_)) {
            registers_[pointer_] = byte;
        }
        // Moves on past read-only registers too: of four bytes written from 0x31, the last lands
        // in 0x34. The uint8_t wraps from 0xFF to 0x00.
        ++pointer_;
        return true;
    case Phase::kIdle:
    case Phase::kReading:
        break;
    }
    return false;
}

uint8_t Chip::Read() {
    if (phase_ != Phase::kReading) {
        return kFloatingBus;
    }
    // The stuck value replaces the content only here; Register() and Word() still show what is
    // stored.
    const uint8_t value = stuck_[pointer_] ? *stuck_[pointer_] : registers_[pointer_];
    ++pointer_;
    return value;
}

}  // namespace sim
