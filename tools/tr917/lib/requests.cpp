// SPDX-License-Identifier: MIT
#include "requests.h"

#include <fmt/format.h>

#include "program/program.h"
#include "setup/setup.h"
#include "sim/blocks.h"

namespace tool {
namespace {

uint32_t Word(int32_t value) { return static_cast<uint32_t>(value); }

void Append(std::string& list, const std::string& item) {
    if (!list.empty()) list += ", ";
    list += item;
}

std::optional<Request> ControlRangeRequest(const DeviceOptions& o) {
    Request r;
    r.kind = Request::Kind::kControlRange;
    r.controls = sim::ControlRanges(CONTROL_RANGE_SET);
    std::string fields;
    auto put = [&](int control, const char* name, int32_t value) {
        r.controls.ControlMask |= 1u << control;
        r.controls.Controls[control].Value = Word(value);
        Append(fields, fmt::format("{} {}", name, value));
    };
    if (o.sharpness) put(CONTROL_SHARPNESS, "Sharpness", *o.sharpness);
    if (o.color) put(CONTROL_COLOR, "Color", *o.color);
    if (o.lumaFilter) put(CONTROL_LUMA_FILTER, "LumaFilter", *o.lumaFilter);
    if (o.chromaFilter) put(CONTROL_CHROMA_FILTER, "ChromaFilter", *o.chromaFilter);
    if (o.outputFormat) {
        const int32_t f = *o.outputFormat;
        put(CONTROL_OUTPUT_BIT4, "OutputBit4", (f >> 2) & 1);
        put(CONTROL_OUTPUT_BIT2, "OutputBit2", (f >> 1) & 1);
        put(CONTROL_OUTPUT_BIT1, "OutputBit1", f & 1);
    }
    if (r.controls.ControlMask == 0) return std::nullopt;
    r.description = fmt::format("ControlRangeSet set (ControlMask 0x{:03X}): {}",
                                r.controls.ControlMask, fields);
    return r;
}

std::optional<Request> EncoderSettingRequest(const DeviceOptions& o, bool sharedSettings) {
    Request r;
    r.kind = Request::Kind::kEncoderSetting;
    r.settings = sim::EncoderSettings(ENCODER_SETTING_SET);
    std::string fields;
    auto put = [&](uint32_t bit, uint32_t& word, const char* name, int32_t value) {
        r.settings.SettingMask |= bit;
        word = Word(value);
        Append(fields, fmt::format("{} {}", name, value));
    };
    if (sharedSettings) {
        if (o.color) put(SETTING_COLOR, r.settings.Color, "Color", *o.color);
        if (o.sharpness) put(SETTING_SHARPNESS, r.settings.Sharpness, "Sharpness", *o.sharpness);
        if (o.chromaFilter) {
            put(SETTING_CHROMA_FILTER, r.settings.ChromaFilter, "ChromaFilter", *o.chromaFilter);
        }
        if (o.lumaFilter) {
            put(SETTING_LUMA_FILTER, r.settings.LumaFilter, "LumaFilter", *o.lumaFilter);
        }
        if (o.outputFormat) {
            put(SETTING_OUTPUT_FORMAT, r.settings.OutputFormat, "OutputFormat", *o.outputFormat);
        }
    }
    if (o.encoderOption) {
        put(SETTING_ENCODER_OPTION, r.settings.EncoderOption, "EncoderOption", *o.encoderOption);
    }
    if (o.scanSize) {
        r.settings.SettingMask |= SETTING_SCAN_SIZE;
        r.settings.ScanSizeX = o.scanSize->x;
        r.settings.ScanSizeY = o.scanSize->y;
        Append(fields, fmt::format("ScanSizeX {}, ScanSizeY {}", o.scanSize->x, o.scanSize->y));
    }
    if (r.settings.SettingMask == 0) return std::nullopt;
    r.description = fmt::format("EncoderSettingSet set (SettingMask 0x{:02X}): {}",
                                r.settings.SettingMask, fields);
    return r;
}

std::optional<Request> VideoParametersRequest(const DeviceOptions& o, const RequestPlan& plan) {
    Request r;
    r.kind = Request::Kind::kVideoParameters;
    r.video = sim::VideoParameters(VP_COMMAND_SET);
    VIDEOPARAMETERS& v = r.video;
    std::string fields;
    if (plan.desktop && o.desktop) {
        v.dwFlags |= VP_FLAGS_TV_MODE;
        v.dwMode = 0;
        r.desktop = o.desktop;
        Append(fields,
               fmt::format("dwMode 0 for the desktop {}x{}", o.desktop->width, o.desktop->height));
    }
    if (plan.standard && o.standard) {
        v.dwFlags |= VP_FLAGS_TV_STANDARD;
        v.dwTVStandard = *o.standard;
        Append(fields, fmt::format("dwTVStandard {} (0x{:08X})", StandardDisplay(*o.standard),
                                   *o.standard));
    }
    if (o.flicker) {
        v.dwFlags |= VP_FLAGS_FLICKER;
        v.dwFlickerFilter = Word(*o.flicker);
        Append(fields, fmt::format("dwFlickerFilter {}", *o.flicker));
    }
    if (o.overscan) {
        v.dwFlags |= VP_FLAGS_OVERSCAN;
        v.dwOverScanX = Word(o.overscan->x);
        v.dwOverScanY = Word(o.overscan->y);
        Append(fields, fmt::format("dwOverScanX {}, dwOverScanY {}", o.overscan->x, o.overscan->y));
    }
    if (o.position) {
        v.dwFlags |= VP_FLAGS_POSITION;
        v.dwPositionX = Word(o.position->x);
        v.dwPositionY = Word(o.position->y);
        Append(fields, fmt::format("dwPositionX {}, dwPositionY {}", o.position->x, o.position->y));
    }
    if (o.brightness) {
        v.dwFlags |= VP_FLAGS_BRIGHTNESS;
        v.dwBrightness = Word(*o.brightness);
        Append(fields, fmt::format("dwBrightness {}", *o.brightness));
    }
    if (o.contrast) {
        v.dwFlags |= VP_FLAGS_CONTRAST;
        v.dwContrast = Word(*o.contrast);
        Append(fields, fmt::format("dwContrast {}", *o.contrast));
    }
    if (v.dwFlags == 0) return std::nullopt;
    r.description = fmt::format("VIDEOPARAMETERS set (dwFlags 0x{:08X}): {}", v.dwFlags, fields);
    return r;
}

void Range(std::vector<std::string>& notes, const char* name, const std::optional<int32_t>& value,
           int32_t lo, int32_t hi) {
    if (!value || (*value >= lo && *value <= hi)) return;
    notes.push_back(
        fmt::format("{} {} is outside {}..{}: the module takes it as sent and its "
                    "computations clamp it to {}",
                    name, *value, lo, hi, *value < lo ? lo : hi));
}

void Switch(std::vector<std::string>& notes, const char* name,
            const std::optional<int32_t>& value) {
    if (!value || *value == 0 || *value == 1) return;
    notes.push_back(
        fmt::format("{} {} is neither 0 nor 1: the module stores it as 1", name, *value));
}

}  // namespace

std::string Request::Entry() const {
    return kind == Kind::kSetOutputState ? "SetOutputState" : "ParameterRequest";
}

nlohmann::ordered_json Request::Json() const {
    using json = nlohmann::ordered_json;
    json j;
    switch (kind) {
        case Kind::kVideoParameters: {
            j["block"] = "VIDEOPARAMETERS";
            j["dwCommand"] = video.dwCommand;
            j["dwFlags"] = video.dwFlags;
            const uint32_t f = video.dwFlags;
            if (f & VP_FLAGS_TV_MODE) j["dwMode"] = video.dwMode;
            if (f & VP_FLAGS_TV_STANDARD) j["dwTVStandard"] = video.dwTVStandard;
            if (f & VP_FLAGS_FLICKER) j["dwFlickerFilter"] = video.dwFlickerFilter;
            if (f & VP_FLAGS_OVERSCAN) {
                j["dwOverScanX"] = video.dwOverScanX;
                j["dwOverScanY"] = video.dwOverScanY;
            }
            if (f & VP_FLAGS_POSITION) {
                j["dwPositionX"] = video.dwPositionX;
                j["dwPositionY"] = video.dwPositionY;
            }
            if (f & VP_FLAGS_BRIGHTNESS) j["dwBrightness"] = video.dwBrightness;
            if (f & VP_FLAGS_CONTRAST) j["dwContrast"] = video.dwContrast;
            if (desktop) j["desktop"] = {{"width", desktop->width}, {"height", desktop->height}};
            break;
        }
        case Kind::kControlRange: {
            static constexpr std::pair<int, const char*> names[] = {
                {CONTROL_SHARPNESS, "Sharpness"},    {CONTROL_COLOR, "Color"},
                {CONTROL_LUMA_FILTER, "LumaFilter"}, {CONTROL_CHROMA_FILTER, "ChromaFilter"},
                {CONTROL_OUTPUT_BIT4, "OutputBit4"}, {CONTROL_OUTPUT_BIT2, "OutputBit2"},
                {CONTROL_OUTPUT_BIT1, "OutputBit1"}};
            j["block"] = "ControlRangeSet";
            j["Operation"] = controls.Operation;
            j["ControlMask"] = controls.ControlMask;
            for (const auto& [control, name] : names) {
                if (controls.ControlMask & (1u << control))
                    j[name] = controls.Controls[control].Value;
            }
            break;
        }
        case Kind::kEncoderSetting: {
            const uint32_t m = settings.SettingMask;
            j["block"] = "EncoderSettingSet";
            j["Operation"] = settings.Operation;
            j["SettingMask"] = m;
            if (m & SETTING_COLOR) j["Color"] = settings.Color;
            if (m & SETTING_SHARPNESS) j["Sharpness"] = settings.Sharpness;
            if (m & SETTING_CHROMA_FILTER) j["ChromaFilter"] = settings.ChromaFilter;
            if (m & SETTING_LUMA_FILTER) j["LumaFilter"] = settings.LumaFilter;
            if (m & SETTING_OUTPUT_FORMAT) j["OutputFormat"] = settings.OutputFormat;
            if (m & SETTING_ENCODER_OPTION) j["EncoderOption"] = settings.EncoderOption;
            if (m & SETTING_SCAN_SIZE) {
                j["ScanSizeX"] = settings.ScanSizeX;
                j["ScanSizeY"] = settings.ScanSizeY;
            }
            break;
        }
        case Kind::kSetOutputState:
            j["state"] = OutputStateName(state);
            break;
    }
    return j;
}

std::vector<Request> BuildRequests(const DeviceOptions& o, PropertySet set,
                                   const RequestPlan& plan) {
    std::vector<Request> requests;
    const bool viaControlRange = set == PropertySet::kControlRange;
    if (viaControlRange) {
        if (auto r = ControlRangeRequest(o)) requests.push_back(*r);
    }
    if (auto r = EncoderSettingRequest(o, !viaControlRange)) requests.push_back(*r);
    if (auto r = VideoParametersRequest(o, plan)) requests.push_back(*r);
    if (plan.outputState && o.outputState) {
        Request r;
        r.kind = Request::Kind::kSetOutputState;
        r.state = *o.outputState;
        r.description = fmt::format("{} ({})", OutputStateName(r.state), r.state);
        requests.push_back(r);
    }
    return requests;
}

std::vector<std::string> InputNotes(const DeviceOptions& o) {
    std::vector<std::string> notes;
    if (o.desktop) {
        const DesktopSize d = *o.desktop;
        const int32_t mode = tr917::LookupMode(0, d.width, d.height);
        bool exact = false;
        for (const DesktopSize& e : kExactDesktops) exact = exact || e == d;
        if (mode < 0) {
            notes.push_back(
                fmt::format("desktop {}x{} is not supported: the module sets the "
                            "record's desktop to 800x600 and programs that",
                            d.width, d.height));
        } else if (!exact) {
            notes.push_back(
                fmt::format("desktop {}x{} has no timing of its own: the module "
                            "times it as 800x600",
                            d.width, d.height));
        }
    }
    Range(notes, "flicker filter", o.flicker, tr917::kFlickerFilterMin, tr917::kFlickerFilterMax);
    Range(notes, "brightness", o.brightness, tr917::kBrightnessMin, tr917::kBrightnessMax);
    Range(notes, "contrast", o.contrast, tr917::kContrastMin, tr917::kContrastMax);
    if (o.position) {
        for (const auto& [axis, value] : {std::pair{"X", o.position->x}, {"Y", o.position->y}}) {
            if (value < 0) {
                notes.push_back(
                    fmt::format("position {} {} is negative: the module stores 0", axis, value));
            }
        }
        if (o.position->x > 200) {
            notes.push_back(
                fmt::format("position X {} is above 200: the timing computation reads "
                            "X on a scale of 200 and places the picture as for 200",
                            o.position->x));
        }
    }
    if (o.overscan && o.overscan->x == tr917::kOverscanFixedSizes &&
        o.overscan->y == tr917::kOverscanFixedSizes) {
        notes.push_back(fmt::format(
            "overscan {0},{0}: the programming pass uses the fixed scan sizes "
            "{1},{2} instead of ScanSizeX,ScanSizeY",
            tr917::kOverscanFixedSizes, tr917::kFixedScanSizeX, tr917::kFixedScanSizeY));
    }
    Switch(notes, "ChromaFilter", o.chromaFilter);
    Switch(notes, "LumaFilter", o.lumaFilter);
    Switch(notes, "EncoderOption", o.encoderOption);
    return notes;
}

}  // namespace tool
