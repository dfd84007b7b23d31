// SPDX-License-Identifier: MIT
#include "values.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "setting_table.h"

namespace tool {
namespace {

// Turns option text into typed values and registers the CLI11 options that carry them. Numbers go
// through two strict parsers that take the whole text or refuse it; the readers build on these
// and, on a refusal, put a message into *error and return nothing. Each option runs its reader
// twice: first in the validator, where a returned message ends the parse, then in the callback,
// which stores the value into a struct of the caller's. The callbacks hold references, so those
// structs must live until the parse is over.
constexpr std::string_view kIntRange = "a decimal integer from -2147483648 to 2147483647";

// A decimal integer of type T, the whole text and nothing else.
template <class T>
std::optional<T> Decimal(std::string_view text) {
    // front() needs at least one character, so empty text is refused first. A lone "+" becomes
    // empty on the next line and is refused by from_chars.
    if (text.empty()) return std::nullopt;
    // from_chars takes no leading plus sign, so it is dropped here: "+70" reads as 70.
    if (text.front() == '+') text.remove_prefix(1);
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    // A number outside T's range sets ec, and leftover characters leave ptr short of end: "70%"
    // stops at the percent sign and is refused.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A decimal number or a 0x hexadecimal one.
std::optional<uint32_t> Unsigned(std::string_view text) {
    // from_chars wants hexadecimal digits without their prefix, hence the + 2 below. A bare "0x"
    // is too short for this branch and fails in Decimal, which stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
        if (ec != std::errc() || ptr != end) return std::nullopt;
        return value;
    }
    return Decimal<uint32_t>(text);
}

void Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::optional<int32_t> ReadInt32(std::string_view text, std::string* error) {
    if (auto value = Decimal<int32_t>(text)) return value;
    Fail(error, fmt::format("'{}' is not a whole number in range; give {}", text, kIntRange));
    return std::nullopt;
}

std::optional<Pair> ReadPair(std::string_view text, std::string* error) {
    // Splits at the first comma, so "1,2,3" leaves "2,3" as the second part, which Decimal
    // refuses. A blank beside the comma is refused too.
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        auto x = Decimal<int32_t>(text.substr(0, comma));
        auto y = Decimal<int32_t>(text.substr(comma + 1));
        if (x && y) return Pair{*x, *y};
    }
    Fail(error, fmt::format("'{}' is not X,Y; give two whole numbers with a comma between them, "
                            "each {}, for example 100,50",
                            text, kIntRange));
    return std::nullopt;
}

std::optional<DesktopSize> ReadDesktop(std::string_view text, std::string* error) {
    // Checks the form and the 32-bit range, not whether the size is a usual one: "800X600" gives
    // 800 and 600, and "0x0" passes.
    const size_t x = text.find_first_of("xX");
    if (x != std::string_view::npos) {
        auto width = Decimal<uint32_t>(text.substr(0, x));
        auto height = Decimal<uint32_t>(text.substr(x + 1));
        if (width && height) return DesktopSize{*width, *height};
    }
    Fail(error, fmt::format("'{}' is not WIDTHxHEIGHT; give two whole numbers from 0 to "
                            "4294967295 with an x between them, for example 800x600 (the module "
                            "times 640x480, 720x480, 720x576 and 800x600, and any other size up to "
                            "800x600 as 800x600)",
                            text));
    return std::nullopt;
}

std::optional<uint32_t> ReadStandard(std::string_view text, bool allowNone, std::string* error) {
    if (auto bit = StandardBitOf(text)) return bit;
    // A present 0 means no standard; the empty optional means the text was refused.
    if (allowNone && (text == "none" || text == "NONE")) return 0u;
    Fail(error, fmt::format("unknown TV standard '{}'; valid: {}{}", text, StandardNameList(),
                            allowNone ? ", none" : ""));
    return std::nullopt;
}

std::optional<uint32_t> ReadOutputState(std::string_view text, std::string* error) {
    if (auto state = OutputStateOf(text)) return state;
    Fail(error, fmt::format("unknown output state '{}'; valid: {}", text, kOutputStateList));
    return std::nullopt;
}

std::optional<int32_t> ReadSwitch(std::string_view text, std::string* error) {
    if (text == "on") return 1;
    if (text == "off") return 0;
    // A number is kept as given, not reduced to 0 or 1: "2" gives 2.
    if (auto value = Decimal<int32_t>(text)) return value;
    Fail(error, fmt::format("'{}' is neither on nor off nor a number; give on, off, or {}", text,
                            kIntRange));
    return std::nullopt;
}

std::optional<int> ReadBusAddress(std::string_view text, std::string* error) {
    if (text == "none") return kNoChip;
    // The range check comes before the narrowing: "0x100" is 256 and is refused rather than cut to
    // 0. The result is an int so that kNoChip, -1, lies outside the byte values.
    if (auto value = Unsigned(text); value && *value <= 0xFF) return static_cast<int>(*value);
    Fail(error, fmt::format("'{}' is not a bus address; give a byte such as 0x94 or 0xD4 (the "
                            "two the module looks at), or none for a bus without a TR917",
                            text));
    return std::nullopt;
}

std::optional<uint16_t> ReadRevision(std::string_view text, std::string* error) {
    if (auto value = Unsigned(text); value && *value <= 0xFFFF) {
        return static_cast<uint16_t>(*value);
    }
    Fail(error, fmt::format("'{}' is not a chip revision; give a 16-bit number, 0 to 65535 or "
                            "0x0000 to 0xFFFF",
                            text));
    return std::nullopt;
}

std::optional<PropertySet> ReadPropertySet(std::string_view text, std::string* error) {
    if (text == "encoder-setting") return PropertySet::kEncoderSetting;
    if (text == "control-range") return PropertySet::kControlRange;
    Fail(error,
         fmt::format("unknown property set '{}'; valid: encoder-setting, control-range", text));
    return std::nullopt;
}

void AddDeviceOptions(CLI::App& app, DeviceOptions& o, const DeviceOptionScope& scope) {
    // Indexed by a row's group at the end of the loop, so the order here must match the values of
    // that enumeration.
    static constexpr const char* kGroups[] = {"Device (the host's fields of the DeviceRecord)",
                                              "TV output (VIDEOPARAMETERS)",
                                              "Encoder settings (the private property sets)"};
    for (const SettingRow& row : SettingRows()) {
        // A null `offered` means the option does not depend on the scope.
        if (row.offered != nullptr && !(scope.*row.offered)) continue;
        const bool allowNone = scope.allowNoStandard;
        // This runs during the parse, after the function has returned. The row is held by
        // reference, so the table must still exist then; the flag is copied, so the scope need
        // not.
        auto read = [&row, allowNone](std::string_view text, DeviceOptions& into,
                                      std::string* error) {
            return row.read(text, allowNone, into, error);
        };
        // The callback drops the reader's result and message because the validator below has
        // already accepted the same text.
        CLI::Option* option = app.add_option_function<std::string>(
            std::string("--") + row.option,
            [&o, read](const std::string& text) { read(text, o, nullptr); },
            row.scopeHelp != nullptr ? scope.*row.scopeHelp : row.help());
        option->check(CLI::Validator(
            [read](std::string& text) {
                // The reader stores what it reads, so the check gives it a throwaway struct and
                // leaves the caller's options untouched. To CLI11 an empty string means accepted,
                // and other text is the error.
                DeviceOptions scratch;
                std::string error;
                return read(text, scratch, &error) ? std::string() : error;
            },
            ""));
        option->type_name(row.typeName)->group(kGroups[static_cast<size_t>(row.group)]);
    }
}

void AddChipOptions(CLI::App& app, ChipOptions& chip) {
    const std::string group = "Simulated chip";
    CLI::Option* address = app.add_option_function<std::string>(
        "--chip-address",
        [&chip](const std::string& text) {
            // The dereference relies on the check attached below: CLI11 validates before it runs
            // the callback. kNoChip becomes an empty address; other values are 0 to 255 and fit
            // the cast.
            const int value = *ReadBusAddress(text, nullptr);
            chip.address = value == kNoChip ? std::nullopt
                                            : std::optional<uint8_t>(static_cast<uint8_t>(value));
        },
        "the bus address (write form) at which the simulated TR917 answers, or none; default "
        "0x94 (the module then defaults to PAL-B; at 0xD4 to NTSC-M)");
    address->check(CLI::Validator(
        [](std::string& text) {
            std::string error;
            return ReadBusAddress(text, &error) ? std::string() : error;
        },
        ""));
    address->type_name("ADDR|none")->group(group);
    CLI::Option* revision = app.add_option_function<std::string>(
        "--chip-revision",
        [&chip](const std::string& text) { chip.revision = *ReadRevision(text, nullptr); },
        "the chip revision in registers 0x32/0x33; default 0x0001 (0 makes the module leave "
        "register 0x8D alone)");
    // Must stay attached, since the callback above dereferences the reader's result without a
    // test.
    revision->check(CLI::Validator(
        [](std::string& text) {
            std::string error;
            return ReadRevision(text, &error) ? std::string() : error;
        },
        ""));
    revision->type_name("N")->group(group);
}

void AddPropertySetOption(CLI::App& app, PropertySet& set) {
    CLI::Option* option = app.add_option_function<std::string>(
        "--property-set",
        [&set](const std::string& text) { set = *ReadPropertySet(text, nullptr); },
        "which private property set carries Color, Sharpness, ChromaFilter, LumaFilter and "
        "OutputFormat: encoder-setting (default; saved in the hive) or control-range (not "
        "saved); EncoderOption and the scan sizes always go through EncoderSettingSet");
    option->check(CLI::Validator(
        [](std::string& text) {
            std::string error;
            return ReadPropertySet(text, &error) ? std::string() : error;
        },
        ""));
    option->type_name("SET")->group("Encoder settings (the private property sets)");
}

}  // namespace tool
