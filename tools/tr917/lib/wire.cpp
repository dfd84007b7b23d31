// SPDX-License-Identifier: MIT
#include "wire.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

namespace wire {
namespace {

using Kind = BusEvent::Kind;

// Turns I2C bus event sequences into descriptions, register values and decoder text, and reads
// decoder text back into events. SplitAccesses cuts a sequence into accesses; Describe words one
// as a register read or write and falls back to a plain spelling for other shapes, while
// RegisterAccessOf extracts the numbers from a complete one. ParseDecoderText and DecoderText
// convert between events and the annotations of sigrok-cli's I2C decoder. The constant tables and
// Count supply the rates, labels and totals for timing texts. No state is kept between calls.
constexpr std::array<SpeedTiming, 3> kTimings = {{
    {100'000, 5000, 5000},
    {400'000, 1300, 1200},
    {1'000'000, 500, 500},
}};

// `option` is what ReadSpeed compares with the command line; `text` is what SpeedName shows.
struct SpeedLabel {
    Speed speed;
    std::string_view option;
    std::string_view text;
};
// SpeedName indexes this by the value of Speed, so the rows must stay in the enumeration's order.
constexpr std::array<SpeedLabel, 3> kSpeedNames = {{
    {Speed::k100k, "100k", "100 kHz"},
    {Speed::k400k, "400k", "400 kHz"},
    {Speed::k1m, "1m", "1 MHz"},
}};

// A value of `width` bytes, lowest first, as the register text shows it.
std::string Value(const std::vector<uint8_t>& bytes) {
    // More than four bytes do not fit the 32-bit value below, so they are listed one by one in bus
    // order.
    if (bytes.size() > 4) {
        std::string text;
        for (uint8_t b : bytes) text += fmt::format("{}0x{:02X}", text.empty() ? "" : " ", b);
        return text;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    // Two digits a byte, so the width stays visible: 0x34 then 0x12 gives 0x1234, and 0x05 then
    // 0x00 gives 0x0005. Callers handle empty data themselves.
    return fmt::format("0x{:0{}X}", value, 2 * bytes.size());
}

// The register form of an access, or nothing when it has another shape.
std::optional<std::string> RegisterForm(const Access& a) {
    const std::vector<BusEvent>& e = a.events;
    // Tests the bound as well as the kind, so the code below can probe past the end of a cut-off
    // access.
    auto isByte = [&](size_t k) { return k < e.size() && e[k].kind == Kind::kByte; };
    // A register access opens with START and a write address, bit 0 clear, even for a read,
    // because the register number has to be written first.
    if (e.empty() || e[0].kind != Kind::kStart || !isByte(1) || !e[1].fromHost ||
        (e[1].byte & 1) != 0) {
        return std::nullopt;
    }
    const uint8_t address = e[1].byte;
    // Describe recognises this text by its ending, "at the address", so the two must change
    // together.
    if (!e[1].ack) return fmt::format("0x{:02X} NACK at the address", address);
    if (!isByte(2)) {
        // The access ended, or was cut off, right after the address. Another event here, such as a
        // repeated START, has no register form.
        if (e.size() == 2 || e[2].kind == Kind::kStop) return std::string("no register byte");
        return std::nullopt;
    }
    if (!e[2].fromHost) return std::nullopt;
    const uint8_t reg = e[2].byte;
    if (!e[2].ack) return fmt::format("0x{:02X} NACK at the register byte", reg);
    size_t i = 3;
    std::vector<uint8_t> data;
    std::string tail;
    if (i < e.size() && e[i].kind == Kind::kRepeatedStart) {
        ++i;
        // The second address must be the first with the read bit set: 0x94 must be followed by
        // 0x95.
        if (!isByte(i) || !e[i].fromHost || e[i].byte != (address | 1)) return std::nullopt;
        if (!e[i].ack) return fmt::format("R 0x{:02X}, NACK at the read address 0x{:02X}", reg,
                                          e[i].byte);
        for (++i; isByte(i) && !e[i].fromHost; ++i) {
            data.push_back(e[i].byte);
            const bool last = !isByte(i + 1);
            // `last` is true when no byte follows, so this refuses both an ACKed final byte and a
            // NACKed earlier one. A read cut off after an ACKed byte therefore has no register
            // form.
            if (e[i].ack == last) return std::nullopt;  // the host ACKs all but the last
        }
        if (i < e.size() && e[i].kind != Kind::kStop) return std::nullopt;
        return fmt::format("R 0x{:02X} -> {} ({})", reg, data.empty() ? "nothing" : Value(data),
                           data.size());
    }
    for (; isByte(i) && e[i].fromHost; ++i) {
        data.push_back(e[i].byte);
        // The refused byte still counts as data, so the number in the tail is its position from 1.
        // Stepping past it lets the check after the loop see what follows.
        if (!e[i].ack) {
            tail = fmt::format(", NACK at data byte {}", data.size());
            ++i;
            break;
        }
    }
    if (i < e.size() && e[i].kind != Kind::kStop) return std::nullopt;
    if (data.empty()) return fmt::format("W 0x{:02X} (no data)", reg);
    return fmt::format("W 0x{:02X} <- {} ({}){}", reg, Value(data), data.size(), tail);
}

// Takes bare digits: "4A" gives 0x4A, while "0x4A" stops at the x and is refused. Parsing into an
// unsigned lets "100", which is 256, be refused by the range test.
std::optional<uint8_t> Hex(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || ec != std::errc() || ptr != end || value > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The carriage return is stripped at the end of a line, so text with CRLF line ends parses
    // like text with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

// The first byte as it was on the wire, with the read/write bit still in bit 0; nothing when the
// access holds no byte.
std::optional<uint8_t> Access::address() const {
    for (const BusEvent& e : events) {
        if (e.kind == Kind::kByte) return e.byte;
    }
    return std::nullopt;
}

// Address and register bytes count too, not just data.
size_t Access::bytes() const {
    size_t n = 0;
    for (const BusEvent& e : events) n += e.kind == Kind::kByte;
    return n;
}

std::vector<Access> SplitAccesses(const std::vector<BusEvent>& events, size_t* skipped) {
    std::vector<Access> accesses;
    bool open = false;
    size_t before = 0;
    for (const BusEvent& e : events) {
        // A START inside an open access begins a new one and leaves the earlier one without its
        // stopped mark. A repeated START does not match here and stays in its access.
        if (e.kind == Kind::kStart) {
            accesses.emplace_back();
            open = true;
        }
        // Events before the first START, or between a STOP and the next START, belong to no access
        // and are just counted for *skipped.
        if (!open) {
            ++before;
            continue;
        }
        accesses.back().events.push_back(e);
        if (e.kind == Kind::kStop) {
            accesses.back().stopped = true;
            open = false;
        }
    }
    if (skipped != nullptr) *skipped = before;
    return accesses;
}

// Gives, for example, "S 0x94 A 0x10 A 0x34 A P" for a one-byte register write.
std::string Spell(const Access& access) {
    std::string text;
    for (const BusEvent& e : access.events) {
        if (!text.empty()) text += ' ';
        switch (e.kind) {
            case Kind::kStart:
                text += 'S';
                break;
            case Kind::kRepeatedStart:
                text += "Sr";
                break;
            case Kind::kStop:
                text += 'P';
                break;
            case Kind::kByte:
                text += fmt::format("0x{:02X} {}", e.byte, e.ack ? 'A' : 'N');
                break;
        }
    }
    return text;
}

std::string Describe(const Access& access, bool withAddress) {
    const std::optional<std::string> form = RegisterForm(access);
    // Shapes that RegisterForm does not know are spelled out event by event, without the address
    // prefix or the cut-off note.
    if (!form) return Spell(access);
    const std::optional<uint8_t> address = access.address();
    const bool named = form->ends_with("at the address");  // names the address itself
    std::string text = withAddress && address && !named
                           ? fmt::format("at 0x{:02X}: {}", *address, *form)
                           : *form;
    if (!access.stopped) text += " (cut off before its STOP)";
    return text;
}

std::optional<RegisterAccess> RegisterAccessOf(const Access& access) {
    const std::vector<BusEvent>& e = access.events;
    // A byte the host sent and the device acknowledged; a NACK at an address or register byte thus
    // rules the access out.
    auto hostByte = [&](size_t k) {
        return k < e.size() && e[k].kind == Kind::kByte && e[k].fromHost && e[k].ack;
    };
    // The shortest match has five events: START, address, register, one data byte, STOP. The size
    // test also makes the read of e[3] below valid.
    if (!access.stopped || e.size() < 5 || e[0].kind != Kind::kStart || !hostByte(1) ||
        (e[1].byte & 1) != 0 || !hostByte(2)) {
        return std::nullopt;
    }
    RegisterAccess r;
    r.reg = e[2].byte;
    size_t i = 3;
    if (e[i].kind == Kind::kRepeatedStart) {
        if (!hostByte(i + 1) || e[i + 1].byte != (e[1].byte | 1)) return std::nullopt;
        r.read = true;
        i += 2;
    }
    // Data must come from the device in a read and from the host in a write, so a byte from the
    // wrong side ends the loop and fails the final check.
    for (; i < e.size() && e[i].kind == Kind::kByte && e[i].fromHost != r.read; ++i) {
        // A fifth byte would not fit the 32-bit value. A NACKed byte rules out a write, but not a
        // read, where the host NACKs the final byte.
        if (r.width == 4 || (!r.read && !e[i].ack)) return std::nullopt;
        // Lowest byte first: 0x34 then 0x12 gives 0x1234 with width 2.
        r.value |= static_cast<uint32_t>(e[i].byte) << (8 * r.width++);
    }
    if (r.width == 0 || i + 1 != e.size()) return std::nullopt;  // the STOP is last
    return r;
}

// Counts STARTs without splitting the sequence, so a repeated START adds no access, and bytes
// outside an access are included.
Totals Count(const std::vector<BusEvent>& events) {
    Totals t;
    for (const BusEvent& e : events) {
        t.accesses += e.kind == Kind::kStart;
        t.bytes += e.kind == Kind::kByte;
    }
    return t;
}

// Indexed by the value of Speed, so kTimings must keep the enumeration's order. In each row the
// two times add up to one clock period: 1300 + 1200 = 2500 ns at 400 kHz. The reference is to a
// constant table and stays valid for the whole run.
const SpeedTiming& TimingOf(Speed speed) { return kTimings[static_cast<size_t>(speed)]; }

std::optional<Speed> ReadSpeed(std::string_view text, std::string* error) {
    // The match is exact, case included: "400k" is found, "400K" is not.
    for (const SpeedLabel& s : kSpeedNames) {
        if (text == s.option) return s.speed;
    }
    if (error != nullptr) {
        *error = fmt::format("'{}' is not a bus speed; give 100k, 400k or 1m", text);
    }
    return std::nullopt;
}

std::string SpeedName(Speed speed) {
    return std::string(kSpeedNames[static_cast<size_t>(speed)].text);
}

std::string WireTimeText(const Totals& totals, uint64_t durationNs, Speed speed) {
    // Switches units at one millisecond: 1500000 ns gives "1.5 ms" and 250000 ns gives "250.0 us".
    const std::string time = durationNs >= 1'000'000
                                 ? fmt::format("{:.1f} ms", static_cast<double>(durationNs) / 1e6)
                                 : fmt::format("{:.1f} us", static_cast<double>(durationNs) / 1e3);
    return fmt::format("{} bytes in {} accesses: {} at {}", totals.bytes, totals.accesses, time,
                       SpeedName(speed));
}

// Goes line by line, adding an event for each START, STOP and byte line, while a later ACK or NACK
// line completes the byte before it. The order of STARTs, STOPs and bytes is not checked here, and
// empty text gives an empty list, not a failure.
std::optional<std::vector<BusEvent>> ParseDecoderText(std::string_view text, std::string* error) {
    std::vector<BusEvent> events;
    size_t lineNumber = 0;
    bool ackDue = false;  // a byte waits for its ninth bit
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // The last line may lack its newline. npos + 1 wraps to 0, so without this test the same
        // text would be read again forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        // The decoder instance ("i2c-1: ") that sigrok-cli puts before each
        // annotation.
        const size_t colon = line.find(": ");
        // Data lines such as "Data write: 10" hold ": " too, so the prefix is cut off only when
        // the line begins with "i2c".
        if (colon != std::string_view::npos && line.substr(0, 3) == "i2c") {
            line = Trim(line.substr(colon + 2));
        }
        auto fail = [&](const std::string& why) {
            if (error != nullptr) {
                *error = fmt::format("line {}: '{}' {}", lineNumber, Trim(raw), why);
            }
            return std::nullopt;
        };
        // The direction is also in the address line that follows, so these add no event.
        if (line == "Write" || line == "Read") continue;
        if (line == "ACK" || line == "NACK") {
            if (!ackDue) return fail("follows no byte");
            // ackDue is set just after a byte is added and cleared by any other event, so the last
            // event is a byte here.
            events.back().ack = line == "ACK";
            ackDue = false;
            continue;
        }
        if (line == "Start") {
            events.push_back(Start());
        } else if (line == "Start repeat") {
            events.push_back(RepeatedStart());
        } else if (line == "Stop") {
            events.push_back(Stop());
        } else {
            struct Prefix {
                std::string_view text;
                bool address;
                bool read;
            };
            constexpr std::array<Prefix, 4> kPrefixes = {{{"Address write: ", true, false},
                                                          {"Address read: ", true, true},
                                                          {"Data write: ", false, false},
                                                          {"Data read: ", false, true}}};
            bool known = false;
            for (const Prefix& p : kPrefixes) {
                if (!line.starts_with(p.text)) continue;
                const std::optional<uint8_t> value = Hex(line.substr(p.text.size()));
                // The decoder gives addresses without the read/write bit, so more than 0x7F cannot
                // be one.
                if (!value || (p.address && *value > 0x7F)) {
                    return fail(p.address ? "does not end in a 7-bit address in hex"
                                          : "does not end in a byte in hex");
                }
                // Rebuilds the byte as sent: address 4A gives 0x94 for a write and 0x95 for a
                // read.
                const uint8_t byte =
                    p.address ? static_cast<uint8_t>(*value << 1 | (p.read ? 1 : 0)) : *value;
                // The host sends the address even when it reads; just the data of a read comes
                // from the device.
                events.push_back(p.read && !p.address ? DeviceByte(byte, false)
                                                      : HostByte(byte, false));
                known = true;
                ackDue = true;
                break;
            }
            if (!known) {
                return fail(
                    "is not an annotation of the I2C decoder's addr-data row (decode with -A "
                    "i2c=addr-data)");
            }
            // Skips the reset below, which would make the byte's own ACK line fail.
            continue;
        }
        ackDue = false;
    }
    return events;
}

// Writes text that ParseDecoderText reads back, with the fixed instance name "i2c-1".
std::string DecoderText(const std::vector<BusEvent>& events) {
    std::string text;
    for (const BusEvent& e : events) {
        switch (e.kind) {
            case Kind::kStart:
                text += "i2c-1: Start\n";
                break;
            case Kind::kRepeatedStart:
                text += "i2c-1: Start repeat\n";
                break;
            case Kind::kStop:
                text += "i2c-1: Stop\n";
                break;
            case Kind::kByte: {
                // The address bytes follow a START; everything else is data.
                const bool address =
                    &e != &events.front() && ((&e)[-1].kind == Kind::kStart ||
                                              (&e)[-1].kind == Kind::kRepeatedStart);
                // An address byte carries its direction in bit 0; for data the sender decides. A
                // byte at the very front has no START before it and is written as data.
                const bool read = address ? (e.byte & 1) != 0 : !e.fromHost;
                if (address) {
                    // The shift drops the read/write bit: 0x95 is written as "Address read: 4A".
                    text += fmt::format("i2c-1: {}\ni2c-1: Address {}: {:02X}\n",
                                        read ? "Read" : "Write", read ? "read" : "write",
                                        e.byte >> 1);
                } else {
                    text += fmt::format("i2c-1: Data {}: {:02X}\n", read ? "read" : "write",
                                        e.byte);
                }
                text += e.ack ? "i2c-1: ACK\n" : "i2c-1: NACK\n";
                break;
            }
        }
    }
    return text;
}

}  // namespace wire
