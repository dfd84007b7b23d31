// SPDX-License-Identifier: MIT
#include "tuner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "device_lock.h"
#include "picture.h"
#include "report.h"
#include "requests.h"
#include "setting_table.h"
#include "sim_wire.h"
#include "sim/blocks.h"

namespace tool {
namespace {

using json = nlohmann::ordered_json;

using Kind = ControlKind;

// How a change's value is read back afterwards: from the record, or by a
// get of the control's group (the names the history shows).
using Via = ReadBack;
constexpr std::array<const char*, 3> kReadBacks = {"DeviceRecord", "VIDEOPARAMETERS get",
                                                   "EncoderSettingGet"};

// One control of the page, made from the row of each setting a host can
// change (setting_table.h), in the order of the page: its field, the
// setting it changes, the request group it goes through, where its value is
// found afterwards, and the values it offers. Parsing a change, the values
// a page shows, the record's settings and the read-back are all made from
// these.
struct Control {
    Kind kind;
    const char* group;  // the heading the page shows it under
    Setting::Field setting;
    Via via;
    // The value as the record holds it (the position as the last pass
    // programmed it): an integer in x, a pair or a desktop in x and y.
    Pair (*held)(const DeviceRecord&);
    // The value as the get after a change reads it back (not kRecord).
    Pair (*got)(const VIDEOPARAMETERS&, const EncoderSettingBlock&) = nullptr;
    const char* field = nullptr;
    const char* label = nullptr;
    int32_t min = 0;
    int32_t max = 0;
    // An integer whose values have names: the page offers the names.
    std::span<const std::pair<int32_t, const char*>> names = {};
    // The record's word is unsigned (shown as its bits).
    bool unsignedWord = false;
    // A choice's value by its name, and the name of a value (none for a
    // standard the names lack).
    std::optional<Pair> (*read)(const std::string&) = nullptr;
    std::optional<std::string> (*name)(Pair) = nullptr;
};

uint32_t Bits(int32_t n) { return static_cast<uint32_t>(n); }

using Field = Setting::Field;

// The page's ranges are the module's own where it has one (a value it would
// clamp or refuse is not offered); overscan takes any value and is offered
// 0..1000; the position follows the ranges the last pass computed.
const std::vector<Control>& ControlTable() {
    static const std::vector<Control> table = [] {
        std::vector<const SettingRow*> rows;
        for (const SettingRow& row : SettingRows()) rows.push_back(&row);
        std::sort(rows.begin(), rows.end(), [](const SettingRow* a, const SettingRow* b) {
            return a->pageRank < b->pageRank;
        });
        std::vector<Control> controls;
        for (const SettingRow* row : rows) {
            Control c{.kind = row->kind, .group = row->pageGroup,
                      .setting = static_cast<Setting::Field>(row->number), .via = row->readBack,
                      .held = row->held, .got = row->got, .field = row->field,
                      .label = row->label, .names = row->names,
                      .unsignedWord = row->unsignedWord, .read = row->choose,
                      .name = row->nameOf};
            if (row->range) std::tie(c.min, c.max) = *row->range;
            controls.push_back(c);
        }
        return controls;
    }();
    return table;
}

std::string DesktopText(const DesktopSize& d) { return fmt::format("{}x{}", d.width, d.height); }

// Keeps the names whose bit is set in the record's mask, in the order of Standards(). With a mask
// of 5, standards with bits 1 and 4 are offered and one with bit 2 is not.
std::vector<std::string> AvailableStandards(const DeviceRecord& record) {
    std::vector<std::string> names;
    for (const StandardName& s : Standards()) {
        if ((record.AvailableStandards & s.bit) != 0) names.emplace_back(s.name);
    }
    return names;
}

// Every name a choice control takes: every standard (the page offers those
// the device has), every output state, every desktop.
const std::vector<std::string>& ChoiceNames(const std::string& field) {
    static const std::vector<std::string> standards = [] {
        std::vector<std::string> names;
        for (const StandardName& s : Standards()) names.emplace_back(s.name);
        return names;
    }();
    static const std::vector<std::string> states = {"on", "blank", "off", "disabled"};
    static const std::vector<std::string> desktops = [] {
        std::vector<std::string> names;
        for (const DesktopSize& d : kExactDesktops) names.push_back(DesktopText(d));
        return names;
    }();
    if (field == "standard") return standards;
    return field == "output_state" ? states : desktops;
}

std::vector<std::string> ChoicesOf(const std::string& field, const DeviceRecord& record) {
    if (field == "standard") return AvailableStandards(record);
    return ChoiceNames(field);
}

// Both ends are included, as InRange tests them.
struct Range {
    int32_t min;
    int32_t max;
};

// The ranges of a pair control: x and y.
std::pair<Range, Range> PairRanges(const Control& c, const DeviceRecord& record) {
    if (std::string(c.field) == "position") {
        // A range whose end lies below its start holds its start alone.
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
template <class Json>
bool InRange(const Json& v, Range r) {
    if (v.is_number_unsigned()) {
        const uint64_t n = v.template get<uint64_t>();
        return r.max >= 0 && n <= static_cast<uint64_t>(r.max) &&
               static_cast<int64_t>(n) >= r.min;
    }
    if (!v.is_number_integer()) return false;
    const int64_t n = v.template get<int64_t>();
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

// `v`, found at `path` of the body, as it was sent.
std::string SentText(const nlohmann::json& v, const std::string& path, const SentNumbers& sent) {
    if (v.is_number_float()) {
        const auto text = sent.find(path);
        if (text != sent.end()) return text->second;
    }
    if (!v.is_array()) return v.dump();
    std::string text = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) text += ',';
        text += SentText(v[i], fmt::format("{}[{}]", path, i), sent);
    }
    return text + "]";
}

// Whether control `c` offers `value`.
template <class Json>
bool Offers(const Control& c, const Json& value, const DeviceRecord& record) {
    switch (c.kind) {
        case Kind::kInt:
            return InRange(value, {c.min, c.max});
        case Kind::kPair: {
            const auto [x, y] = PairRanges(c, record);
            return value.is_array() && value.size() == 2 && InRange(value[0], x) && InRange(value[1], y);
        }
        case Kind::kChoice: {
            if (!value.is_string()) return false;
            const std::vector<std::string> choices = ChoicesOf(c.field, record);
            return std::find(choices.begin(), choices.end(), value.template get<std::string>()) != choices.end();
        }
    }
    return false;
}

// Puts the checked value into the change.
void Apply(const Control& c, const nlohmann::json& v, DeviceOptions& o) {
    Setting s;
    s.field = c.setting;
    switch (c.kind) {
        case Kind::kInt:
            s.x = v.get<int32_t>();
            break;
        case Kind::kPair:
            s.x = v[0].get<int32_t>();
            s.y = v[1].get<int32_t>();
            break;
        case Kind::kChoice: {
            const std::optional<Pair> p = c.read(v.get<std::string>());
            if (!p) return;
            s.x = p->x;
            s.y = p->y;
            break;
        }
    }
    Assign(o, c.setting, s);
}

// The values a page shows for its controls, from the record; the position
// as the last pass programmed it.
json ValuesJson(const DeviceRecord& r) {
    json values = json::object();
    for (const Control& c : ControlTable()) {
        const Pair p = c.held(r);
        json& value = values[c.field];
        switch (c.kind) {
            case Kind::kInt:
                value = c.unsignedWord ? json(Bits(p.x)) : json(p.x);
                break;
            case Kind::kPair:
                value = {p.x, p.y};
                break;
            case Kind::kChoice: {
                const std::optional<std::string> name = c.name(p);
                value = name ? json(*name) : json(nullptr);
                break;
            }
        }
    }
    return values;
}

// Every setting as the record holds it, the position as the last full pass
// programmed it.
DeviceOptions OptionsOf(const DeviceRecord& r) {
    DeviceOptions o;
    for (const Control& c : ControlTable()) {
        const Pair p = c.held(r);
        Setting s;
        s.field = c.setting;
        s.x = p.x;
        s.y = p.y;
        Assign(o, c.setting, s);
    }
    return o;
}

const Control* ControlOf(const std::string& field) {
    for (const Control& c : ControlTable()) {
        if (field == c.field) return &c;
    }
    return nullptr;
}

uint8_t IndexOf(const Control& c) { return static_cast<uint8_t>(&c - ControlTable().data()); }

// A checked value of control `c` as its history entry keeps it (an integer
// in x, a pair in x and y, a choice as its index in ChoiceNames), and back
// as it was sent.
void KeepValue(const Control& c, const nlohmann::json& v, int32_t& x, int32_t& y) {
    switch (c.kind) {
        case Kind::kInt:
            x = v.get<int32_t>();
            return;
        case Kind::kPair:
            x = v[0].get<int32_t>();
            y = v[1].get<int32_t>();
            return;
        case Kind::kChoice: {
            const std::vector<std::string>& names = ChoiceNames(c.field);
            const auto name = std::find(names.begin(), names.end(), v.get<std::string>());
            x = static_cast<int32_t>(name - names.begin());
            return;
        }
    }
}

json ValueJson(const Control& c, int32_t x, int32_t y) {
    switch (c.kind) {
        case Kind::kInt:
            return x;
        case Kind::kPair:
            return {x, y};
        case Kind::kChoice:
            return ChoiceNames(c.field)[static_cast<size_t>(x)];
    }
    return nullptr;
}

// What the read-back of a change of `c` found, kept as x and y (an
// unsigned value as its bits), as the history shows it.
json HeldJson(const Control& c, int32_t x, int32_t y, bool result) {
    json value;
    if (c.kind == Kind::kChoice) {
        // Only a standard's name may be missing.
        value = c.name({x, y}).value_or(StandardDisplay(Bits(x)));
    } else if (c.kind == Kind::kPair) {
        value = {x, y};
    } else if (c.via == Via::kVideo) {
        value = x;  // a VIDEOPARAMETERS word, read as signed
    } else {
        value = Bits(x);  // an encoder setting's word, unsigned
    }
    json held = {{"via", kReadBacks[static_cast<size_t>(c.via)]}};
    if (c.via != Via::kRecord) held["result"] = result;
    held["value"] = value;
    return held;
}

// The change of one setting that a change's entry sent.
DeviceOptions OwnChange(const tool::History::Entry& e) {
    const Control& c = ControlTable()[e.field];
    DeviceOptions change;
    Apply(c, ValueJson(c, e.x, e.y), change);
    return change;
}

// The registers and the record's settings as the device holds them now.
History::After AfterNow(const Session& s) {
    tool::History::After now;
    for (unsigned reg = 0; reg < 256; ++reg) now.registers[reg] = s.chip().Register(static_cast<uint8_t>(reg));
    now.held = OptionsOf(s.Record());
    return now;
}

// The names of the settings of a mask by Setting::Field, as the page and
// the JSON name them.
json SettingNames(uint16_t mask) {
    json names = json::array();
    for (const Control& c : ControlTable()) {
        if ((mask >> static_cast<unsigned>(c.setting) & 1) != 0) names.push_back(c.field);
    }
    return names;
}

}  // namespace

Tuner::Tuner(RunOptions start, Run run)
    : start_(std::move(start)),
      run_(std::move(run)),
      commands_(start_, *run_.session),
      history_(AfterNow(*run_.session), OwnChange) {
    // Between changes another tool may use the chip; each change takes the
    // device lock again.
    run_.lock.reset();
    Session& s = *run_.session;
    before_ = history_.start().registers;
    if (WireRecorder* wire = s.wire()) wire_.Append(wire->TakeEvents());
}

std::optional<ChangeError> Tuner::Parse(const nlohmann::json& body, const SentNumbers& sent,
                                        DeviceOptions* change) const {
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
    if (!Offers(*control, value, record)) {
        return ChangeError{field,
                           fmt::format("{}: {} is not valid; give {}", field, SentText(value, "value", sent),
                                       ValidText(*control, record)),
                           ValidOf(*control, record)};
    }
    Apply(*control, value, *change);
    return std::nullopt;
}

std::optional<ChangeError> Tuner::Change(const nlohmann::json& body, const SentNumbers& numbers) {
    std::lock_guard<std::mutex> guard(lock_);
    DeviceOptions change;
    if (std::optional<ChangeError> error = Parse(body, numbers, &change)) return error;
    std::unique_ptr<DeviceLock> device;
    if (std::optional<ChangeError> error = LockDevice(&device)) return error;
    const Control& control = *ControlOf(body["field"].get<std::string>());
    Entry entry;
    entry.field = IndexOf(control);
    KeepValue(control, body["value"], entry.x, entry.y);
    Made made = Record(entry, [&](std::vector<SessionCommands::Sent>& sent) {
        return SendStep(change, sent);
    });
    ReadBack(made.entry);
    history_.Add(made.entry, made.after);
    ++version_;
    return std::nullopt;
}

std::optional<ChangeError> Tuner::Revert(const nlohmann::json& body, const SentNumbers& numbers) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string form = "{\"index\": N}, N an entry of the history";
    if (std::optional<ChangeError> error = OnlyKeys(body, {"index"}, form)) return error;
    const nlohmann::json index = body.contains("index") ? body["index"] : nlohmann::json();
    const Range valid{1, static_cast<int32_t>(std::min<size_t>(history_.size(), INT32_MAX))};
    if (history_.empty() || !InRange(index, valid)) {
        return ChangeError{"index",
                           fmt::format("index: {} is no entry of the history; give {}",
                                       SentText(index, "index", numbers),
                                       history_.empty() ? std::string("none: nothing has changed yet")
                                                        : fmt::format("1..{}", valid.max)),
                           {{"min", valid.min}, {"max", valid.max}}};
    }
    std::unique_ptr<DeviceLock> device;
    if (std::optional<ChangeError> error = LockDevice(&device)) return error;
    Entry entry;
    entry.field = tool::History::kRevert;
    entry.x = index.get<int32_t>();  // at most INT32_MAX
    const Made made = Arrive(entry, history_.AfterEntry(index.get<size_t>()));
    history_.Add(made.entry, made.after, made.arrival);
    ++version_;
    return std::nullopt;
}

std::optional<ChangeError> Tuner::Defaults(const nlohmann::json& body, const SentNumbers&) {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::optional<ChangeError> error = OnlyKeys(body, {}, "{}")) return error;
    std::unique_ptr<DeviceLock> device;
    if (std::optional<ChangeError> error = LockDevice(&device)) return error;
    Entry entry;
    entry.field = tool::History::kDefaults;
    const Made made = Arrive(entry, history_.start());
    history_.Add(made.entry, made.after, made.arrival);
    ++version_;
    return std::nullopt;
}

Tuner::Made Tuner::Arrive(Entry entry, const tool::History::After& target) {
    Made made = Record(entry, [&](std::vector<SessionCommands::Sent>& sent) {
        return StepTowards(target.held, sent);
    });
    for (unsigned reg = 0; reg < 256; ++reg) {
        if (made.after.registers[reg] != target.registers[reg]) {
            made.arrival.differs.push_back(static_cast<uint8_t>(reg));
        }
    }
    for (uint8_t f = 1; f <= Setting::kFields; ++f) {
        const auto field = static_cast<Setting::Field>(f);
        if (SettingIn(made.after.held, field) != SettingIn(target.held, field)) {
            made.arrival.settings = static_cast<uint16_t>(made.arrival.settings | 1u << f);
        }
    }
    return made;
}

DeviceOptions Tuner::Now() const {
    // The record's position may be one no pass programmed (Initialize
    // centres it after its pass); the registers follow the last full pass.
    return OptionsOf(run_.session->Record());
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

bool Tuner::SendStep(const DeviceOptions& step, std::vector<SessionCommands::Sent>& sent) {
    Session& s = *run_.session;
    SessionCommands::Sent& one = sent.emplace_back();
    one.change = step;
    one.before = s.Record();
    std::vector<Request> requests = BuildRequests(step, start_.propertySet, kChangePlan);
    run_.failed = false;
    one.result = run_.Send(requests);
    return one.result;
}

template <typename F>
Tuner::Made Tuner::Record(Entry entry, F&& send) {
    Session& s = *run_.session;
    for (unsigned reg = 0; reg < 256; ++reg) before_[reg] = s.chip().Register(static_cast<uint8_t>(reg));
    s.ForgetCalls();

    Made made;
    std::vector<SessionCommands::Sent> sent;
    entry.result = send(sent);
    commands_.Add(sent);
    lastSets_ = s.calls().size();
    mismatches_ = s.onRealBus() ? Verify() : std::vector<uint8_t>();
    made.after = AfterNow(s);
    if (WireRecorder* wire = s.wire()) wire_.Append(wire->TakeEvents());
    made.entry = entry;
    return made;
}

bool Tuner::StepTowards(const DeviceOptions& goal, std::vector<SessionCommands::Sent>& sent) {
    bool ok = true;
    auto step = [&](auto member) {
        const DeviceOptions now = Now();
        const auto& want = goal.*member;
        if (!want || want == now.*member) return;
        DeviceOptions one;
        one.*member = want;
        ok = SendStep(one, sent) && ok;
    };
    // An output turned on first, so that the settings after it go to a
    // running output as they went when they were made; one turned off or
    // blanked last. The desktop and standard before the settings they are
    // programmed for; the scan size (which resets the overscan) before the
    // overscan; the position last, in the ranges the passes before it
    // computed. Each step is taken where the record differs as the steps
    // before left it: a standard change that turned the output on is
    // followed by the output state turned off, blanked or disabled again.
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
}

void Tuner::ReadBack(Entry& entry) {
    const Control& c = ControlTable()[entry.field];
    Session& s = *run_.session;
    const auto keep = [&entry](Pair p) {
        entry.heldX = p.x;
        entry.heldY = p.y;
    };
    if (c.via == Via::kRecord) return keep(c.held(s.Record()));
    Request get;
    if (c.via == Via::kVideo) {
        get.kind = Request::Kind::kVideoParameters;
        get.video = sim::VideoParameters(VP_COMMAND_GET);
    } else {
        get.kind = Request::Kind::kEncoderSetting;
        get.settings = sim::EncoderSettings(ENCODER_SETTING_GET, SETTING_MASK_ALL);
    }
    get.description = kReadBacks[static_cast<size_t>(c.via)];
    entry.heldResult = s.Send(get).result;
    // A get crosses no bus; should one ever, its events join the log.
    if (WireRecorder* wire = s.wire()) wire_.Append(wire->TakeEvents());
    keep(c.got(get.video, get.settings));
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

json Tuner::Controls() const {
    const DeviceRecord record = run_.session->Record();
    const json values = ValuesJson(record);
    json list = json::array();
    for (const Control& c : ControlTable()) {
        const char* kind = c.kind == Kind::kInt ? "int" : c.kind == Kind::kPair ? "pair" : "choice";
        // Whether the device holds a value the control offers: a start
        // value or a stored setting may lie outside its range (Color 300),
        // a disabled output holds no standard.
        list.push_back({{"field", c.field}, {"label", c.label}, {"kind", kind}, {"group", c.group},
                        {"valid", ValidOf(c, record)},
                        {"in_range", Offers(c, values[c.field], record)}});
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

// The name the page saves the steps file under, in the folder the command
// is run from.
constexpr const char* kStepsFileName = "tr917-session.steps";

std::optional<json> Tuner::Commands(std::optional<size_t> entry) const {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t index = entry.value_or(commands_.size());
    if (entry && (index == 0 || index > commands_.size())) return std::nullopt;
    return json{{"entry", index},
                {"command", commands_.Program(index)},
                {"diff_command", index == 0 ? json(nullptr) : json(commands_.Diff(index))},
                {"steps_file", {{"name", kStepsFileName}, {"text", commands_.StepsFile(index)}}},
                {"file_command", commands_.ProgramWithFile(kStepsFileName)}};
}

// Entry `index` (1-based) as the history lists it: its commands grow with
// the session and are built only when asked for (Commands).
json Tuner::EntryJson(size_t index) const {
    const Entry& e = history_.entry(index);
    if (e.arrival()) {
        const tool::History::Arrival arrival = history_.ArrivalOf(index);
        const bool revert = e.field == tool::History::kRevert;
        return {{"index", index}, {"field", revert ? "revert" : "defaults"},
                {"value", revert ? json(static_cast<size_t>(e.x)) : json(nullptr)},
                {"result", e.result}, {"held", nullptr},
                {"matches", arrival.differs.empty() && arrival.settings == 0},
                {"differs", arrival.differs}, {"settings_differ", SettingNames(arrival.settings)}};
    }
    const Control& c = ControlTable()[e.field];
    return {{"index", index}, {"field", c.field}, {"value", ValueJson(c, e.x, e.y)},
            {"result", e.result}, {"held", HeldJson(c, e.heldX, e.heldY, e.heldResult)}};
}

std::string Tuner::Delta() const {
    std::lock_guard<std::mutex> guard(lock_);
    return DeltaText(DeltaHead());
}

namespace {

// `object` (a JSON object's text) with "key": raw added at its end.
void AppendMember(std::string& object, std::string_view key, std::string_view raw) {
    object.pop_back();  // the closing brace
    if (object.back() != '{') object += ',';
    AppendJsonString(object, key);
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
    json last = EntryJson(history_.size());
    json calls = json::array();
    json violations = json::array();
    std::string accesses = "[";
    std::array<bool, 256> wrote{};
    // The calls since the change began: its requests, then the read-back.
    for (size_t i = 0; i < s.calls().size(); ++i) {
        const CallRecord& call = s.calls()[i];
        // As tr917 program --json gives a call, and whether it is the get
        // that read the change's value back.
        json one = CallJson(call, false, false);
        one["read_back"] = i >= lastSets_;
        calls.push_back(std::move(one));
        for (const std::string& v : call.violations) violations.push_back(v);
        for (const TraceEvent& ev : call.events) {
            if (ev.kind != TraceEvent::Kind::kAccess) continue;
            const sim::Access& a = ev.access.access;
            const bool write = a.op == sim::Access::Op::kWrite;
            if (accesses.size() > 1) accesses += ',';
            AppendAccessJson(accesses, ev.access, false, call.index);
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
    last["mismatches"] = mismatches_;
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
    // An empty string, not an SVG without content, tells the caller that there is no timing to
    // draw.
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
    const StoredSettings values = StoredSettingsOf(run_.session->Record().State);
    return tool::SettingsFile(format, values);
}

}  // namespace tool
