// SPDX-License-Identifier: MIT
// Names the tool shows and accepts: TV standards, output states, the
// standard families of the setup computations, and the fields of the records
// that cross between host and module.
#ifndef TR917_TOOL_NAMES_H
#define TR917_TOOL_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/defaults.h"
#include "tr917.h"

namespace tool {

struct StandardName {
    std::string_view name;     // as typed: "pal-b"
    std::string_view display;  // as shown: "PAL-B"
    uint32_t bit;              // VP_TV_STANDARD_*
};

// The nine standards the module supports, in the order of the TV-standard
// bits' usual listing (NTSC-M, NTSC-J, PAL-B, D, G, H, I, M, N).
const std::vector<StandardName>& Standards();

// The standard with this name (case-insensitive), or nullopt.
std::optional<uint32_t> StandardBitOf(std::string_view name);
// "ntsc-m, ntsc-j, pal-b, ...".
std::string StandardNameList();
// "pal-b" for a known bit, "none" for 0, nullopt otherwise.
std::optional<std::string> StandardNameOf(uint32_t bit);
// "PAL-B", "none", or "0x00008000" for a word that is no single standard.
std::string StandardDisplay(uint32_t bit);

// The five families of the setup computations (StandardIndex 0..4), each
// with the names of the standards that map to it.
struct StandardFamily {
    int32_t index;
    std::string_view display;  // "PAL-B/D/G/H/I"
    std::vector<std::string_view> names;
};
const std::vector<StandardFamily>& StandardFamilies();

// Output states: "on", "blank", "off", "disabled".
std::optional<uint32_t> OutputStateOf(std::string_view name);
std::string OutputStateName(uint32_t state);  // "state 7" when out of range
inline constexpr std::string_view kOutputStateList = "on, blank, off, disabled";

// The four desktop sizes that have timing of their own.
struct DesktopSize {
    uint32_t width;
    uint32_t height;
    friend bool operator==(const DesktopSize&, const DesktopSize&) = default;
};
inline constexpr DesktopSize kExactDesktops[] = {{640, 480}, {720, 480}, {720, 576}, {800, 600}};
inline constexpr DesktopSize kFallbackDesktop = {tr917::kFallbackDesktopWidth,
                                                  tr917::kFallbackDesktopHeight};

// The thirteen words of a TimingReport by their field names, in order.
struct TimingField {
    std::string_view name;
    uint32_t TimingReport::*member;
};
const std::vector<TimingField>& TimingFields();

// "0x4E".
std::string RegisterName(uint32_t reg);

}  // namespace tool

#endif
