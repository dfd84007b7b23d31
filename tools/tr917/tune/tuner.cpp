#include "tuner.h"

#include <fmt/format.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "picture.h"
#include "position.h"
#include "report.h"
#include "requests.h"
#include "setup/defaults.h"
#include "sim/blocks.h"
#include "vcd.h"

namespace tool {
namespace {

using json = nlohmann::ordered_json;

enum class Kind { kInt, kPair, kChoice };

// One control of the page: its field, the option of tr917 that carries the
// same change, and the request group it goes through.
struct Control {
    const char* field;
    Kind kind;
    const char* group;  // the heading the page shows it under
    int32_t min = 0;
    int32_t max = 0;
};

// The page's ranges are the module's own where it has one (a value it would
// clamp or refuse is not offered); overscan takes any value and is offered
// 0..1000; the position follows the ranges the last pass computed.
const std::vector<Control>& ControlTable() {
    static const std::vector<Control> table = {
        {"output_state", Kind::kChoice, "Output state (SetOutputState)"},
        {"desktop", Kind::kChoice, "Desktop (a mode change)"},
        {"standard", Kind::kChoice, "VIDEOPARAMETERS"},
        {"brightness", Kind::kInt, "VIDEOPARAMETERS", tr917::kBrightnessMin, tr917::kBrightnessMax},
        {"contrast", Kind::kInt, "VIDEOPARAMETERS", tr917::kContrastMin, tr917::kContrastMax},
        {"flicker", Kind::kInt, "VIDEOPARAMETERS", tr917::kFlickerFilterMin,
         tr917::kFlickerFilterMax},
        {"overscan", Kind::kPair, "VIDEOPARAMETERS", 0, 1000},
        {"position", Kind::kPair, "VIDEOPARAMETERS"},
        {"color", Kind::kInt, "Encoder settings", tr917::kColorMin, tr917::kColorMax},
        {"sharpness", Kind::kInt, "Encoder settings", tr917::kSharpnessMin, tr917::kSharpnessMax},
        {"chroma_filter", Kind::kInt, "Encoder settings", 0, 1},
        {"luma_filter", Kind::kInt, "Encoder settings", 0, 1},
        {"output_format", Kind::kInt, "Encoder settings", static_cast<int32_t>(tr917::kOutputFormatMin),
         static_cast<int32_t>(tr917::kOutputFormatMax)},
        {"scan_size", Kind::kPair, "Encoder settings", tr917::kScanSizeMin, tr917::kScanSizeMax},
    };
    return table;
}

std::string DesktopText(const DesktopSize& d) { return fmt::format("{}x{}", d.width, d.height); }

std::vector<std::string> AvailableStandards(const DeviceRecord& record) {
    std::vector<std::string> names;
    for (const StandardName& s : Standards()) {
        if ((record.AvailableStandards & s.bit) != 0) names.emplace_back(s.name);
    }
    return names;
}

std::vector<std::string> ChoicesOf(const std::string& field, const DeviceRecord& record) {
    if (field == "standard") return AvailableStandards(record);
    if (field == "output_state") return {"on", "blank", "off", "disabled"};
    std::vector<std::string> desktops;
    for (const DesktopSize& d : kExactDesktops) desktops.push_back(DesktopText(d));
    return desktops;
}

struct Range {
    int32_t min;
    int32_t max;
};

// The ranges of a pair control: x and y.
std::pair<Range, Range> PairRanges(const Control& c, const DeviceRecord& record) {
    if (std::string(c.field) == "position") {
        return {{record.PositionXMin, record.PositionXMax},
                {record.PositionYMin, record.PositionYMax}};
    }
    return {{c.min, c.max}, {c.min, c.max}};
}

json ValidOf(const Control& c, const DeviceRecord& record) {
    switch (c.kind) {
        case Kind::kInt:
            return {{"min", c.min}, {"max", c.max}};
        case Kind::kPair: {
            const auto [x, y] = PairRanges(c, record);
            return {{"x", {{"min", x.min}, {"max", x.max}}}, {"y", {{"min", y.min}, {"max", y.max}}}};
        }
        case Kind::kChoice:
            return ChoicesOf(c.field, record);
    }
    return nullptr;
}

std::string ValidText(const Control& c, const DeviceRecord& record) {
    switch (c.kind) {
        case Kind::kInt:
            return fmt::format("an integer {}..{}", c.min, c.max);
        case Kind::kPair: {
            const auto [x, y] = PairRanges(c, record);
            return fmt::format("[x, y] with x {}..{} and y {}..{}", x.min, x.max, y.min, y.max);
        }
        case Kind::kChoice:
            return fmt::format("one of {}", fmt::join(ChoicesOf(c.field, record), ", "));
    }
    return {};
}

bool InRange(const nlohmann::json& v, Range r) {
    if (!v.is_number_integer()) return false;
    const int64_t n = v.get<int64_t>();
    return n >= r.min && n <= r.max;
}

// Puts the checked value into the change.
void Apply(const std::string& field, const nlohmann::json& v, DeviceOptions& o) {
    auto pair = [&v] { return Pair{v[0].get<int32_t>(), v[1].get<int32_t>()}; };
    if (field == "standard") {
        o.standard = StandardBitOf(v.get<std::string>());
    } else if (field == "output_state") {
        o.outputState = OutputStateOf(v.get<std::string>());
    } else if (field == "desktop") {
        std::string error;
        o.desktop = ReadDesktop(v.get<std::string>(), &error);
    } else if (field == "brightness") {
        o.brightness = v.get<int32_t>();
    } else if (field == "contrast") {
        o.contrast = v.get<int32_t>();
    } else if (field == "flicker") {
        o.flicker = v.get<int32_t>();
    } else if (field == "overscan") {
        o.overscan = pair();
    } else if (field == "position") {
        o.position = pair();
    } else if (field == "color") {
        o.color = v.get<int32_t>();
    } else if (field == "sharpness") {
        o.sharpness = v.get<int32_t>();
    } else if (field == "chroma_filter") {
        o.chromaFilter = v.get<int32_t>();
    } else if (field == "luma_filter") {
        o.lumaFilter = v.get<int32_t>();
    } else if (field == "output_format") {
        o.outputFormat = v.get<int32_t>();
    } else if (field == "scan_size") {
        o.scanSize = pair();
    }
}

// The values a page shows for its controls, from the record; the position
// as the last pass programmed it.
json ValuesJson(const DeviceRecord& r) {
    const Pair position = ProgrammedPosition(r);
    const std::optional<std::string> standard = StandardNameOf(r.TvStandard);
    return {{"standard", standard ? json(*standard) : json(nullptr)},
            {"output_state", OutputStateName(r.OutputState)},
            {"desktop", fmt::format("{}x{}", r.DesktopWidth, r.DesktopHeight)},
            {"brightness", r.Brightness},
            {"contrast", r.Contrast},
            {"flicker", r.FlickerFilter},
            {"overscan", {r.OverscanX, r.OverscanY}},
            {"position", {position.x, position.y}},
            {"color", r.State.Color},
            {"sharpness", r.State.Sharpness},
            {"chroma_filter", r.State.ChromaFilter},
            {"luma_filter", r.State.LumaFilter},
            {"output_format", r.State.OutputFormat},
            {"scan_size", {r.State.ScanSizeX, r.State.ScanSizeY}}};
}

}  // namespace

Tuner::Tuner(RunOptions start, Run run)
    : start_(std::move(start)),
      run_(std::move(run)),
      commands_(start_, *run_.session) {
    // Between changes another tool may use the chip; each change takes the
    // device lock again.
    run_.lock.reset();
    for (unsigned reg = 0; reg < 256; ++reg) {
        before_[reg] = run_.session->chip().Register(static_cast<uint8_t>(reg));
    }
}

std::optional<ChangeError> Tuner::Parse(const nlohmann::json& body, DeviceOptions* change) const {
    const DeviceRecord record = run_.session->Record();
    std::vector<std::string> fields;
    for (const Control& c : ControlTable()) fields.emplace_back(c.field);
    if (!body.is_object() || !body.contains("field") || !body["field"].is_string()) {
        return ChangeError{"field",
                           fmt::format("field: give the field to change, one of {}",
                                       fmt::join(fields, ", ")),
                           fields};
    }
    const std::string field = body["field"].get<std::string>();
    const Control* control = nullptr;
    for (const Control& c : ControlTable()) {
        if (field == c.field) control = &c;
    }
    if (control == nullptr) {
        return ChangeError{"field",
                           fmt::format("field: '{}' is no control; valid: {}", field,
                                       fmt::join(fields, ", ")),
                           fields};
    }
    const nlohmann::json value = body.contains("value") ? body["value"] : nlohmann::json();
    bool ok = false;
    switch (control->kind) {
        case Kind::kInt:
            ok = InRange(value, {control->min, control->max});
            break;
        case Kind::kPair: {
            const auto [x, y] = PairRanges(*control, record);
            if (field == "position") {
                // Any X,Y the record can hold; one outside the ranges of the
                // last pass is brought into them.
                constexpr Range kAny{INT32_MIN, INT32_MAX};
                ok = value.is_array() && value.size() == 2 && InRange(value[0], kAny) &&
                     InRange(value[1], kAny);
                if (ok) {
                    const Pair p = ClampPosition(
                        {value[0].get<int32_t>(), value[1].get<int32_t>()}, record);
                    change->position = p;
                    return std::nullopt;
                }
                break;
            }
            ok = value.is_array() && value.size() == 2 && InRange(value[0], x) &&
                 InRange(value[1], y);
            break;
        }
        case Kind::kChoice: {
            if (!value.is_string()) break;
            for (const std::string& choice : ChoicesOf(field, record)) {
                if (choice == value.get<std::string>()) ok = true;
            }
            break;
        }
    }
    if (!ok) {
        return ChangeError{field,
                           fmt::format("{}: {} is not valid; give {}", field, value.dump(),
                                       ValidText(*control, record)),
                           ValidOf(*control, record)};
    }
    Apply(field, value, *change);
    return std::nullopt;
}

std::optional<ChangeError> Tuner::Change(const nlohmann::json& body) {
    std::lock_guard<std::mutex> guard(lock_);
    DeviceOptions change;
    if (std::optional<ChangeError> error = Parse(body, &change)) return error;
    const std::string field = body["field"].get<std::string>();
    std::unique_ptr<DeviceLock> device;
    if (run_.real) {
        try {
            device = LockDevice(*run_.real, {kCandidates[0], kCandidates[1]}, "tr917 tune");
        } catch (const RunError& e) {
            return ChangeError{"device", e.what(), nullptr};
        }
    }
    Session& s = *run_.session;
    for (unsigned reg = 0; reg < 256; ++reg) before_[reg] = s.chip().Register(static_cast<uint8_t>(reg));

    Entry entry;
    entry.index = history_.size() + 1;
    entry.field = field;
    entry.value = body["value"];
    if (change.position) entry.value = {change.position->x, change.position->y};

    const DeviceRecord recordBefore = s.Record();
    entry.firstCall = s.calls().size();
    std::vector<Request> requests = BuildRequests(change, start_.propertySet, kChangePlan);
    run_.failed = false;
    entry.result = run_.Send(requests);
    entry.lastCall = s.calls().size();
    entry.held = ReadBack(field);
    if (s.onRealBus()) entry.mismatches = Verify(entry.firstCall);
    commands_.Add(change, recordBefore, entry.result);
    history_.push_back(std::move(entry));
    ++version_;
    return std::nullopt;
}

json Tuner::ReadBack(const std::string& field) {
    Session& s = *run_.session;
    const DeviceRecord record = s.Record();
    if (field == "output_state") return {{"via", "DeviceRecord"}, {"value", OutputStateName(record.OutputState)}};
    if (field == "desktop") {
        return {{"via", "DeviceRecord"},
                {"value", fmt::format("{}x{}", record.DesktopWidth, record.DesktopHeight)}};
    }
    bool video = false;
    for (const Control& c : ControlTable()) {
        if (field == c.field) video = std::string(c.group) == "VIDEOPARAMETERS";
    }
    Request get;
    if (video) {
        get.kind = Request::Kind::kVideoParameters;
        get.video = sim::VideoParameters(VP_COMMAND_GET);
        get.description = "VIDEOPARAMETERS get";
    } else {
        get.kind = Request::Kind::kEncoderSetting;
        get.settings = sim::EncoderSettings(ENCODER_SETTING_GET, SETTING_MASK_ALL);
        get.description = "EncoderSettingGet";
    }
    const bool ok = s.Send(get).result;
    json value;
    const VIDEOPARAMETERS& v = get.video;
    const EncoderSettingBlock& e = get.settings;
    if (field == "standard") value = StandardNameOf(v.dwTVStandard).value_or(StandardDisplay(v.dwTVStandard));
    if (field == "brightness") value = static_cast<int32_t>(v.dwBrightness);
    if (field == "contrast") value = static_cast<int32_t>(v.dwContrast);
    if (field == "flicker") value = static_cast<int32_t>(v.dwFlickerFilter);
    if (field == "overscan") value = {static_cast<int32_t>(v.dwOverScanX), static_cast<int32_t>(v.dwOverScanY)};
    if (field == "position") value = {static_cast<int32_t>(v.dwPositionX), static_cast<int32_t>(v.dwPositionY)};
    if (field == "color") value = e.Color;
    if (field == "sharpness") value = e.Sharpness;
    if (field == "chroma_filter") value = e.ChromaFilter;
    if (field == "luma_filter") value = e.LumaFilter;
    if (field == "output_format") value = e.OutputFormat;
    if (field == "scan_size") value = {e.ScanSizeX, e.ScanSizeY};
    return {{"via", get.description}, {"result", ok}, {"value", value}};
}

std::vector<uint8_t> Tuner::Verify(size_t firstCall) {
    std::vector<uint8_t> mismatches;
    if (!run_.real) return mismatches;
    const Session& s = *run_.session;
    const uint8_t address7 = static_cast<uint8_t>(s.Record().State.EncoderAddress >> 1);
    std::vector<bool> seen(256, false);
    for (size_t i = firstCall; i < s.calls().size(); ++i) {
        for (const TraceEvent& e : s.calls()[i].events) {
            if (e.kind != TraceEvent::Kind::kAccess) continue;
            const sim::Access& a = e.access.access;
            if (a.op != sim::Access::Op::kWrite) continue;
            for (uint32_t b = 0; b < a.width && a.reg + b < 256; ++b) seen[a.reg + b] = true;
        }
    }
    for (unsigned reg = 0; reg < 256; ++reg) {
        if (!seen[reg]) continue;
        std::vector<uint8_t> values;
        int error = 0;
        if (!ReadRegisters(*run_.real, address7, static_cast<uint8_t>(reg), 1, &values, &error) ||
            values.empty() || values[0] != s.chip().Register(static_cast<uint8_t>(reg))) {
            mismatches.push_back(static_cast<uint8_t>(reg));
        }
    }
    return mismatches;
}

uint64_t Tuner::Version() const {
    std::lock_guard<std::mutex> guard(lock_);
    return version_;
}

json Tuner::Controls() const {
    const DeviceRecord record = run_.session->Record();
    json list = json::array();
    for (const Control& c : ControlTable()) {
        const char* kind = c.kind == Kind::kInt ? "int" : c.kind == Kind::kPair ? "pair" : "choice";
        list.push_back({{"field", c.field}, {"kind", kind}, {"group", c.group},
                        {"valid", ValidOf(c, record)}});
    }
    return list;
}

std::string Tuner::SessionCommand() const {
    std::lock_guard<std::mutex> guard(lock_);
    return commands_.Program(commands_.size());
}

std::string Tuner::EntryCommand(size_t index) const {
    std::lock_guard<std::mutex> guard(lock_);
    return commands_.Program(index);
}

std::string Tuner::EntryDiffCommand(size_t index) const {
    std::lock_guard<std::mutex> guard(lock_);
    return commands_.Diff(index);
}

json Tuner::State() const {
    std::lock_guard<std::mutex> guard(lock_);
    return StateLocked();
}

json Tuner::StateLocked() const {
    const Session& s = *run_.session;
    const DeviceRecord record = s.Record();
    json doc;
    doc["version"] = version_;
    doc["where"] = WhereText(start_, run_);
    doc["real_bus"] = s.onRealBus();
    doc["module"] = s.modulePath();
    doc["hive"] = {{"temporary", run_.hive->temporary()},
                   {"path", run_.hive->temporary() ? json(nullptr) : json(run_.hive->path())},
                   {"text", HiveText(*run_.hive)}};
    doc["controls"] = Controls();
    doc["values"] = ValuesJson(record);
    doc["device"] = DeviceJson(record);
    doc["ranges"] = RangesJson(record);
    doc["registers"] = RegistersJson(s.chip());
    const std::optional<Session::Timing> timing = s.LastTiming();
    doc["timing"] = timing ? TimingJson(timing->report) : json(nullptr);
    doc["timing_call"] = timing ? json(timing->call) : json(nullptr);
    if (timing) {
        const PictureData data = PictureOf(s, timing->report);
        doc["raster"] = RasterJson(data, ComputeRaster(data));
    } else {
        doc["raster"] = nullptr;
    }
    json history = json::array();
    for (const Entry& e : history_) {
        history.push_back({{"index", e.index}, {"field", e.field}, {"value", e.value},
                           {"result", e.result}, {"held", e.held},
                           {"command", commands_.Program(e.index)},
                           {"diff_command", commands_.Diff(e.index)}});
    }
    doc["history"] = history;
    doc["session_command"] = commands_.Program(commands_.size());
    json last = nullptr;
    if (!history_.empty()) {
        const Entry& e = history_.back();
        last = {{"index", e.index}, {"field", e.field}, {"value", e.value}, {"result", e.result},
                {"held", e.held}, {"command", commands_.Program(e.index)},
                {"diff_command", commands_.Diff(e.index)}};
        json calls = json::array();
        json accesses = json::array();
        for (size_t i = e.firstCall; i < s.calls().size(); ++i) {
            const CallRecord& call = s.calls()[i];
            calls.push_back({{"index", call.index}, {"entry", call.entry},
                             {"description", call.description}, {"result", call.result},
                             {"read_back", i >= e.lastCall}});
            for (const TraceEvent& ev : call.events) {
                if (ev.kind != TraceEvent::Kind::kAccess) continue;
                json a = AccessJson(ev.access, false);
                a["call"] = call.index;
                a["text"] = AccessText(ev.access);
                accesses.push_back(a);
            }
        }
        last["calls"] = calls;
        last["accesses"] = accesses;
        json changed = json::array();
        for (unsigned reg = 0; reg < 256; ++reg) {
            const uint8_t now = s.chip().Register(static_cast<uint8_t>(reg));
            if (now != before_[reg]) {
                changed.push_back({{"reg", reg}, {"before", before_[reg]}, {"after", now}});
            }
        }
        last["registers_changed"] = changed;
        last["mismatches"] = e.mismatches;
    }
    doc["last"] = last;
    doc["violations"] = s.Violations();
    return doc;
}

std::string Tuner::PictureSvg() const {
    std::lock_guard<std::mutex> guard(lock_);
    const Session& s = *run_.session;
    const std::optional<Session::Timing> timing = s.LastTiming();
    if (!timing) return {};
    PictureData data = PictureOf(s, timing->report);
    data.source = fmt::format("the TimingReport of call {} from {}, on {}", timing->call,
                              std::filesystem::path(s.modulePath()).filename().string(),
                              WhereText(start_, run_));
    return RenderSvg(data, ComputeRaster(data));
}

std::string Tuner::Vcd() const {
    std::lock_guard<std::mutex> guard(lock_);
    const WireRecorder* wire = run_.session->wire();
    if (wire == nullptr) return {};
    return wire::WriteVcd(wire->events(), start_.busSpeed.value_or(wire::Speed::k100k)).vcd;
}

std::string Tuner::RegFile() const {
    std::lock_guard<std::mutex> guard(lock_);
    const EncoderState& st = run_.session->Record().State;
    const uint32_t values[7] = {static_cast<uint32_t>(st.Color), static_cast<uint32_t>(st.Sharpness),
                                st.ChromaFilter, st.LumaFilter, st.OutputFormat,
                                static_cast<uint32_t>(st.ScanSizeX),
                                static_cast<uint32_t>(st.ScanSizeY)};
    // regedit's own form: version line, the key, one REG_DWORD per line, CRLF.
    std::string key(kSettingsKey);
    key.replace(key.find("\\Software\\"), 10, "\\SOFTWARE\\");
    std::string out = "Windows Registry Editor Version 5.00\r\n\r\n[" + key + "]\r\n";
    for (size_t i = 0; i < kPersistedSettings.size(); ++i) {
        out += fmt::format("\"{}\"=dword:{:08x}\r\n", kPersistedSettings[i], values[i]);
    }
    return out + "\r\n";
}

}  // namespace tool
