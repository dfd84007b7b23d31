// SPDX-License-Identifier: MIT
// The settings a host can reach, one row each: the member of DeviceOptions
// that holds it, the option, step and JSON names, how its text is read, its
// help, the page's label, its range where the module has one, the request
// that carries it (group, flag or mask bit, block words), and its tuner
// control. The options and their refusals, the steps, argument lists and
// options' JSON, the requests and their JSON, the input notes, the tuner's
// controls and the page's labels are all made from these rows; what
// differs per setting beyond them (a reader, a text, how the record holds
// it) is a function the row names, and the few requests that are not "word
// value" (a desktop's mode change, OutputFormat's three ControlRangeSet
// bits) are code of their own in requests.cpp.
#ifndef TR917_TOOL_SETTING_TABLE_H
#define TR917_TOOL_SETTING_TABLE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "tr917.h"
#include "values.h"

namespace tool {

// Where a setting is held in DeviceOptions.
using SettingMember =
    std::variant<std::optional<int32_t> DeviceOptions::*, std::optional<uint32_t> DeviceOptions::*,
                 std::optional<Pair> DeviceOptions::*, std::optional<DesktopSize> DeviceOptions::*>;

// Which request carries a setting: the desktop as a mode change, the
// output state as SetOutputState, the rest in a VIDEOPARAMETERS set or an
// EncoderSettingSet set; kShared goes through the property set the command
// line chose (EncoderSettingSet or ControlRangeSet).
enum class RequestGroup : uint8_t { kMode, kOutputState, kVideo, kEncoder, kShared };

// What the module does with a value that it takes but does not program as
// sent, said before the calls are made: clamps it to the range, or stores
// a switch other than 0 as 1.
enum class InputNote : uint8_t { kNone, kClamped, kSwitch };

// The words of the blocks as the platform's headers declare them (a DWORD
// on Windows).
using VideoWord = decltype(VIDEOPARAMETERS::dwBrightness);
using SettingWord = decltype(EncoderSettingBlock::Color);
using SignedSettingWord = decltype(EncoderSettingBlock::ScanSizeX);

// A word of a request's block that carries a setting, by its field name.
struct BlockWord {
    const char* name = nullptr;
    std::variant<std::monostate, VideoWord VIDEOPARAMETERS::*, SettingWord EncoderSettingBlock::*,
                 SignedSettingWord EncoderSettingBlock::*>
        member;
};

// How the tuner's page offers a setting: an integer, a pair, one of a list
// of names.
enum class ControlKind : uint8_t { kInt, kPair, kChoice };

// Where the tuner reads a change's value back afterwards: from the record,
// or by a get of the request group it went through.
enum class ReadBack : uint8_t { kRecord, kVideo, kEncoder };

// The option group a setting is listed under in the help.
enum class OptionGroup : uint8_t { kDevice, kVideo, kEncoder };

struct SettingRow {
    // The option without its dashes, which is also the step's name and the
    // key of the options' JSON ("chroma-filter").
    const char* option;
    // The tuner's field ("chroma_filter") and the page's label.
    const char* field;
    const char* label;
    SettingMember member;
    // Its number in the tuner's compact settings (Setting::Field).
    uint8_t number;
    // Where it stands in the list of step names.
    uint8_t stepRank;
    OptionGroup group;
    const char* typeName;  // "N", "X,Y", "on|off"
    // Reads the text into the member of `into`; false, with *error, when it
    // is no value. `allowNone`: the standard takes "none".
    bool (*read)(std::string_view text, bool allowNone, DeviceOptions& into, std::string* error);
    // The value as an argument ("80", "100,50", "PAL-B", "800x600").
    std::string (*text)(const DeviceOptions& options);
    // The value in the options' JSON (a number, {"x", "y"}, a name).
    nlohmann::ordered_json (*json)(const DeviceOptions& options);
    // The help, unless the command gives its own (`scopeHelp`).
    std::string (*help)();
    std::string DeviceOptionScope::* scopeHelp = nullptr;
    // Offered only where the command's scope says so.
    bool DeviceOptionScope::* offered = nullptr;
    // The module's range, for a setting that has one.
    std::optional<std::pair<int32_t, int32_t>> range = std::nullopt;
    // Its request runs a pass of only the groups it feeds, so that the
    // second of two such changes rewrites all that the first wrote.
    bool rewritesOnlyItsGroups = false;
    // The request: its group, the flag (dwFlags) or mask bit (SettingMask)
    // that selects the setting, the words that carry it (x, then y) and, in
    // place of "word value", how the request shows it.
    RequestGroup request = RequestGroup::kVideo;
    uint32_t flag = 0;
    BlockWord words[2] = {};
    std::string (*describe)(const DeviceOptions& options) = nullptr;
    // For kShared: the ControlRangeSet control that carries it (the first
    // of OutputFormat's three bits).
    int8_t control = -1;
    InputNote note = InputNote::kNone;
    // The tuner's control: where it stands on the page, its kind and the
    // heading it is shown under, where its value is read back, the value as
    // the record holds it (the position as the last pass programmed it) and
    // as the get reads it back (not kRecord), in x (and y).
    uint8_t pageRank = 0;
    ControlKind kind = ControlKind::kInt;
    const char* pageGroup = nullptr;
    ReadBack readBack = ReadBack::kRecord;
    Pair (*held)(const DeviceRecord&) = nullptr;
    Pair (*got)(const VIDEOPARAMETERS&, const EncoderSettingBlock&) = nullptr;
    // An integer whose values have names: the page offers the names.
    std::span<const std::pair<int32_t, const char*>> names = {};
    // The record's word is unsigned (shown as its bits).
    bool unsignedWord = false;
    // A choice's value by its name, and the name of a value (none for a
    // standard the names lack).
    std::optional<Pair> (*choose)(const std::string&) = nullptr;
    std::optional<std::string> (*nameOf)(Pair) = nullptr;
};

// Every setting, in the order of the options.
std::span<const SettingRow> SettingRows();
// The row of the setting numbered `number` (Setting::Field), of the option
// (without dashes) `option`, of the tuner's field `field`.
const SettingRow* SettingRowOf(uint8_t number);
const SettingRow* SettingRowOfOption(std::string_view option);
const SettingRow* SettingRowOfField(std::string_view field);
// Whether `options` holds the setting of `row`.
bool Holds(const DeviceOptions& options, const SettingRow& row);
// The setting of `row` that `options` holds (it must), in x (and y for a
// pair or a desktop); an unsigned value as its bits.
Pair ValueOf(const DeviceOptions& options, const SettingRow& row);

}  // namespace tool

#endif
