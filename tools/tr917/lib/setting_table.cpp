// SPDX-License-Identifier: MIT
#include "setting_table.h"

#include <fmt/format.h>

#include <type_traits>
#include <vector>

#include "report.h"
#include "position.h"
#include "program/program.h"
#include "setup/defaults.h"

namespace tool {
namespace {

using json = nlohmann::ordered_json;
using O = DeviceOptions;

// A member's text read by `reader`.
template <auto member, auto reader>
bool Read(std::string_view text, bool, DeviceOptions& o, std::string* error) {
    o.*member = reader(text, error);
    return (o.*member).has_value();
}

bool ReadStandardInto(std::string_view text, bool allowNone, DeviceOptions& o, std::string* error) {
    o.standard = ReadStandard(text, allowNone, error);
    return o.standard.has_value();
}

template <auto member>
std::string Number(const DeviceOptions& o) {
    return std::to_string(*(o.*member));
}
template <auto member>
std::string PairText(const DeviceOptions& o) {
    return fmt::format("{},{}", (o.*member)->x, (o.*member)->y);
}
template <auto member>
json NumberJson(const DeviceOptions& o) {
    return *(o.*member);
}
template <auto member>
json PairJson(const DeviceOptions& o) {
    return json{{"x", (o.*member)->x}, {"y", (o.*member)->y}};
}

std::string RangeHelp(const char* name, int32_t lo, int32_t hi, const char* rest) {
    return fmt::format("{}, {}..{}{}", name, lo, hi, rest);
}

// The switches as the tool's options name them, and the output formats by
// the control word's output bits that each sets (the register map's fields).
constexpr std::pair<int32_t, const char*> kSwitchNames[] = {{0, "off"}, {1, "on"}};
constexpr std::pair<int32_t, const char*> kOutputFormatNames[] = {
    {1, "1: format-1 (0x0010)"},
    {2, "2: format-2 (0x0008)"},
    {3, "3: no output bit"},
    {4, "4: format-4 (0x0400)"},
};

Pair One(int64_t x) { return {static_cast<int32_t>(x), 0}; }
Pair Two(int64_t x, int64_t y) { return {static_cast<int32_t>(x), static_cast<int32_t>(y)}; }
uint32_t Bits(int32_t n) { return static_cast<uint32_t>(n); }
std::optional<Pair> OneOf(std::optional<uint32_t> v) {
    return v ? std::optional<Pair>(One(*v)) : std::nullopt;
}

const std::vector<SettingRow>& Rows() {
    using namespace tr917;
    using R = const DeviceRecord&;
    using V = const VIDEOPARAMETERS&;
    using E = const EncoderSettingBlock&;

    static const std::vector<SettingRow> rows = {
        {.option = "standard", .field = "standard", .label = "TV standard",
         .member = &O::standard, .number = 1, .stepRank = 2, .group = OptionGroup::kVideo,
         .typeName = "NAME", .read = ReadStandardInto,
         .text = [](const O& o) { return StandardNameOf(*o.standard).value_or("none"); },
         .json = [](const O& o) { return StandardJson(*o.standard); },
         .help = nullptr, .scopeHelp = &DeviceOptionScope::standardHelp,
         .request = RequestGroup::kVideo, .flag = VP_FLAGS_TV_STANDARD,
         .words = {{"dwTVStandard", &VIDEOPARAMETERS::dwTVStandard}},
         .describe = [](const O& o) {
             return fmt::format("dwTVStandard {} (0x{:08X})", StandardDisplay(*o.standard), *o.standard);
         },
         .pageRank = 2, .kind = ControlKind::kChoice, .pageGroup = "VIDEOPARAMETERS", .readBack = ReadBack::kVideo,
         .held = [](R r) { return One(r.TvStandard); },
         .got = [](V v, E) { return One(v.dwTVStandard); },
         .choose = [](const std::string& n) { return OneOf(StandardBitOf(n)); },
         .nameOf = [](Pair p) { return StandardNameOf(Bits(p.x)); }},
        {.option = "desktop", .field = "desktop", .label = "Desktop", .member = &O::desktop,
         .number = 14, .stepRank = 1, .group = OptionGroup::kDevice, .typeName = "WxH",
         .read = Read<&O::desktop, ReadDesktop>,
         .text = [](const O& o) { return fmt::format("{}x{}", o.desktop->width, o.desktop->height); },
         .json = [](const O& o) { return json{{"width", o.desktop->width}, {"height", o.desktop->height}}; },
         .help = nullptr, .scopeHelp = &DeviceOptionScope::desktopHelp,
         .offered = &DeviceOptionScope::desktop,
         .request = RequestGroup::kMode, .flag = VP_FLAGS_TV_MODE,
         .pageRank = 1, .kind = ControlKind::kChoice, .pageGroup = "Desktop (a mode change)", .readBack = ReadBack::kRecord,
         .held = [](R r) { return Two(r.DesktopWidth, r.DesktopHeight); },
         .choose = [](const std::string& n) {
             std::string error;
             const std::optional<DesktopSize> d = ReadDesktop(n, &error);
             return d ? std::optional<Pair>(Two(d->width, d->height)) : std::nullopt;
         },
         .nameOf = [](Pair p) { return std::optional<std::string>(fmt::format("{}x{}", Bits(p.x), Bits(p.y))); }},
        {.option = "output-state", .field = "output_state", .label = "Output state",
         .member = &O::outputState, .number = 15, .stepRank = 0, .group = OptionGroup::kDevice,
         .typeName = "STATE", .read = Read<&O::outputState, ReadOutputState>,
         .text = [](const O& o) { return OutputStateName(*o.outputState); },
         .json = [](const O& o) { return json(OutputStateName(*o.outputState)); },
         .help = nullptr, .scopeHelp = &DeviceOptionScope::outputStateHelp,
         .offered = &DeviceOptionScope::outputState,
         .request = RequestGroup::kOutputState,
         .pageRank = 0, .kind = ControlKind::kChoice, .pageGroup = "Output state (SetOutputState)", .readBack = ReadBack::kRecord,
         .held = [](R r) { return One(r.OutputState); },
         .choose = [](const std::string& n) { return OneOf(OutputStateOf(n)); },
         .nameOf = [](Pair p) { return std::optional<std::string>(OutputStateName(Bits(p.x))); }},
        {.option = "flicker", .field = "flicker", .label = "Flicker filter", .member = &O::flicker,
         .number = 2, .stepRank = 3, .group = OptionGroup::kVideo, .typeName = "N",
         .read = Read<&O::flicker, ReadInt32>, .text = Number<&O::flicker>,
         .json = NumberJson<&O::flicker>,
         .help = [] {
             return RangeHelp("flicker filter", kFlickerFilterMin, kFlickerFilterMax,
                              " (the module clamps other values); VP_FLAGS_FLICKER");
         },
         .range = std::pair{kFlickerFilterMin, kFlickerFilterMax}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kVideo, .flag = VP_FLAGS_FLICKER,
         .words = {{"dwFlickerFilter", &VIDEOPARAMETERS::dwFlickerFilter}}, .note = InputNote::kClamped,
         .pageRank = 5, .kind = ControlKind::kInt, .pageGroup = "VIDEOPARAMETERS", .readBack = ReadBack::kVideo,
         .held = [](R r) { return One(r.FlickerFilter); },
         .got = [](V v, E) { return One(v.dwFlickerFilter); }},
        {.option = "overscan", .field = "overscan", .label = "Overscan", .member = &O::overscan,
         .number = 3, .stepRank = 4, .group = OptionGroup::kVideo, .typeName = "X,Y",
         .read = Read<&O::overscan, ReadPair>, .text = PairText<&O::overscan>,
         .json = PairJson<&O::overscan>,
         .help = [] {
             return fmt::format("dwOverScanX,dwOverScanY; {0},{0} makes the pass use the fixed "
                                "scan sizes {1},{2}; VP_FLAGS_OVERSCAN",
                                kOverscanFixedSizes, kFixedScanSizeX, kFixedScanSizeY);
         },
         // The module takes any value; the page offers these.
         .range = std::pair{0, 1000},
         .request = RequestGroup::kVideo, .flag = VP_FLAGS_OVERSCAN,
         .words = {{"dwOverScanX", &VIDEOPARAMETERS::dwOverScanX}, {"dwOverScanY", &VIDEOPARAMETERS::dwOverScanY}},
         .pageRank = 6, .kind = ControlKind::kPair, .pageGroup = "VIDEOPARAMETERS", .readBack = ReadBack::kVideo,
         .held = [](R r) { return Two(r.OverscanX, r.OverscanY); },
         .got = [](V v, E) { return Two(v.dwOverScanX, v.dwOverScanY); }},
        {.option = "position", .field = "position", .label = "Position", .member = &O::position,
         .number = 4, .stepRank = 5, .group = OptionGroup::kVideo, .typeName = "X,Y",
         .read = Read<&O::position, ReadPair>, .text = PairText<&O::position>,
         .json = PairJson<&O::position>,
         .help = [] {
             return std::string(
                 "picture position X,Y; X is read on a scale of 0..200, Y is clamped to its "
                 "range, a negative value is stored as 0; VP_FLAGS_POSITION");
         },
         .request = RequestGroup::kVideo, .flag = VP_FLAGS_POSITION,
         .words = {{"dwPositionX", &VIDEOPARAMETERS::dwPositionX}, {"dwPositionY", &VIDEOPARAMETERS::dwPositionY}},
         .pageRank = 7, .kind = ControlKind::kPair, .pageGroup = "VIDEOPARAMETERS", .readBack = ReadBack::kVideo,
         .held = [](R r) { return ProgrammedPosition(r); },
         .got = [](V v, E) { return Two(v.dwPositionX, v.dwPositionY); }},
        {.option = "brightness", .field = "brightness", .label = "Brightness",
         .member = &O::brightness, .number = 5, .stepRank = 6, .group = OptionGroup::kVideo,
         .typeName = "N", .read = Read<&O::brightness, ReadInt32>, .text = Number<&O::brightness>,
         .json = NumberJson<&O::brightness>,
         .help = [] {
             return RangeHelp("brightness", kBrightnessMin, kBrightnessMax,
                              " (the module clamps other values); VP_FLAGS_BRIGHTNESS");
         },
         .range = std::pair{kBrightnessMin, kBrightnessMax}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kVideo, .flag = VP_FLAGS_BRIGHTNESS,
         .words = {{"dwBrightness", &VIDEOPARAMETERS::dwBrightness}}, .note = InputNote::kClamped,
         .pageRank = 3, .kind = ControlKind::kInt, .pageGroup = "VIDEOPARAMETERS", .readBack = ReadBack::kVideo,
         .held = [](R r) { return One(r.Brightness); }, .got = [](V v, E) { return One(v.dwBrightness); }},
        {.option = "contrast", .field = "contrast", .label = "Contrast", .member = &O::contrast,
         .number = 6, .stepRank = 7, .group = OptionGroup::kVideo, .typeName = "N",
         .read = Read<&O::contrast, ReadInt32>, .text = Number<&O::contrast>,
         .json = NumberJson<&O::contrast>,
         .help = [] {
             return RangeHelp("contrast", kContrastMin, kContrastMax,
                              " (the module clamps other values); VP_FLAGS_CONTRAST");
         },
         .range = std::pair{kContrastMin, kContrastMax}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kVideo, .flag = VP_FLAGS_CONTRAST,
         .words = {{"dwContrast", &VIDEOPARAMETERS::dwContrast}}, .note = InputNote::kClamped,
         .pageRank = 4, .kind = ControlKind::kInt, .pageGroup = "VIDEOPARAMETERS", .readBack = ReadBack::kVideo,
         .held = [](R r) { return One(r.Contrast); }, .got = [](V v, E) { return One(v.dwContrast); }},
        {.option = "color", .field = "color", .label = "Color", .member = &O::color, .number = 7,
         .stepRank = 8, .group = OptionGroup::kEncoder, .typeName = "N",
         .read = Read<&O::color, ReadInt32>, .text = Number<&O::color>,
         .json = NumberJson<&O::color>,
         .help = [] {
             return RangeHelp("Color (colour saturation)", kColorMin, kColorMax,
                              "; the sets refuse other values");
         },
         .range = std::pair{kColorMin, kColorMax}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kShared, .flag = SETTING_COLOR, .words = {{"Color", &EncoderSettingBlock::Color}}, .control = CONTROL_COLOR,
         .pageRank = 8, .kind = ControlKind::kInt, .pageGroup = "Encoder settings", .readBack = ReadBack::kEncoder,
         .held = [](R r) { return One(r.State.Color); }, .got = [](V, E e) { return One(e.Color); }},
        {.option = "sharpness", .field = "sharpness", .label = "Sharpness",
         .member = &O::sharpness, .number = 8, .stepRank = 9, .group = OptionGroup::kEncoder,
         .typeName = "N", .read = Read<&O::sharpness, ReadInt32>, .text = Number<&O::sharpness>,
         .json = NumberJson<&O::sharpness>,
         .help = [] {
             return RangeHelp("Sharpness", kSharpnessMin, kSharpnessMax,
                              "; the sets refuse other values");
         },
         .range = std::pair{kSharpnessMin, kSharpnessMax}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kShared, .flag = SETTING_SHARPNESS,
         .words = {{"Sharpness", &EncoderSettingBlock::Sharpness}}, .control = CONTROL_SHARPNESS,
         .pageRank = 9, .kind = ControlKind::kInt, .pageGroup = "Encoder settings", .readBack = ReadBack::kEncoder,
         .held = [](R r) { return One(r.State.Sharpness); }, .got = [](V, E e) { return One(e.Sharpness); }},
        {.option = "chroma-filter", .field = "chroma_filter", .label = "Chroma filter",
         .member = &O::chromaFilter, .number = 9, .stepRank = 10, .group = OptionGroup::kEncoder,
         .typeName = "on|off", .read = Read<&O::chromaFilter, ReadSwitch>,
         .text = Number<&O::chromaFilter>, .json = NumberJson<&O::chromaFilter>,
         .help = [] { return std::string("ChromaFilter: on, off, or a number (not 0 is on)"); },
         .range = std::pair{0, 1}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kShared, .flag = SETTING_CHROMA_FILTER,
         .words = {{"ChromaFilter", &EncoderSettingBlock::ChromaFilter}}, .control = CONTROL_CHROMA_FILTER, .note = InputNote::kSwitch,
         .pageRank = 10, .kind = ControlKind::kInt, .pageGroup = "Encoder settings", .readBack = ReadBack::kEncoder,
         .held = [](R r) { return One(r.State.ChromaFilter); },
         .got = [](V, E e) { return One(e.ChromaFilter); }, .names = kSwitchNames,
         .unsignedWord = true},
        {.option = "luma-filter", .field = "luma_filter", .label = "Luma filter",
         .member = &O::lumaFilter, .number = 10, .stepRank = 11, .group = OptionGroup::kEncoder,
         .typeName = "on|off", .read = Read<&O::lumaFilter, ReadSwitch>,
         .text = Number<&O::lumaFilter>, .json = NumberJson<&O::lumaFilter>,
         .help = [] { return std::string("LumaFilter: on, off, or a number (not 0 is on)"); },
         .range = std::pair{0, 1}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kShared, .flag = SETTING_LUMA_FILTER,
         .words = {{"LumaFilter", &EncoderSettingBlock::LumaFilter}}, .control = CONTROL_LUMA_FILTER, .note = InputNote::kSwitch,
         .pageRank = 11, .kind = ControlKind::kInt, .pageGroup = "Encoder settings", .readBack = ReadBack::kEncoder,
         .held = [](R r) { return One(r.State.LumaFilter); },
         .got = [](V, E e) { return One(e.LumaFilter); }, .names = kSwitchNames,
         .unsignedWord = true},
        {.option = "output-format", .field = "output_format", .label = "Output format",
         .member = &O::outputFormat, .number = 11, .stepRank = 12, .group = OptionGroup::kEncoder,
         .typeName = "N", .read = Read<&O::outputFormat, ReadInt32>,
         .text = Number<&O::outputFormat>, .json = NumberJson<&O::outputFormat>,
         .help = [] {
             return fmt::format(
                 "OutputFormat, {}..{} (output bits 0x0010, 0x0008, none, 0x0400 of the control "
                 "word); EncoderSettingSet refuses other values, ControlRangeSet sends 0..7 as "
                 "three bits",
                 kOutputFormatMin, kOutputFormatMax);
         },
         .range = std::pair{static_cast<int32_t>(kOutputFormatMin),
                            static_cast<int32_t>(kOutputFormatMax)},
         .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kShared, .flag = SETTING_OUTPUT_FORMAT,
         .words = {{"OutputFormat", &EncoderSettingBlock::OutputFormat}}, .control = CONTROL_OUTPUT_BIT4,
         .pageRank = 12, .kind = ControlKind::kInt, .pageGroup = "Encoder settings", .readBack = ReadBack::kEncoder,
         .held = [](R r) { return One(r.State.OutputFormat); },
         .got = [](V, E e) { return One(e.OutputFormat); }, .names = kOutputFormatNames,
         .unsignedWord = true},
        {.option = "encoder-option", .field = "encoder_option", .label = "Encoder option",
         .member = &O::encoderOption, .number = 12, .stepRank = 13,
         .group = OptionGroup::kEncoder, .typeName = "on|off",
         .read = Read<&O::encoderOption, ReadSwitch>, .text = Number<&O::encoderOption>,
         .json = NumberJson<&O::encoderOption>,
         .help = [] {
             return std::string(
                 "EncoderOption (register 0x45): on, off, or a number (not 0 is on); not "
                 "persisted");
         },
         .range = std::pair{0, 1}, .rewritesOnlyItsGroups = true,
         .request = RequestGroup::kEncoder, .flag = SETTING_ENCODER_OPTION,
         .words = {{"EncoderOption", &EncoderSettingBlock::EncoderOption}}, .note = InputNote::kSwitch,
         .pageRank = 13, .kind = ControlKind::kInt, .pageGroup = "Encoder settings", .readBack = ReadBack::kEncoder,
         .held = [](R r) { return One(r.State.EncoderOption); },
         .got = [](V, E e) { return One(e.EncoderOption); }, .names = kSwitchNames,
         .unsignedWord = true},
        {.option = "scan-size", .field = "scan_size", .label = "Scan size", .member = &O::scanSize,
         .number = 13, .stepRank = 14, .group = OptionGroup::kEncoder, .typeName = "X,Y",
         .read = Read<&O::scanSize, ReadPair>, .text = PairText<&O::scanSize>,
         .json = PairJson<&O::scanSize>,
         .help = [] {
             return fmt::format(
                 "ScanSizeX,ScanSizeY, each {}..{} (0 is the middle, larger is bigger); "
                 "EncoderSettingSet, which also sets both overscan values to 0",
                 kScanSizeMin, kScanSizeMax);
         },
         .range = std::pair{kScanSizeMin, kScanSizeMax},
         .request = RequestGroup::kEncoder, .flag = SETTING_SCAN_SIZE,
         .words = {{"ScanSizeX", &EncoderSettingBlock::ScanSizeX}, {"ScanSizeY", &EncoderSettingBlock::ScanSizeY}},
         .pageRank = 14, .kind = ControlKind::kPair, .pageGroup = "Encoder settings", .readBack = ReadBack::kEncoder,
         .held = [](R r) { return Two(r.State.ScanSizeX, r.State.ScanSizeY); },
         .got = [](V, E e) { return Two(e.ScanSizeX, e.ScanSizeY); }},
    };

    return rows;
}

}  // namespace

std::span<const SettingRow> SettingRows() { return Rows(); }

const SettingRow* SettingRowOf(uint8_t number) {
    for (const SettingRow& row : Rows()) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

const SettingRow* SettingRowOfOption(std::string_view option) {
    for (const SettingRow& row : Rows()) {
        if (option == row.option) return &row;
    }
    return nullptr;
}

const SettingRow* SettingRowOfField(std::string_view field) {
    for (const SettingRow& row : Rows()) {
        if (field == row.field) return &row;
    }
    return nullptr;
}

Pair ValueOf(const DeviceOptions& options, const SettingRow& row) {
    return std::visit(
        [&options](auto member) {
            const auto& v = *(options.*member);
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Pair>) {
                return v;
            } else if constexpr (std::is_same_v<T, DesktopSize>) {
                return Pair{static_cast<int32_t>(v.width), static_cast<int32_t>(v.height)};
            } else {
                return Pair{static_cast<int32_t>(v), 0};
            }
        },
        row.member);
}

bool DeviceOptions::Empty() const {
    for (const SettingRow& row : Rows()) {
        if (Holds(*this, row)) return false;
    }
    return true;
}

bool Holds(const DeviceOptions& options, const SettingRow& row) {
    return std::visit([&options](auto member) { return (options.*member).has_value(); },
                      row.member);
}

}  // namespace tool
