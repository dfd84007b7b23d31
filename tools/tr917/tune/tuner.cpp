#include "tuner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "device_lock.h"
#include "picture.h"
#include "position.h"
#include "report.h"
#include "requests.h"
#include "setup/defaults.h"
#include "sim_wire.h"
#include "sim/blocks.h"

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
    // An integer whose values have names: the page offers the names.
    std::vector<std::pair<int32_t, const char*>> names = {};
};

// The switches as the tool's options name them, and the output formats by
// the control word's output bits that each sets (the register map's fields).
const std::vector<std::pair<int32_t, const char*>> kSwitchNames = {{0, "off"}, {1, "on"}};
const std::vector<std::pair<int32_t, const char*>> kOutputFormatNames = {
    {1, "1: format-1 (0x0010)"},
    {2, "2: format-2 (0x0008)"},
    {3, "3: no output bit"},
    {4, "4: format-4 (0x0400)"},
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
        {"chroma_filter", Kind::kInt, "Encoder settings", 0, 1, kSwitchNames},
        {"luma_filter", Kind::kInt, "Encoder settings", 0, 1, kSwitchNames},
        {"output_format", Kind::kInt, "Encoder settings", static_cast<int32_t>(tr917::kOutputFormatMin),
         static_cast<int32_t>(tr917::kOutputFormatMax), kOutputFormatNames},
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
        // As ClampPosition reads them: a range whose end lies below its start
        // holds its start alone.
        return {{record.PositionXMin, std::max(record.PositionXMin, record.PositionXMax)},
                {record.PositionYMin, std::max(record.PositionYMin, record.PositionYMax)}};
    }
    return {{c.min, c.max}, {c.min, c.max}};
}

json ValidOf(const Control& c, const DeviceRecord& record) {
    switch (c.kind) {
        case Kind::kInt: {
            json valid = {{"min", c.min}, {"max", c.max}};
            for (const auto& [value, name] : c.names) valid["names"][std::to_string(value)] = name;
            return valid;
        }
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

// An integer of the JSON text, whatever its size, compared as it was
// written: 18446744073709551615 is not -1.
bool InRange(const nlohmann::json& v, Range r) {
    if (v.is_number_unsigned()) {
        const uint64_t n = v.get<uint64_t>();
        return r.max >= 0 && n <= static_cast<uint64_t>(r.max) &&
               static_cast<int64_t>(n) >= r.min;
    }
    if (!v.is_number_integer()) return false;
    const int64_t n = v.get<int64_t>();
    return n >= r.min && n <= r.max;
}

// The first key of an object anywhere in `v`, as a path from `path`
// ("value[1].x"); empty when `v` holds no object.
std::string NestedKey(const nlohmann::json& v, const std::string& path) {
    if (v.is_object()) return v.empty() ? path + " (an object)" : path + "." + v.begin().key();
    if (!v.is_array()) return {};
    for (size_t i = 0; i < v.size(); ++i) {
        std::string key = NestedKey(v[i], fmt::format("{}[{}]", path, i));
        if (!key.empty()) return key;
    }
    return {};
}

// A body that is an object of the keys `allowed` only; else the error
// naming the first other key.
std::optional<ChangeError> OnlyKeys(const nlohmann::json& body,
                                    const std::vector<std::string>& allowed,
                                    const std::string& form) {
    if (!body.is_object()) {
        return ChangeError{"body", fmt::format("body: give an object, {}", form), allowed};
    }
    for (const auto& [key, value] : body.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            return ChangeError{key, fmt::format("{}: unknown key; give {}", key, form), allowed};
        }
        const std::string nested = NestedKey(value, key);
        if (!nested.empty()) {
            return ChangeError{nested, fmt::format("{}: unknown key; give {}", nested, form),
                               allowed};
        }
    }
    return std::nullopt;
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

// `later` laid over `base`: each setting at its last value.
void Fold(DeviceOptions& base, const DeviceOptions& later) {
    auto take = [](auto& to, const auto& from) {
        if (from) to = from;
    };
    take(base.standard, later.standard);
    take(base.flicker, later.flicker);
    take(base.overscan, later.overscan);
    take(base.position, later.position);
    take(base.brightness, later.brightness);
    take(base.contrast, later.contrast);
    take(base.color, later.color);
    take(base.sharpness, later.sharpness);
    take(base.chromaFilter, later.chromaFilter);
    take(base.lumaFilter, later.lumaFilter);
    take(base.outputFormat, later.outputFormat);
    take(base.encoderOption, later.encoderOption);
    take(base.scanSize, later.scanSize);
    take(base.desktop, later.desktop);
    take(base.outputState, later.outputState);
    // A scan-size set resets the overscan to 0, as the module does.
    if (later.scanSize && !later.overscan) base.overscan = Pair{0, 0};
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

// Every setting of the page as the record holds it, the position as the
// registers hold it.
DeviceOptions OptionsOf(const DeviceRecord& r) {
    DeviceOptions o;
    o.standard = r.TvStandard;
    o.outputState = r.OutputState;
    o.desktop = DesktopSize{r.DesktopWidth, r.DesktopHeight};
    o.brightness = r.Brightness;
    o.contrast = r.Contrast;
    o.flicker = r.FlickerFilter;
    o.overscan = Pair{r.OverscanX, r.OverscanY};
    o.position = ProgrammedPosition(r);
    o.color = r.State.Color;
    o.sharpness = r.State.Sharpness;
    o.chromaFilter = static_cast<int32_t>(r.State.ChromaFilter);
    o.lumaFilter = static_cast<int32_t>(r.State.LumaFilter);
    o.outputFormat = static_cast<int32_t>(r.State.OutputFormat);
    o.scanSize = Pair{r.State.ScanSizeX, r.State.ScanSizeY};
    return o;
}

// Calls `f(member)` for every setting of DeviceOptions.
template <typename F>
void EachSetting(F&& f) {
    f(&DeviceOptions::standard);
    f(&DeviceOptions::desktop);
    f(&DeviceOptions::outputState);
    f(&DeviceOptions::flicker);
    f(&DeviceOptions::overscan);
    f(&DeviceOptions::position);
    f(&DeviceOptions::brightness);
    f(&DeviceOptions::contrast);
    f(&DeviceOptions::color);
    f(&DeviceOptions::sharpness);
    f(&DeviceOptions::chromaFilter);
    f(&DeviceOptions::lumaFilter);
    f(&DeviceOptions::outputFormat);
    f(&DeviceOptions::encoderOption);
    f(&DeviceOptions::scanSize);
}

// How a change's value is read back afterwards.
constexpr std::array<const char*, 3> kReadBacks = {"DeviceRecord", "VIDEOPARAMETERS get",
                                                   "EncoderSettingGet"};

const Control* ControlOf(const std::string& field) {
    for (const Control& c : ControlTable()) {
        if (field == c.field) return &c;
    }
    return nullptr;
}

}  // namespace

Tuner::Tuner(RunOptions start, Run run)
    : start_(std::move(start)),
      run_(std::move(run)),
      commands_(start_, *run_.session),
      folded_(start_.device) {
    // Between changes another tool may use the chip; each change takes the
    // device lock again.
    run_.lock.reset();
    for (const Step& step : start_.steps) Fold(folded_, step.change);
    Session& s = *run_.session;
    for (unsigned reg = 0; reg < 256; ++reg) {
        first_[reg] = s.chip().Register(static_cast<uint8_t>(reg));
    }
    before_ = first_;
    checkpoints_.push_back(first_);
    initial_ = OptionsOf(s.Record());
    if (WireRecorder* wire = s.wire()) wire_.Append(wire->TakeEvents());
}

std::optional<ChangeError> Tuner::Parse(const nlohmann::json& body, DeviceOptions* change) const {
    const DeviceRecord record = run_.session->Record();
    std::vector<std::string> fields;
    for (const Control& c : ControlTable()) fields.emplace_back(c.field);
    const std::string form = "{\"field\": F, \"value\": V}";
    if (std::optional<ChangeError> error = OnlyKeys(body, {"field", "value"}, form)) return error;
    if (!body.contains("field") || !body["field"].is_string()) {
        return ChangeError{"field",
                           fmt::format("field: give the field to change, one of {}",
                                       fmt::join(fields, ", ")),
                           fields};
    }
    const std::string field = body["field"].get<std::string>();
    const Control* control = ControlOf(field);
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
    std::unique_ptr<DeviceLock> device;
    if (std::optional<ChangeError> error = LockDevice(&device)) return error;
    const std::string field = body["field"].get<std::string>();
    Entry& entry = Send(change, field, body["value"]);
    Keep(ReadBack(field), entry);
    return std::nullopt;
}

// A read-back kept in the entry's few bytes rather than as a JSON object.
void Tuner::Keep(const json& readBack, Entry& entry) {
    const std::string via = readBack["via"].get<std::string>();
    for (size_t i = 0; i < kReadBacks.size(); ++i) {
        if (via == kReadBacks[i]) entry.heldVia = static_cast<int8_t>(i);
    }
    if (readBack.contains("result")) entry.heldResult = readBack["result"].get<bool>() ? 1 : 0;
    entry.held = readBack["value"];
}

std::optional<ChangeError> Tuner::Revert(const nlohmann::json& body) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string form = "{\"index\": N}, N an entry of the history";
    if (std::optional<ChangeError> error = OnlyKeys(body, {"index"}, form)) return error;
    const nlohmann::json index = body.contains("index") ? body["index"] : nlohmann::json();
    const Range valid{1, static_cast<int32_t>(std::min<size_t>(history_.size(), INT32_MAX))};
    if (history_.empty() || !InRange(index, valid)) {
        return ChangeError{"index",
                           fmt::format("index: {} is no entry of the history; give {}",
                                       index.dump(),
                                       history_.empty() ? std::string("none: nothing has changed yet")
                                                        : fmt::format("1..{}", valid.max)),
                           {{"min", valid.min}, {"max", valid.max}}};
    }
    std::unique_ptr<DeviceLock> device;
    if (std::optional<ChangeError> error = LockDevice(&device)) return error;
    const size_t target = index.get<size_t>();
    DeviceOptions goal = history_[target - 1].folded;
    goal.position = history_[target - 1].position;
    const std::array<uint8_t, 256> expected = RegistersAfter(target);
    Entry& entry = SendTowards(goal, "revert", target);
    // The revert's settings are those of its target, whatever the requests
    // that took the device there.
    entry.folded = history_[target - 1].folded;
    folded_ = entry.folded;
    std::vector<uint8_t> differs;
    for (unsigned reg = 0; reg < 256; ++reg) {
        if (run_.session->chip().Register(static_cast<uint8_t>(reg)) != expected[reg]) {
            differs.push_back(static_cast<uint8_t>(reg));
        }
    }
    entry.differs = std::move(differs);
    return std::nullopt;
}

std::optional<ChangeError> Tuner::Defaults(const nlohmann::json& body) {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::optional<ChangeError> error = OnlyKeys(body, {}, "{}")) return error;
    std::unique_ptr<DeviceLock> device;
    if (std::optional<ChangeError> error = LockDevice(&device)) return error;
    DeviceOptions goal = initial_;
    goal.brightness = tr917::kStartBrightness;
    goal.contrast = tr917::kStartContrast;
    goal.flicker = tr917::kStartFlickerFilter;
    goal.overscan = Pair{0, 0};
    goal.color = tr917::kStartColor;
    goal.sharpness = tr917::kStartSharpness;
    goal.chromaFilter = static_cast<int32_t>(tr917::kStartChromaFilter);
    goal.lumaFilter = static_cast<int32_t>(tr917::kStartLumaFilter);
    goal.outputFormat = static_cast<int32_t>(tr917::kStartOutputFormat);
    goal.scanSize = Pair{tr917::kStartScanSize, tr917::kStartScanSize};
    SendTowards(goal, "defaults", nullptr);
    return std::nullopt;
}

DeviceOptions Tuner::Now() const {
    DeviceOptions now = initial_;
    Fold(now, folded_);
    // The record's position may be one no pass programmed (Initialize
    // centres it after its pass); the registers follow the last full pass.
    now.position = ProgrammedPosition(run_.session->Record());
    return now;
}

std::optional<ChangeError> Tuner::LockDevice(std::unique_ptr<DeviceLock>* held) const {
    if (!run_.real) return std::nullopt;
    try {
        *held = tool::LockDevice(*run_.real, {kCandidates[0], kCandidates[1]}, "tr917 tune");
    } catch (const RunError& e) {
        return ChangeError{"device", e.what(), nullptr};
    }
    return std::nullopt;
}

// From the nearest checkpoint at or before the entry, so that a revert costs
// the same however long the session is.
std::array<uint8_t, 256> Tuner::RegistersAfter(size_t index) const {
    const size_t k = index / kCheckpointEvery;
    std::array<uint8_t, 256> registers = checkpoints_[k];
    for (size_t i = k * kCheckpointEvery; i < index; ++i) {
        for (const RegisterValue& r : history_[i].altered) registers[r.reg] = r.value;
    }
    return registers;
}

bool Tuner::SendStep(const DeviceOptions& step, std::vector<SessionCommands::Sent>& sent) {
    Session& s = *run_.session;
    SessionCommands::Sent& one = sent.emplace_back();
    one.change = step;
    one.before = s.Record();
    std::vector<Request> requests = BuildRequests(step, start_.propertySet, kChangePlan);
    run_.failed = false;
    one.result = run_.Send(requests);
    Fold(folded_, step);
    return one.result;
}

template <typename F>
Tuner::Entry& Tuner::Record(const std::string& field, nlohmann::ordered_json value, F&& send) {
    Session& s = *run_.session;
    for (unsigned reg = 0; reg < 256; ++reg) before_[reg] = s.chip().Register(static_cast<uint8_t>(reg));
    s.ForgetCalls();

    Entry entry;
    entry.field = field;
    entry.value = std::move(value);
    std::vector<SessionCommands::Sent> sent;
    entry.result = send(sent);
    commands_.Add(sent);
    lastSets_ = s.calls().size();
    if (s.onRealBus()) entry.mismatches = Verify();
    entry.folded = folded_;
    entry.position = ProgrammedPosition(s.Record());
    for (unsigned reg = 0; reg < 256; ++reg) {
        const uint8_t now = s.chip().Register(static_cast<uint8_t>(reg));
        if (now != before_[reg]) entry.altered.push_back({static_cast<uint8_t>(reg), now});
    }
    if (WireRecorder* wire = s.wire()) wire_.Append(wire->TakeEvents());
    history_.push_back(std::move(entry));
    if (history_.size() % kCheckpointEvery == 0) {
        std::array<uint8_t, 256>& registers = checkpoints_.emplace_back();
        for (unsigned reg = 0; reg < 256; ++reg) registers[reg] = s.chip().Register(static_cast<uint8_t>(reg));
    }
    ++version_;
    return history_.back();
}

Tuner::Entry& Tuner::Send(const DeviceOptions& change, const std::string& field,
                          nlohmann::ordered_json value) {
    return Record(field, std::move(value), [&](std::vector<SessionCommands::Sent>& sent) {
        return SendStep(change, sent);
    });
}

Tuner::Entry& Tuner::SendTowards(const DeviceOptions& goal, const std::string& field,
                                 nlohmann::ordered_json value) {
    return Record(field, std::move(value), [&](std::vector<SessionCommands::Sent>& sent) {
        bool ok = true;
        auto step = [&](auto member) {
            const DeviceOptions now = Now();
            const auto& want = goal.*member ? goal.*member : initial_.*member;
            if (!want || want == now.*member) return;
            DeviceOptions one;
            one.*member = want;
            ok = SendStep(one, sent) && ok;
        };
        // An output turned on first, so that the settings after it go to a
        // running output as they went when they were made; one turned off
        // or blanked last. The desktop and standard before the settings
        // they are programmed for; the scan size (which resets the
        // overscan) before the overscan; the position last, in the ranges
        // the passes before it computed.
        const bool on = goal.outputState.value_or(TvOn) == TvOn;
        if (on) step(&DeviceOptions::outputState);
        step(&DeviceOptions::desktop);
        step(&DeviceOptions::standard);
        step(&DeviceOptions::color);
        step(&DeviceOptions::sharpness);
        step(&DeviceOptions::chromaFilter);
        step(&DeviceOptions::lumaFilter);
        step(&DeviceOptions::outputFormat);
        step(&DeviceOptions::encoderOption);
        step(&DeviceOptions::scanSize);
        step(&DeviceOptions::flicker);
        step(&DeviceOptions::overscan);
        step(&DeviceOptions::brightness);
        step(&DeviceOptions::contrast);
        step(&DeviceOptions::position);
        if (!on) step(&DeviceOptions::outputState);
        return ok;
    });
}

json Tuner::ReadBack(const std::string& field) {
    Session& s = *run_.session;
    const DeviceRecord record = s.Record();
    if (field == "output_state") return {{"via", "DeviceRecord"}, {"value", OutputStateName(record.OutputState)}};
    if (field == "desktop") {
        return {{"via", "DeviceRecord"},
                {"value", fmt::format("{}x{}", record.DesktopWidth, record.DesktopHeight)}};
    }
    const bool video = std::string(ControlOf(field)->group) == "VIDEOPARAMETERS";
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
    // A get crosses no bus; should one ever, its events join the log.
    if (WireRecorder* wire = s.wire()) wire_.Append(wire->TakeEvents());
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

// The registers the change's calls wrote, read back from the chip.
std::vector<uint8_t> Tuner::Verify() {
    std::vector<uint8_t> mismatches;
    if (!run_.real) return mismatches;
    const Session& s = *run_.session;
    const uint8_t address7 = static_cast<uint8_t>(s.Record().State.EncoderAddress >> 1);
    std::vector<bool> seen(256, false);
    for (const CallRecord& call : s.calls()) {
        for (const TraceEvent& e : call.events) {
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

std::optional<json> Tuner::Commands(std::optional<size_t> entry) const {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t index = entry.value_or(commands_.size());
    if (entry && (index == 0 || index > commands_.size())) return std::nullopt;
    return json{{"entry", index},
                {"command", commands_.Program(index)},
                {"diff_command", index == 0 ? json(nullptr) : json(commands_.Diff(index))}};
}

// Entry `index` (1-based) as the history lists it: its commands grow with
// the session and are built only when asked for (Commands).
json Tuner::EntryJson(size_t index) const {
    const Entry& e = history_[index - 1];
    json held = nullptr;
    if (e.heldVia >= 0) {
        held = {{"via", kReadBacks[static_cast<size_t>(e.heldVia)]}};
        if (e.heldResult >= 0) held["result"] = e.heldResult == 1;
        held["value"] = e.held;
    }
    json j = {{"index", index}, {"field", e.field}, {"value", e.value}, {"result", e.result},
              {"held", held}};
    if (e.differs) {
        j["matches"] = e.differs->empty();
        j["differs"] = *e.differs;
    }
    return j;
}

std::string Tuner::Delta() const {
    std::lock_guard<std::mutex> guard(lock_);
    return DeltaText(DeltaHead());
}

namespace {

// A JSON string, escaped.
void AppendString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        } else {
            out += c;
        }
    }
    out += '"';
}

// `object` (a JSON object's text) with "key": raw added at its end.
void AppendMember(std::string& object, std::string_view key, std::string_view raw) {
    object.pop_back();  // the closing brace
    if (object.back() != '{') object += ',';
    AppendString(object, key);
    object += ':';
    object += raw;
    object += '}';
}

}  // namespace

json Tuner::DeltaHead() const {
    const Session& s = *run_.session;
    const DeviceRecord record = s.Record();
    json doc;
    doc["type"] = "change";
    doc["version"] = version_;
    doc["real_bus"] = s.onRealBus();
    doc["controls"] = Controls();
    doc["values"] = ValuesJson(record);
    doc["device"] = DeviceJson(record);
    doc["ranges"] = RangesJson(record);
    const std::optional<Session::Timing> timing = s.LastTiming();
    doc["timing"] = timing ? TimingJson(timing->report) : json(nullptr);
    doc["timing_call"] = timing ? json(timing->call) : json(nullptr);
    if (timing) {
        const PictureData data = PictureOf(s, timing->report);
        doc["raster"] = RasterJson(data, ComputeRaster(data));
    } else {
        doc["raster"] = nullptr;
    }
    doc["history_size"] = history_.size();
    doc["last"] = nullptr;
    return doc;
}

// The calls' accesses and the registers written are most of a full pass's
// message; they are written as text straight away, the rest as JSON.
std::string Tuner::DeltaText(const json& head) const {
    if (history_.empty()) return head.dump();
    const Session& s = *run_.session;
    const Entry& e = history_.back();
    json last = EntryJson(history_.size());
    json calls = json::array();
    json violations = json::array();
    std::string accesses = "[";
    std::array<bool, 256> wrote{};
    // The calls since the change began: its requests, then the read-back.
    for (size_t i = 0; i < s.calls().size(); ++i) {
        const CallRecord& call = s.calls()[i];
        calls.push_back({{"index", call.index}, {"entry", call.entry},
                         {"description", call.description}, {"result", call.result},
                         {"read_back", i >= lastSets_}});
        for (const std::string& v : call.violations) violations.push_back(v);
        for (const TraceEvent& ev : call.events) {
            if (ev.kind != TraceEvent::Kind::kAccess) continue;
            const sim::Access& a = ev.access.access;
            const bool write = a.op == sim::Access::Op::kWrite;
            if (accesses.size() > 1) accesses += ',';
            // The members of AccessJson, as tr917 diff --json gives them.
            fmt::format_to(std::back_inserter(accesses),
                           R"({{"call":{},"event":"access","op":"{}","address":{},"reg":{},)"
                           R"("value":{},"width":{},"ok":{})",
                           call.index, write ? "write" : "read", a.address, a.reg, a.value,
                           a.width, a.ok ? "true" : "false");
            if (write) {
                fmt::format_to(std::back_inserter(accesses), R"(,"before":{},"changed":{})",
                               ev.access.before, ev.access.before != a.value ? "true" : "false");
            }
            accesses += R"(,"text":)";
            AppendString(accesses, AccessText(ev.access));
            accesses += '}';
            if (!write) continue;
            for (uint32_t b = 0; b < a.width && a.reg + b < 256; ++b) wrote[a.reg + b] = true;
        }
    }
    accesses += ']';
    // Every byte the change wrote, with its value before the change and
    // after it: a latch that the change set and cleared again was rewritten,
    // not changed.
    std::string written = "[";
    std::string changed = "[";
    for (unsigned reg = 0; reg < 256; ++reg) {
        const uint8_t now = s.chip().Register(static_cast<uint8_t>(reg));
        const std::string item =
            fmt::format(R"({{"reg":{},"before":{},"after":{}}})", reg, before_[reg], now);
        if (wrote[reg]) written += (written.size() > 1 ? "," : "") + item;
        if (now != before_[reg]) changed += (changed.size() > 1 ? "," : "") + item;
    }
    last["calls"] = calls;
    last["mismatches"] = e.mismatches;
    last["violations"] = violations;
    std::string lastText = last.dump();
    AppendMember(lastText, "accesses", accesses);
    AppendMember(lastText, "registers_written", written + "]");
    AppendMember(lastText, "registers_changed", changed + "]");
    json rest = head;
    rest.erase("last");
    std::string text = rest.dump();
    AppendMember(text, "last", lastText);
    return text;
}

std::string Tuner::State() const {
    std::lock_guard<std::mutex> guard(lock_);
    const Session& s = *run_.session;
    json doc = DeltaHead();
    doc["type"] = "state";
    doc["where"] = WhereText(start_, run_);
    doc["module"] = s.modulePath();
    doc["hive"] = {{"temporary", run_.hive->temporary()},
                   {"path", run_.hive->temporary() ? json(nullptr) : json(run_.hive->path())},
                   {"text", HiveText(*run_.hive)}};
    doc["registers"] = RegistersJson(s.chip());
    json history = json::array();
    for (size_t i = history_.size(); i > 0 && history.size() < kHistoryPage; --i) {
        history.push_back(EntryJson(i));
    }
    doc["history"] = history;
    doc["violations"] = s.Violations();
    return DeltaText(doc);
}

json Tuner::History(size_t before, size_t count) const {
    std::lock_guard<std::mutex> guard(lock_);
    json entries = json::array();
    count = std::min(count, kHistoryPage);
    for (size_t i = std::min(before, history_.size() + 1); i > 1 && entries.size() < count; --i) {
        entries.push_back(EntryJson(i - 1));
    }
    return {{"history_size", history_.size()}, {"entries", entries}};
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

BusEventLog::Snapshot Tuner::Wire() const {
    std::lock_guard<std::mutex> guard(lock_);
    return wire_.Take();
}

wire::Speed Tuner::speed() const { return start_.busSpeed.value_or(wire::Speed::k100k); }

std::string Tuner::SettingsFile(SettingsFormat format) const {
    std::lock_guard<std::mutex> guard(lock_);
    const EncoderState& st = run_.session->Record().State;
    const StoredSettings values = {static_cast<uint32_t>(st.Color), static_cast<uint32_t>(st.Sharpness),
                                   st.ChromaFilter, st.LumaFilter, st.OutputFormat,
                                   static_cast<uint32_t>(st.ScanSizeX),
                                   static_cast<uint32_t>(st.ScanSizeY)};
    return tool::SettingsFile(format, values);
}

}  // namespace tool
