/*
 * Renders register values as text from the module's register map. Both public functions end in
 * Text, which lists the fields of a register that has them and otherwise prints its name and
 * decoded number. DescribeFields takes a value already put together, while DescribeRegisters
 * builds each one from single bytes first.
 */
#include "sim/register_text.h"

#include <cstdio>
#include <cstring>

#include "bus/registers.h"

namespace sim {
namespace {

namespace regs = tr917::regs;

std::string Number(const regs::Register& r, uint32_t value) {
    return std::to_string(regs::Decode(r, value));
}

bool SameGroup(const regs::Field& a, const regs::Field& b) {
    // Two fields without a group do not count as sharing one. Names are compared by content, so
    // equal names need not be the same pointer.
    return a.Group != nullptr && b.Group != nullptr && std::strcmp(a.Group, b.Group) == 0;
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
            // Looks only at the previous field, so a group's fields must be adjacent in the map; a
            // split group would print once for each run.
            if (i > 0 && SameGroup(r.Fields[i - 1], f)) continue;  // printed with the first
            std::string set;
            for (uint8_t j = i; j < r.FieldCount && SameGroup(r.Fields[j], f); ++j) {
                if (r.Fields[j].Get(value) == 0) continue;
                if (!set.empty()) set += '|';
                set += r.Fields[j].Name;
            }
            if (!set.empty()) add(std::string(f.Group) + "=" + set);
        } else if (f.Get(value) != 0) {
            // A one-bit field can only be 1 here, so its name alone says it; a wider one needs its
            // number.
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
    if (r == nullptr || r->Width != width) return {};
    return Text(*r, value);
}

std::string DescribeRegisters(const std::function<uint8_t(uint8_t)>& byteAt,
                              const std::function<bool(uint8_t)>& shown) {
    std::string out;
    for (const regs::Register& r : regs::kRegisterMap) {
        if (!shown(r.Number)) continue;
        uint32_t value = 0;
        for (uint32_t i = 0; i < r.Width; ++i) {
            // Lowest byte first from consecutive register numbers: 0x38 at 0x0C and 0x01 at 0x0D
            // give 0x0138.
            value |= static_cast<uint32_t>(byteAt(static_cast<uint8_t>(r.Number + i))) << (8 * i);
        }
        char line[64];
        std::snprintf(line, sizeof line, "0x%02X %-15s 0x%0*X  ", r.Number, r.Name,
                      2 * static_cast<int>(r.Width), static_cast<unsigned>(value));
        out += line;
        out += Text(r, value);
        out += '\n';
    }
    return out;
}

}  // namespace sim
