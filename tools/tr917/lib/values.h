// SPDX-License-Identifier: MIT
// The values that the command line carries, how they are read, and the
// options that set them.
//
// Every reader returns the value, or nothing with an error text that names
// the bad value and says what is valid. The options are CLI11 options whose
// validator is the reader, so a bad value ends the parse with that text.
#ifndef TR917_TOOL_VALUES_H
#define TR917_TOOL_VALUES_H

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "interface/device.h"
#include "names.h"

namespace tool {

struct Pair {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Pair&, const Pair&) = default;
};

// Which private property set carries the encoder settings that both can
// carry (Color, Sharpness, ChromaFilter, LumaFilter, OutputFormat).
enum class PropertySet { kEncoderSetting, kControlRange };

// The settings a host can reach, each present when the command line gave it;
// each member is a row of the table of settings (setting_table.h), which
// says everything else about it.
struct DeviceOptions {
    // VIDEOPARAMETERS
    std::optional<uint32_t> standard;  // a VP_TV_STANDARD_* bit, or 0 ("none")
    std::optional<int32_t> flicker;
    std::optional<Pair> overscan;
    std::optional<Pair> position;
    std::optional<int32_t> brightness;
    std::optional<int32_t> contrast;
    // The property sets
    std::optional<int32_t> color;
    std::optional<int32_t> sharpness;
    std::optional<int32_t> chromaFilter;
    std::optional<int32_t> lumaFilter;
    std::optional<int32_t> outputFormat;
    std::optional<int32_t> encoderOption;
    std::optional<Pair> scanSize;
    // The host's own fields of the DeviceRecord
    std::optional<DesktopSize> desktop;
    std::optional<uint32_t> outputState;

    // Whether it holds no setting.
    bool Empty() const;
};

// The simulated chip.
struct ChipOptions {
    std::optional<uint8_t> address = tr917::kAddressPal;  // write form; nullopt: no chip on the bus
    uint16_t revision = 0x0001;
    // What the registers hold before the module runs, from 0x00 on (the
    // rest read 0); empty for a fresh chip.
    std::vector<uint8_t> registers;
};

// ---- Readers -------------------------------------------------------------

std::optional<int32_t> ReadInt32(std::string_view text, std::string* error);
std::optional<Pair> ReadPair(std::string_view text, std::string* error);
std::optional<DesktopSize> ReadDesktop(std::string_view text, std::string* error);
// A standard name; "none" (standard 0) only when allowNone.
std::optional<uint32_t> ReadStandard(std::string_view text, bool allowNone, std::string* error);
std::optional<uint32_t> ReadOutputState(std::string_view text, std::string* error);
// "on" (1), "off" (0) or a number, which the module reads as zero or not.
std::optional<int32_t> ReadSwitch(std::string_view text, std::string* error);
// A bus address byte 0..255, or kNoChip for "none".
inline constexpr int kNoChip = -1;
std::optional<int> ReadBusAddress(std::string_view text, std::string* error);
std::optional<uint16_t> ReadRevision(std::string_view text, std::string* error);
std::optional<PropertySet> ReadPropertySet(std::string_view text, std::string* error);

// ---- Options ---------------------------------------------------------------

// Which of the device options a command offers.
struct DeviceOptionScope {
    bool allowNoStandard = true;  // --standard none
    bool outputState = true;
    bool desktop = true;
    // Help texts for the two options whose effect differs between starting
    // a device and changing it.
    std::string standardHelp;
    std::string outputStateHelp;
    std::string desktopHelp;
};

// Adds --standard, --desktop, --output-state, --flicker, --overscan,
// --position, --brightness, --contrast, --color, --sharpness,
// --chroma-filter, --luma-filter, --output-format, --encoder-option and
// --scan-size, storing into `options`, which must outlive the parse.
void AddDeviceOptions(CLI::App& app, DeviceOptions& options, const DeviceOptionScope& scope);

// Adds --chip-address and --chip-revision.
void AddChipOptions(CLI::App& app, ChipOptions& chip);

// Adds --property-set.
void AddPropertySetOption(CLI::App& app, PropertySet& set);

// An option whose text is read by `read` into `target`.
template <class T, class Reader>
CLI::Option* AddRead(CLI::App& app, const std::string& name, std::optional<T>& target, Reader read,
                     const std::string& help, const std::string& typeName) {
    CLI::Option* option = app.add_option_function<std::string>(
        name,
        [&target, read](const std::string& text) {
            std::string error;
            target = read(text, &error);
        },
        help);
    option->check(CLI::Validator(
        [read](std::string& text) {
            std::string error;
            return read(text, &error) ? std::string() : error;
        },
        ""));
    option->type_name(typeName);
    return option;
}

}  // namespace tool

#endif
