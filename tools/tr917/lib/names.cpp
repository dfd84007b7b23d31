// SPDX-License-Identifier: MIT
#include "names.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tool {
namespace {

// Translates between the words a user types or reads and the numbers behind them, for TV
// standards, output states, timing fields and registers. The standards' lookups walk the one table
// in Standards() from the top, so a new row there reaches parsing, listing and display together.
// Typed names are compared through SameText, which ignores case; a name or number without a match
// gives nullopt or a numeric text, never an error.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const std::vector<StandardName>& Standards() {
    // Built on the first call and kept until the program ends, so references to it and its string
    // views stay valid. The row order is also the order of StandardNameList.
    static const std::vector<StandardName> standards = {
        {"ntsc-m", "NTSC-M", VP_TV_STANDARD_NTSC_M}, {"ntsc-j", "NTSC-J", VP_TV_STANDARD_NTSC_M_J},
        {"pal-b", "PAL-B", VP_TV_STANDARD_PAL_B},    {"pal-d", "PAL-D", VP_TV_STANDARD_PAL_D},
        {"pal-g", "PAL-G", VP_TV_STANDARD_PAL_G},    {"pal-h", "PAL-H", VP_TV_STANDARD_PAL_H},
        {"pal-i", "PAL-I", VP_TV_STANDARD_PAL_I},    {"pal-m", "PAL-M", VP_TV_STANDARD_PAL_M},
        {"pal-n", "PAL-N", VP_TV_STANDARD_PAL_N},
    };
    return standards;
}

std::optional<uint32_t> StandardBitOf(std::string_view name) {
    for (const StandardName& s : Standards()) {
        // Only the typed form is compared, but ignoring case lets "PAL-B" match too. "none" is not
        // accepted, though StandardNameOf gives it for 0.
        if (SameText(s.name, name)) return s.bit;
    }
    return std::nullopt;
}

std::string StandardNameList() {
    std::string list;
    for (const StandardName& s : Standards()) {
        if (!list.empty()) list += ", ";
        list += s.name;
    }
    return list;
}

std::optional<std::string> StandardNameOf(uint32_t bit) {
    if (bit == 0) return "none";
    for (const StandardName& s : Standards()) {
        // The whole word must be equal, so a mask with two standards set matches no row.
        if (s.bit == bit) return std::string(s.name);
    }
    return std::nullopt;
}

std::string StandardDisplay(uint32_t bit) {
    if (bit == 0) return "none";
    for (const StandardName& s : Standards()) {
        if (s.bit == bit) return std::string(s.display);
    }
    return fmt::format("0x{:08X}", bit);
}

const std::vector<StandardFamily>& StandardFamilies() {
    // Each of the nine names in Standards() stands in exactly one family; a standard added there
    // needs a place here as well, spelled the same.
    static const std::vector<StandardFamily> families = {
        {0, "NTSC-M", {"ntsc-m"}},
        {1, "PAL-B/D/G/H/I", {"pal-b", "pal-d", "pal-g", "pal-h", "pal-i"}},
        {2, "NTSC-J", {"ntsc-j"}},
        {3, "PAL-M", {"pal-m"}},
        {4, "PAL-N", {"pal-n"}},
    };
    return families;
}

std::optional<uint32_t> OutputStateOf(std::string_view name) {
    // The position in this array is the state number returned, so the order must agree with the Tv
    // constants that OutputStateName switches on, and the loop's bound with the array's length.
    static constexpr std::string_view names[] = {"on", "blank", "off", "disabled"};
    for (uint32_t state = 0; state < 4; ++state) {
        if (SameText(names[state], name)) return state;
    }
    return std::nullopt;
}

std::string OutputStateName(uint32_t state) {
    switch (state) {
        case TvOn:
            return "on";
        case TvBlank:
            return "blank";
        case TvOff:
            return "off";
        case TvDisabled:
            return "disabled";
        default:
            return fmt::format("state {}", state);
    }
}

const std::vector<TimingField>& TimingFields() {
    // Each row pairs a label with a pointer to member, so a caller can print or fill a report in a
    // loop through report.*field.member.
    static const std::vector<TimingField> fields = {
        {"HorizontalTotal", &TimingReport::HorizontalTotal},
        {"HorizontalActive", &TimingReport::HorizontalActive},
        {"HorizontalBlankStart", &TimingReport::HorizontalBlankStart},
        {"HorizontalBlankEnd", &TimingReport::HorizontalBlankEnd},
        {"HorizontalSyncStart", &TimingReport::HorizontalSyncStart},
        {"HorizontalSyncEnd", &TimingReport::HorizontalSyncEnd},
        {"VerticalTotal", &TimingReport::VerticalTotal},
        {"VerticalActive", &TimingReport::VerticalActive},
        {"VerticalBlankStart", &TimingReport::VerticalBlankStart},
        {"VerticalBlankEnd", &TimingReport::VerticalBlankEnd},
        {"VerticalSyncStart", &TimingReport::VerticalSyncStart},
        {"VerticalSyncEnd", &TimingReport::VerticalSyncEnd},
        {"TimingFlags", &TimingReport::TimingFlags},
    };
    return fields;
}

// Two digits are a minimum: 5 gives 0x05, 0x123 gives 0x123.
std::string RegisterName(uint32_t reg) { return fmt::format("0x{:02X}", reg); }

}  // namespace tool
