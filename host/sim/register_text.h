// SPDX-License-Identifier: MIT
// Register values as text, from the module's register map (bus/registers.h):
// what the trace prints beside the raw bytes, and the chip's registers by
// name.
//
//   DescribeFields(0x0C, 0x0038, 2)  "output=format-1|format-2 active"
//   DescribeFields(0x5E, 0x03CD, 2)  "white-level=823"
//   DescribeFields(0x34, 0x0000, 2)  "clear"
//
// A register with fields prints those that are not 0, a field of a group
// as the group's list of set bits; one without fields prints its name and
// the number its value carries (the 10-bit level of a split register, the
// signed scaler word). An access of another width than the register's, or
// to a register the module does not touch, has no text.
#ifndef TR917_SIM_REGISTER_TEXT_H
#define TR917_SIM_REGISTER_TEXT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

std::string DescribeFields(uint8_t reg, uint32_t value, uint32_t width);

// One line per register of the map, "0x0C control       0x0020  active",
// from the bytes that `byteAt` gives; registers for which `shown` is false
// are left out.
std::string DescribeRegisters(const std::function<uint8_t(uint8_t)>& byteAt,
                              const std::function<bool(uint8_t)>& shown);

// One field (or group of fields) whose value differs between two values of a
// register, in the words of DescribeFields: for 0x0C, 0x0038 against
// 0x0018, {"active", "set", "clear"}; for 0x5E, 0x01CD against 0x01CE,
// {"white-level", "821", "825"}; for a group, {"output", "format-1|format-2",
// "none"}; bits no field holds, {"bits outside the fields", "0x0000",
// "0x0040"}. Empty when the values are equal, or the register is not in the
// map or of another width.
struct FieldChange {
    std::string field;
    std::string expected;
    std::string captured;
};
std::vector<FieldChange> FieldChanges(uint8_t reg, uint32_t expected, uint32_t captured,
                                      uint32_t width);

// The register's name in the map, or nullptr.
const char* RegisterName(uint8_t reg);

}  // namespace sim

#endif
