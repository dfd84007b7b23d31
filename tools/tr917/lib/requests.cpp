// SPDX-License-Identifier: MIT
#include "requests.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <variant>

#include "program/program.h"
#include "setting_table.h"
#include "setup/setup.h"
#include "sim/blocks.h"

namespace tool {
namespace {

// Turns the given device options into the ordered list of requests for the module, shows a request
// as JSON and notes inputs that the module will change. The table from SettingRows drives all
// three: a row says which request it belongs to, which flag or control selects it and which block
// words hold its value. BuildRequests calls one builder per block, and a builder that selects
// nothing returns no request. Put fills the block words that WordsJson later reads back through
// the same member pointers. InputNotes works from the options alone and needs no requests.
uint32_t Word(int32_t value) { return static_cast<uint32_t>(value); }

// Joins several lambdas into one visitor for std::visit. The using line brings their call
// operators into one overload set; without it the call would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the template arguments be deduced from the lambdas in braces, which C++17 doesn't do for an
// aggregate by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void Append(std::string& list, const std::string& item) {
    if (!list.empty()) list += ", ";
    list += item;
}

// Sends the shared settings through the controls of a ControlRangeSet block. The result is empty
// when no such setting was given.
std::optional<Request> ControlRangeRequest(const DeviceOptions& o) {
    Request r;
    r.kind = Request::Kind::kControlRange;
    r.controls = sim::ControlRanges(CONTROL_RANGE_SET);
    std::string fields;
    // Sets the mask bit, the value and the text together, so the description can't name a control
    // that the mask leaves out. The control number is used as a shift and an index, so it must not
    // be negative.
    auto put = [&](int control, const char* name, int32_t value) {
        r.controls.ControlMask |= 1u << control;
        r.controls.Controls[control].Value = Word(value);
        Append(fields, fmt::format("{} {}", name, value));
    };
    // In the order of the block's controls.
    std::vector<const SettingRow*> rows;
    // Pointers into the table are collected, not copies, so the table has to outlive this
    // function's use of them.
    for (const SettingRow& row : SettingRows()) {
        if (row.request == RequestGroup::kShared && Holds(o, row)) rows.push_back(&row);
    }
    // Sorting affects only the order of the description, since put stores each value by its
    // control number.
    std::sort(rows.begin(), rows.end(),
              [](const SettingRow* a, const SettingRow* b) { return a->control < b->control; });
    for (const SettingRow* row : rows) {
        const int32_t value = ValueOf(o, *row).x;
        // The row of OutputFormat stands for three controls. A value of 5 sends 1, 0 and 1 for the
        // bits 4, 2 and 1; higher bits are dropped, so 9 sends the same as 1.
        if (row->control != CONTROL_OUTPUT_BIT4) {
            put(row->control, row->words[0].name, value);
            continue;
        }
        // OutputFormat goes as three bits.
        put(CONTROL_OUTPUT_BIT4, "OutputBit4", (value >> 2) & 1);
        put(CONTROL_OUTPUT_BIT2, "OutputBit2", (value >> 1) & 1);
        put(CONTROL_OUTPUT_BIT1, "OutputBit1", value & 1);
    }
    // Relies on the new block starting with an empty mask, so that zero means that nothing was put
    // in.
    if (r.controls.ControlMask == 0) return std::nullopt;
    r.description = fmt::format("ControlRangeSet set (ControlMask 0x{:03X}): {}",
                                r.controls.ControlMask, fields);
    return r;
}

// Puts the value of `row` that `o` holds into the block `r` carries, its
// flag or mask bit into `selects`, and its text into `fields`.
template <class Mask>
void Put(const SettingRow& row, const DeviceOptions& o, Request& r, Mask& selects,
         std::string& fields) {
    const Pair value = ValueOf(o, row);
    // The flag is set once per row, even when the row fills two words.
    selects |= row.flag;
    std::string text;
    // A null name ends the words of a row, so used words must stand at the front. The first takes
    // x of the pair and a following one takes y.
    for (size_t i = 0; i < std::size(row.words) && row.words[i].name != nullptr; ++i) {
        const int32_t v = i == 0 ? value.x : value.y;
        // The type of the member pointer decides which block is written and whether the sign is
        // kept: Word turns -1 into 0xFFFFFFFF, while a SignedSettingWord takes -1 as it is. A word
        // without a member adds to the text only.
        std::visit(Overloaded{[](std::monostate) {},
                              [&](VideoWord VIDEOPARAMETERS::*m) { r.video.*m = Word(v); },
                              [&](SettingWord EncoderSettingBlock::*m) { r.settings.*m = Word(v); },
                              [&](SignedSettingWord EncoderSettingBlock::*m) { r.settings.*m = v; }},
                   row.words[i].member);
        Append(text, fmt::format("{} {}", row.words[i].name, v));
    }
    // A row with its own describe function replaces the plain "name value" text, but its words
    // have been stored all the same.
    Append(fields, row.describe != nullptr ? row.describe(o) : text);
}

// The words of `row` in the block `r` carries, into `j`.
void WordsJson(const SettingRow& row, const Request& r, nlohmann::ordered_json& j) {
    // Ends at the first null name, as Put does. The values come from the block and not from the
    // options, so they show what is sent.
    for (const BlockWord& w : row.words) {
        if (w.name == nullptr) break;
        std::visit(Overloaded{[](std::monostate) {},
                              [&](VideoWord VIDEOPARAMETERS::*m) { j[w.name] = r.video.*m; },
                              [&](SettingWord EncoderSettingBlock::*m) { j[w.name] = r.settings.*m; },
                              [&](SignedSettingWord EncoderSettingBlock::*m) { j[w.name] = r.settings.*m; }},
                   w.member);
    }
}

// `sharedSettings` says whether the shared rows travel in this block. BuildRequests passes false
// when ControlRangeRequest has taken them, so that no setting is sent twice.
std::optional<Request> EncoderSettingRequest(const DeviceOptions& o, bool sharedSettings) {
    Request r;
    r.kind = Request::Kind::kEncoderSetting;
    r.settings = sim::EncoderSettings(ENCODER_SETTING_SET);
    std::string fields;
    for (const SettingRow& row : SettingRows()) {
        const bool here = row.request == RequestGroup::kEncoder ||
                          (sharedSettings && row.request == RequestGroup::kShared);
        if (here && Holds(o, row)) Put(row, o, r, r.settings.SettingMask, fields);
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
    // A reference into r, so the flags set here and the words that Put writes through r end up in
    // the same block.
    VIDEOPARAMETERS& v = r.video;
    std::string fields;
    // A desktop goes as a mode change: mode 0, the size in the record.
    if (plan.desktop && o.desktop) {
        // Setting the flag also keeps a request with nothing but a desktop alive, as the test for
        // zero flags below would otherwise drop it. The block itself has only mode 0, so the size
        // is carried beside it in r.desktop.
        v.dwFlags |= VP_FLAGS_TV_MODE;
        v.dwMode = 0;
        r.desktop = o.desktop;
        Append(fields,
               fmt::format("dwMode 0 for the desktop {}x{}", o.desktop->width, o.desktop->height));
    }
    for (const SettingRow& row : SettingRows()) {
        if (row.request != RequestGroup::kVideo || !Holds(o, row)) continue;
        // The plan can hold back the TV standard even though the option was given; the other video
        // settings are not affected.
        if (row.flag == VP_FLAGS_TV_STANDARD && !plan.standard) continue;
        Put(row, o, r, v.dwFlags, fields);
    }
    if (v.dwFlags == 0) return std::nullopt;
    r.description = fmt::format("VIDEOPARAMETERS set (dwFlags 0x{:08X}): {}", v.dwFlags, fields);
    return r;
}

// A value the module clamps, named as the help names it ("flicker filter").
void Range(std::vector<std::string>& notes, const SettingRow& row, int32_t value) {
    // The range is read without a test, so a row marked kClamped must have one. Both limits belong
    // to the range and give no note.
    const auto [lo, hi] = *row.range;
    if (value >= lo && value <= hi) return;
    std::string name = row.label;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    notes.push_back(
        fmt::format("{} {} is outside {}..{}: the module takes it as sent and its "
                    "computations clamp it to {}",
                    name, value, lo, hi, value < lo ? lo : hi));
}

// A switch, named by its block word ("ChromaFilter").
void Switch(std::vector<std::string>& notes, const SettingRow& row, int32_t value) {
    // Takes the name from the first word, so a row marked kSwitch needs at least one named word. A
    // value of 2 or -1 gives a note.
    if (value == 0 || value == 1) return;
    notes.push_back(fmt::format("{} {} is neither 0 nor 1: the module stores it as 1",
                                row.words[0].name, value));
}

}  // namespace

// The three block kinds share ParameterRequest; only the output state has an entry of its own.
std::string Request::Entry() const {
    return kind == Kind::kSetOutputState ? "SetOutputState" : "ParameterRequest";
}

// Reads the finished block back through its mask or flags, so a word that isn't selected has no
// key, whatever value it holds.
nlohmann::ordered_json Request::Json() const {
    using json = nlohmann::ordered_json;
    json j;
    switch (kind) {
        case Kind::kVideoParameters: {
            j["block"] = "VIDEOPARAMETERS";
            j["dwCommand"] = video.dwCommand;
            j["dwFlags"] = video.dwFlags;
            if (video.dwFlags & VP_FLAGS_TV_MODE) j["dwMode"] = video.dwMode;
            for (const SettingRow& row : SettingRows()) {
                // The group is tested along with the flag because the flags of other groups belong
                // to a different mask, where the same bit may mean something else.
                if (row.request == RequestGroup::kVideo && (video.dwFlags & row.flag) != 0) {
                    WordsJson(row, *this, j);
                }
            }
            // The desktop size is not a word of the block; it is added so that mode 0 can be
            // understood.
            if (desktop) j["desktop"] = {{"width", desktop->width}, {"height", desktop->height}};
            break;
        }
        case Kind::kControlRange: {
            // The block's controls by name: the settings' own, and the two
            // bits of OutputFormat after its first.
            std::array<const char*, CONTROL_RANGE_COUNT> names{};
            for (const SettingRow& row : SettingRows()) {
                // A negative control number marks a setting without a control and has to be
                // skipped before it is used as an index.
                if (row.control >= 0) names[static_cast<size_t>(row.control)] = row.words[0].name;
            }
            // Must follow the loop, which gives the first of these places the name of the whole
            // OutputFormat setting.
            names[CONTROL_OUTPUT_BIT4] = "OutputBit4";
            names[CONTROL_OUTPUT_BIT2] = "OutputBit2";
            names[CONTROL_OUTPUT_BIT1] = "OutputBit1";
            j["block"] = "ControlRangeSet";
            j["Operation"] = controls.Operation;
            j["ControlMask"] = controls.ControlMask;
            // Goes by control number, so the keys have the same order as the description. Places
            // without a name are skipped.
            for (size_t control = 0; control < names.size(); ++control) {
                if (names[control] != nullptr && (controls.ControlMask & (1u << control)) != 0) {
                    j[names[control]] = controls.Controls[control].Value;
                }
            }
            break;
        }
        case Kind::kEncoderSetting: {
            const uint32_t m = settings.SettingMask;
            j["block"] = "EncoderSettingSet";
            j["Operation"] = settings.Operation;
            j["SettingMask"] = m;
            for (const SettingRow& row : SettingRows()) {
                // Shared rows are looked at in every case; the mask tells whether they went into
                // this block or into a ControlRangeSet.
                const bool encoder = row.request == RequestGroup::kEncoder ||
                                     row.request == RequestGroup::kShared;
                if (encoder && (m & row.flag) != 0) WordsJson(row, *this, j);
            }
            break;
        }
        case Kind::kSetOutputState:
            j["state"] = OutputStateName(state);
            break;
    }
    return j;
}

// The order of the list is fixed: the control ranges if used, the encoder settings, the video
// parameters and last the output state. Requests without content are left out, so the list can be
// empty.
std::vector<Request> BuildRequests(const DeviceOptions& o, PropertySet set,
                                   const RequestPlan& plan) {
    std::vector<Request> requests;
    const bool viaControlRange = set == PropertySet::kControlRange;
    if (viaControlRange) {
        if (auto r = ControlRangeRequest(o)) requests.push_back(*r);
    }
    if (auto r = EncoderSettingRequest(o, !viaControlRange)) requests.push_back(*r);
    if (auto r = VideoParametersRequest(o, plan)) requests.push_back(*r);
    // Both are needed: the plan allows the step and the option supplies the state that is
    // dereferenced below.
    if (plan.outputState && o.outputState) {
        Request r;
        r.kind = Request::Kind::kSetOutputState;
        r.state = *o.outputState;
        r.description = fmt::format("{} ({})", OutputStateName(r.state), r.state);
        requests.push_back(r);
    }
    return requests;
}

// Only describes what will happen; the options are not changed and nothing is refused. The notes
// come in a fixed order, not in the order in which the options were given.
std::vector<std::string> InputNotes(const DeviceOptions& o) {
    std::vector<std::string> notes;
    if (o.desktop) {
        const DesktopSize d = *o.desktop;
        const int32_t mode = tr917::LookupMode(0, d.width, d.height);
        bool exact = false;
        for (const DesktopSize& e : kExactDesktops) exact = exact || e == d;
        // The unsupported case is tested first, so a desktop gets at most one of the two notes.
        // One that is found and listed in kExactDesktops gets none.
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
    for (const SettingRow& row : SettingRows()) {
        if (row.note == InputNote::kClamped && Holds(o, row)) Range(notes, row, ValueOf(o, row).x);
    }
    if (o.position) {
        // One body serves both axes. The first element fixes the type of the list, which is why
        // the second can be written with plain braces.
        for (const auto& [axis, value] : {std::pair{"X", o.position->x}, {"Y", o.position->y}}) {
            if (value < 0) {
                notes.push_back(
                    fmt::format("position {} {} is negative: the module stores 0", axis, value));
            }
        }
        // Only X has this upper limit. 200 itself gives no note, 201 does.
        if (o.position->x > 200) {
            notes.push_back(
                fmt::format("position X {} is above 200: the timing computation reads "
                            "X on a scale of 200 and places the picture as for 200",
                            o.position->x));
        }
    }
    if (o.overscan && o.overscan->x == tr917::kOverscanFixedSizes &&
        o.overscan->y == tr917::kOverscanFixedSizes) {
        // Reached only when both values are equal to the constant; one alone doesn't select the
        // fixed sizes here.
        notes.push_back(fmt::format(
            "overscan {0},{0}: the programming pass uses the fixed scan sizes "
            "{1},{2} instead of ScanSizeX,ScanSizeY",
            tr917::kOverscanFixedSizes, tr917::kFixedScanSizeX, tr917::kFixedScanSizeY));
    }
    // A second pass over the table, which puts the switch notes after those on position and
    // overscan.
    for (const SettingRow& row : SettingRows()) {
        if (row.note == InputNote::kSwitch && Holds(o, row)) Switch(notes, row, ValueOf(o, row).x);
    }
    return notes;
}

}  // namespace tool
