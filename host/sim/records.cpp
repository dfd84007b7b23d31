// SPDX-License-Identifier: MIT
#include "sim/records.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace sim {
namespace {

// Renders the recorded steps, accesses, timing calls and events as one-line text and compares
// timing calls. The stream operators forward to ToString; an event's text is that of the record
// its kind selects. An access goes through DescribeAccess, which takes loose fields so that a
// matcher, holding no Access, can word its expectation the same way.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

bool operator==(const TimingCall& a, const TimingCall& b) {
    // The device is compared by pointer, the report byte for byte, so any padding inside it counts
    // too. Event's defaulted == relies on this operator, and compares the timing member whatever
    // the event's kind.
    return a.device == b.device && a.eight == b.eight &&
           std::memcmp(&a.report, &b.report, sizeof a.report) == 0;
}

std::string ToString(const Step& step) {
    std::string text;
    switch (step.kind) {
    case Step::Kind::kTake:
        text = "take";
        break;
    case Step::Kind::kRelease:
        text = "release";
        break;
    case Step::Kind::kSend:
        text = "send " + Hex(step.data, 2) + " [" + Hex(step.flags, 2) + "]";
        break;
    case Step::Kind::kReceive:
        text = "receive " + Hex(step.data, 2) + " [" + Hex(step.flags, 2) + "]";
        break;
    case Step::Kind::kOther:
        // The command number prints in decimal, unlike the data and flags, because only this kind
        // has no word of its own for the command.
        text = "command " + std::to_string(step.command) + " " + Hex(step.data, 2) + " [" +
               Hex(step.flags, 2) + "]";
        break;
    }
    return step.ok ? text : text + " failed";
}

std::string DescribeAccess(Access::Op op, uint8_t reg, uint32_t value, uint32_t width, bool ok) {
    if (op == Access::Op::kUnknown) {
        return ok ? "access without a register byte" : "access failed before its register byte";
    }
    std::string text = (op == Access::Op::kWrite ? "W " : "R ") + Hex(reg, 2);
    // With no data bytes the value is left out: a write to 0x0C that failed at once reads "W 0x0C
    // (0) failed".
    if (width > 0) {
        // Two hex digits per byte, so 0x19 at width 2 prints as 0x0019. The cap at four bytes
        // matches the 32-bit value; a longer access still shows its true width in the parentheses.
        const int digits = 2 * static_cast<int>(width < 4 ? width : 4);
        text += (op == Access::Op::kWrite ? " <- " : " -> ") + Hex(value, digits);
    }
    text += " (" + std::to_string(width) + ")";
    return ok ? text : text + " failed";
}

std::string ToString(const Access& access) {
    std::string text =
        DescribeAccess(access.op, access.reg, access.value, access.width, access.ok);
    // The bus address appears only on failures, and 0 means no address byte was sent. A failed
    // take therefore prints no address, while an unanswered 0xD4 ends in "at 0xD4".
    if (!access.ok && access.address != 0) {
        text += " at " + Hex(access.address, 2);
    }
    return text;
}

std::string ToString(const TimingCall& timing) {
    const TimingReport& r = timing.report;
    return "timing HT " + std::to_string(r.HorizontalTotal) + " HA " +
           std::to_string(r.HorizontalActive) + " HBS " + std::to_string(r.HorizontalBlankStart) +
           " HBE " + std::to_string(r.HorizontalBlankEnd) + " HSS " +
           std::to_string(r.HorizontalSyncStart) + " HSE " + std::to_string(r.HorizontalSyncEnd) +
           " VT " + std::to_string(r.VerticalTotal) + " VA " + std::to_string(r.VerticalActive) +
           " VBS " + std::to_string(r.VerticalBlankStart) + " VBE " +
           std::to_string(r.VerticalBlankEnd) + " VSS " + std::to_string(r.VerticalSyncStart) +
           " VSE " + std::to_string(r.VerticalSyncEnd) + " flags " + Hex(r.TimingFlags, 2) +
           " (eight " + std::to_string(timing.eight) + ")";
}

std::string ToString(const Event& event) {
    return event.kind == Event::Kind::kAccess ? ToString(event.access) : ToString(event.timing);
}

std::ostream& operator<<(std::ostream& os, const Step& step) { return os << ToString(step); }
std::ostream& operator<<(std::ostream& os, const Access& access) {
    return os << ToString(access);
}
std::ostream& operator<<(std::ostream& os, const TimingCall& timing) {
    return os << ToString(timing);
}
std::ostream& operator<<(std::ostream& os, const Event& event) { return os << ToString(event); }

}  // namespace sim
