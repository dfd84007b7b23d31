// SPDX-License-Identifier: MIT
// The bus as a logic analyser sees it: a plain sequence of I2C conditions and
// bytes, whatever produced it (the simulated host, a real adapter, a decoded
// capture) and whatever shows it (a VCD waveform, a comparison).
//
//   START, 0x94 ACK, 0x0C ACK, 0x1B ACK, 0x00 ACK, STOP           a 2-byte write
//   START, 0x94 ACK, 0x0C ACK, Sr, 0x95 ACK, 0x1B ACK, 0x00 NACK, STOP   a read
//
// Address bytes are in the 8-bit form (0x94 = 7-bit 0x4A, R/W bit clear).
// Nothing here knows the simulated chip.
#ifndef TR917_TOOL_WIRE_H
#define TR917_TOOL_WIRE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

struct BusEvent {
    enum class Kind : uint8_t { kStart, kRepeatedStart, kByte, kStop };
    Kind kind = Kind::kStart;
    uint8_t byte = 0;      // kByte: the eight bits, sent most significant first
    bool fromHost = true;  // kByte: the host drove the eight bits; false: the device did (read data)
    bool ack = false;      // kByte: the ninth bit was low (ACK); high is a NACK

    friend bool operator==(const BusEvent&, const BusEvent&) = default;
};

constexpr BusEvent Start() { return {BusEvent::Kind::kStart, 0, true, false}; }
constexpr BusEvent RepeatedStart() { return {BusEvent::Kind::kRepeatedStart, 0, true, false}; }
constexpr BusEvent Stop() { return {BusEvent::Kind::kStop, 0, true, false}; }
// A byte the host sends; `ack` is the device's answer.
constexpr BusEvent HostByte(uint8_t byte, bool ack) {
    return {BusEvent::Kind::kByte, byte, true, ack};
}
// A byte the device sends; `ack` is the host's answer (NACK after the last).
constexpr BusEvent DeviceByte(uint8_t byte, bool ack) {
    return {BusEvent::Kind::kByte, byte, false, ack};
}

// One access: the events from a START to its STOP, both included.
struct Access {
    std::vector<BusEvent> events;
    bool stopped = false;  // ends with a STOP (a capture may cut the last access short)

    // The first byte after the START, when there is one.
    std::optional<uint8_t> address() const;
    size_t bytes() const;

    friend bool operator==(const Access& a, const Access& b) { return a.events == b.events; }
};

// The accesses of a sequence. Events before the first START (a capture that
// began in the middle of an access) are not part of any; their number goes
// to *skipped.
std::vector<Access> SplitAccesses(const std::vector<BusEvent>& events, size_t* skipped = nullptr);

// An access as a register access of the module's protocol:
// "W 0x5E <- 0x01CD (2)", "R 0x0C -> 0x001B (2)", with where a NACK cut it
// short ("W 0x5E <- 0xCD (1), NACK at data byte 1"), and "at 0xD4" before it
// when `withAddress`. An access that does not have that form is spelled out
// as conditions and bytes: "S 0xA0 A 0x10 A Sr 0xA1 A 0x55 N P".
std::string Describe(const Access& access, bool withAddress = false);
std::string Spell(const Access& access);

// A whole register access of the module's form: every byte the host sent
// acknowledged, 1 to 4 data bytes, a STOP at the end.
struct RegisterAccess {
    bool read = false;
    uint8_t reg = 0;
    uint32_t value = 0;  // lowest byte first
    uint32_t width = 0;
};
std::optional<RegisterAccess> RegisterAccessOf(const Access& access);

// The sizes of a sequence.
struct Totals {
    size_t accesses = 0;  // STARTs that began an access (not repeated ones)
    size_t bytes = 0;     // bytes on the wire, address bytes included
};
Totals Count(const std::vector<BusEvent>& events);

// ---- Bus speed and the waveform's timing ------------------------------------

enum class Speed { k100k, k400k, k1m };

// The times the waveform gives each part of the bus cycle, in ns. SCL low
// and high make one clock period; SDA changes half-way through SCL low; a
// START holds (and a repeated START and a STOP set up) for the SCL high time;
// the bus stays free for the SCL low time between a STOP and the next START.
// Each is at least the minimum of its I2C speed mode (standard, fast, fast
// plus): tLOW 4700/1300/500, tHIGH 4000/600/260, tHD;STA and tSU;STO
// 4000/600/260, tSU;STA 4700/600/260, tSU;DAT 250/100/50, tBUF 4700/1300/500.
struct SpeedTiming {
    uint32_t hz;
    uint32_t lowNs;
    uint32_t highNs;
};
const SpeedTiming& TimingOf(Speed speed);

// "100k", "400k", "1m" (the option's values).
std::optional<Speed> ReadSpeed(std::string_view text, std::string* error);
std::string SpeedName(Speed speed);  // "100 kHz", "400 kHz", "1 MHz"

// "586 bytes in 151 accesses: 13.9 ms at 400 kHz".
std::string WireTimeText(const Totals& totals, uint64_t durationNs, Speed speed);

// ---- The text that sigrok-cli prints ---------------------------------------

// Reads the output of `sigrok-cli ... -P i2c:... -A i2c=addr-data`: one
// annotation a line ("i2c-1: Address write: 4A", "i2c-1: ACK", ...), the
// address in the decoder's default 7-bit form. Blank lines and the decoder's
// "Read"/"Write" lines carry nothing; any other line is an error that names
// it.
std::optional<std::vector<BusEvent>> ParseDecoderText(std::string_view text, std::string* error);

// The same text for a sequence, as the decoder prints it.
std::string DecoderText(const std::vector<BusEvent>& events);

}  // namespace wire

#endif
