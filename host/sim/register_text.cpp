// SPDX-License-Identifier: MIT
#include "sim/register_text.h"

#include <cstdio>
#include <cstring>

#include "bus/registers.h"

namespace sim {
namespace {

namespace regs = tr917::regs;

// Translates raw register values into names and numbers using the register map. DescribeFields
// words one value, FieldChanges lists what differs between two, and DescribeRegisters dumps the
// chosen registers from a byte source. Registers with fields are told field by field, others as
// one decoded number. Fields sharing a group are told together, at the group's first field, which
// works only while they sit next to each other in the map.
std::string Number(const regs::Register& r, uint32_t value) {
    return std::to_string(regs::Decode(r, value));
}

// Groups match by their text, not by pointer. A field without a group matches nothing, not even
// another such field.
bool SameGroup(const regs::Field& a, const regs::Field& b) {
    return a.Group != nullptr && b.Group != nullptr && std::strcmp(a.Group, b.Group) == 0;
}

// The set bits of the group that begins at field i: "format-1|format-2", or
// "" when none is set.
std::string GroupBits(const regs::Register& r, uint8_t i, uint32_t value) {
    std::string set;
    // Stops at the first field of a different group, so a member listed further on would begin a
    // second run.
    for (uint8_t j = i; j < r.FieldCount && SameGroup(r.Fields[j], r.Fields[i]); ++j) {
        if (r.Fields[j].Get(value) == 0) continue;
        if (!set.empty()) set += '|';
        set += r.Fields[j].Name;
    }
    return set;
}

std::string FieldsText(const regs::Register& r, uint32_t value) {
    std::string text;
    auto add = [&text](const std::string& part) {
        if (!text.empty()) text += ' ';
        text += part;
    };
    for (uint8_t i = 0; i < r.FieldCount; ++i) {
        const regs::Field& f = r.Fields[i];
        if (f.Group != nullptr) {
            if (i > 0 && SameGroup(r.Fields[i - 1], f)) continue;  // printed with the first
            const std::string set = GroupBits(r, i, value);
            if (!set.empty()) add(std::string(f.Group) + "=" + set);
        } else if (f.Get(value) != 0) {
            // A one-bit field prints just its name, a wider one name=value; zero fields are
            // dropped, and a value with none left reads "clear".
            add(f.High == f.Low ? std::string(f.Name)
                                : std::string(f.Name) + "=" + std::to_string(f.Get(value)));
        }
    }
    return text.empty() ? "clear" : text;
}

std::string Text(const regs::Register& r, uint32_t value) {
    if (r.FieldCount > 0) return FieldsText(r, value);
    return std::string(r.Name) + "=" + Number(r, value);
}

}  // namespace

std::string DescribeFields(uint8_t reg, uint32_t value, uint32_t width) {
    const regs::Register* r = regs::Find(reg);
    // The field layout holds only for a whole register, so an unknown number or a partial access
    // gives an empty string.
    if (r == nullptr || r->Width != width) return {};
    return Text(*r, value);
}

std::vector<FieldChange> FieldChanges(uint8_t reg, uint32_t expected, uint32_t captured,
                                      uint32_t width) {
    std::vector<FieldChange> changes;
    const regs::Register* r = regs::Find(reg);
    // An empty list can mean equal values, an unknown register or a width that doesn't match;
    // callers can't tell these apart from the result.
    if (r == nullptr || r->Width != width || expected == captured) return changes;
    if (r->FieldCount == 0) {
        changes.push_back({r->Name, Number(*r, expected), Number(*r, captured)});
        return changes;
    }
    uint32_t covered = 0;
    for (uint8_t i = 0; i < r->FieldCount; ++i) {
        const regs::Field& f = r->Fields[i];
        // Must come before the group skip below, or the later members of a group would be reported
        // again as bits outside the fields.
        covered |= f.Mask();
        if (f.Group != nullptr) {
            if (i > 0 && SameGroup(r->Fields[i - 1], f)) continue;  // told with the first
            const std::string e = GroupBits(*r, i, expected), c = GroupBits(*r, i, captured);
            // A group makes one change: going from only its first bit to only its second gives
            // both names in one entry, not one cleared and one set.
            if (e != c) changes.push_back({f.Group, e.empty() ? "none" : e, c.empty() ? "none" : c});
        } else if (f.Get(expected) == f.Get(captured)) {
            continue;
        } else if (f.High == f.Low) {
            changes.push_back({f.Name, f.Get(expected) ? "set" : "clear",
                               f.Get(captured) ? "set" : "clear"});
        } else {
            changes.push_back({f.Name, std::to_string(f.Get(expected)),
                               std::to_string(f.Get(captured))});
        }
    }
    // Differences in bits that no field claims still get told. With fields covering 0x00FF at
    // width 2, 0x0100 against 0x0300 gives "0x0100" and "0x0300".
    if ((expected & ~covered) != (captured & ~covered)) {
        char e[16], c[16];
        std::snprintf(e, sizeof e, "0x%0*X", 2 * static_cast<int>(width), expected & ~covered);
        std::snprintf(c, sizeof c, "0x%0*X", 2 * static_cast<int>(width), captured & ~covered);
        changes.push_back({"bits outside the fields", e, c});
    }
    return changes;
}

const char* RegisterName(uint8_t reg) {
    const regs::Register* r = regs::Find(reg);
    return r == nullptr ? nullptr : r->Name;
}

std::string DescribeRegisters(const std::function<uint8_t(uint8_t)>& byteAt,
                              const std::function<bool(uint8_t)>& shown) {
    std::string out;
    for (const regs::Register& r : regs::kRegisterMap) {
        if (!shown(r.Number)) continue;
        uint32_t value = 0;
        for (uint32_t i = 0; i < r.Width; ++i) {
            // The lowest register number holds the lowest byte: 0x34 at r.Number and 0x12 at the
            // next make 0x1234.
            value |= static_cast<uint32_t>(byteAt(static_cast<uint8_t>(r.Number + i))) << (8 * i);
        }
        char line[64];
        std::snprintf(line, sizeof line, "0x%02X %-15s 0x%0*X  ", r.Number, r.Name,
                      2 * static_cast<int>(r.Width), static_cast<unsigned>(value));
        out += line;
        // Appended outside the fixed buffer, since the field text has no set limit and snprintf
        // would cut it.
        out += Text(r, value);
        out += '\n';
    }
    return out;
}

}  // namespace sim
