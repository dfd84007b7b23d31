// SPDX-License-Identifier: MIT
// A simulated TR917: 256 8-bit registers behind a serial-bus slave.
//
// The chip has two faces.
//
//   Test side: configuration (bus address, chip revision, registers that do
//   not read back) and direct register access. Nothing done through this
//   face is a bus transfer: it is not recorded and never marks a register
//   as written.
//
//   Bus side: Start/Write/Read/Stop, the conditions that the simulated host
//   (sim/host.h) derives from the module's byte steps. Start takes the
//   address byte; in write direction the first byte after it sets the
//   register pointer and every later byte is stored at the pointer, which
//   then increments (wrapping after 0xFF); in read direction every byte read
//   comes from the pointer, which then increments. A repeated start keeps the
//   pointer, so "write register number, restart in read form, read" reads
//   from that register on.
//
// Registers 0x32/0x33 hold the chip revision (low byte first) and ignore
// bus writes (their numbers are those of the module's register map, which
// chip.cpp checks). Every other register stores what the bus writes to it.
#ifndef TR917_SIM_CHIP_H
#define TR917_SIM_CHIP_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Chip {
public:
    static constexpr uint8_t kDefaultAddress = 0x94;
    static constexpr uint8_t kRevisionLow = 0x32;
    static constexpr uint8_t kRevisionHigh = 0x33;
    static constexpr uint8_t kProbeLow = 0x00;
    static constexpr uint8_t kProbeHigh = 0x01;
    // What a read returns when no chip drives the bus.
    static constexpr uint8_t kFloatingBus = 0xFF;

    // `address` is the write form (bit 0 clear) at which the chip answers;
    // nullopt for a bus on which no chip answers at all.
    explicit Chip(std::optional<uint8_t> address = kDefaultAddress);

    // ---- Test side ------------------------------------------------------

    // Bit 0 of `address` is ignored: the chip answers at both forms.
    void SetAddress(std::optional<uint8_t> address);
    std::optional<uint8_t> address() const { return address_; }

    // The value of registers 0x32 (low byte) and 0x33 (high byte).
    void SetRevision(uint16_t revision);
    uint16_t revision() const;

    void SetRegister(uint8_t reg, uint8_t value) { registers_[reg] = value; }
    uint8_t Register(uint8_t reg) const { return registers_[reg]; }

    // `width` (1..4) consecutive registers from `reg`, lowest byte first,
    // as the module moves multi-byte values: SetWord(0x0C, 0x001B) puts 0x1B
    // into 0x0C and 0x00 into 0x0D.
    void SetWord(uint8_t reg, uint32_t value, uint32_t width = 2);
    uint32_t Word(uint8_t reg, uint32_t width = 2) const;

    // Bus reads of `reg` return `value` instead of the register's content;
    // bus writes are still stored. nullopt restores normal reads.
    void SetStuckRead(uint8_t reg, std::optional<uint8_t> value);
    // The probe register pair 0x00/0x01 reads `value` (low byte from 0x00)
    // whatever is written to it; nullopt makes it read back again.
    void SetProbeStuck(std::optional<uint16_t> value);

    // Whether a bus write reached `reg` (read-only registers included: the
    // write arrived even though it changed nothing).
    bool Written(uint8_t reg) const { return written_[reg]; }
    std::vector<uint8_t> WrittenRegisters() const;
    void ClearWritten() { written_.fill(false); }

    enum class DumpMode {
        kValues,       // every register's value
        kWrittenOnly,  // values of written registers, "--" for the others
    };
    // The registers in i2cdump layout: a header line, then sixteen rows of
    // sixteen registers, "00: 1b 00 ...".
    std::string Dump(DumpMode mode = DumpMode::kValues) const;
    // The registers of the module's register map by name, with their fields
    // (sim/register_text.h), one line each; kWrittenOnly leaves out those
    // whose first register was not written.
    std::string Describe(DumpMode mode = DumpMode::kValues) const;

    // ---- Bus side -------------------------------------------------------

    // A start or repeated start with `addressByte`. True when the chip
    // acknowledges, that is when bits 7..1 match its address.
    bool Start(uint8_t addressByte);
    // A byte sent to the chip. True when acknowledged: the chip must have
    // been addressed in write direction.
    bool Write(uint8_t byte);
    // A byte read from the chip; kFloatingBus when it was not addressed in
    // read direction.
    uint8_t Read();
    // The end of an exchange: the chip stops listening.
    void Stop() { phase_ = Phase::kIdle; }

    uint8_t pointer() const { return pointer_; }

private:
    enum class Phase { kIdle, kRegisterNumber, kWriting, kReading };

    static bool ReadOnly(uint8_t reg) { return reg == kRevisionLow || reg == kRevisionHigh; }

    std::optional<uint8_t> address_;
    std::array<uint8_t, 256> registers_{};
    std::array<bool, 256> written_{};
    std::array<std::optional<uint8_t>, 256> stuck_{};
    Phase phase_ = Phase::kIdle;
    uint8_t pointer_ = 0;
};

}  // namespace sim

#endif
