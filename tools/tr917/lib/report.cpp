// SPDX-License-Identifier: MIT
#include "report.h"

#include <fmt/format.h>

#include <cstdio>
#include <iterator>

#include "setting_table.h"
#include "sim/register_text.h"

namespace tool {
namespace {

using json = nlohmann::ordered_json;

// Shapes the tool's records for output, as ordered JSON values and as readable text. The Append
// functions add to the caller's string and keep what it already holds, while the Json functions
// return values that callers can extend. A register access has one JSON shape: AppendAccessJson
// writes it as text, AccessJson parses that text back, and CallJson collects the results for its
// trace. AccessText words an access for both the JSON and the text side. Output reaches stdout
// through Print, which PrintJson also uses.
std::string Hex(uint32_t value, uint32_t width) {
    // Two digits per byte, with the width held to 1..4: value 0x1B of width 2 gives 0x001B, and
    // width 0 still gives two digits. The width is a minimum, so a larger value is shown in full
    // and not cut.
    return fmt::format("0x{:0{}X}", value, 2 * (width == 0 ? 1 : width > 4 ? 4 : width));
}

// The word goes into the "op" key of the JSON, so readers of the documents depend on it. There is
// no default case; kUnknown and a value outside the enum both end at the last return.
const char* OpName(sim::Access::Op op) {
    switch (op) {
        case sim::Access::Op::kWrite:
            return "write";
        case sim::Access::Op::kRead:
            return "read";
        case sim::Access::Op::kUnknown:
            break;
    }
    return "unknown";
}

// Gives the "kind" key of StepJson. As in OpName, the leftover kind and values outside the enum
// share the final return.
const char* StepKind(sim::Step::Kind kind) {
    switch (kind) {
        case sim::Step::Kind::kTake:
            return "take";
        case sim::Step::Kind::kRelease:
            return "release";
        case sim::Step::Kind::kSend:
            return "send";
        case sim::Step::Kind::kReceive:
            return "receive";
        case sim::Step::Kind::kOther:
            break;
    }
    return "other";
}

}  // namespace

// The keys keep the order of insertion, so these three lead the document and whatever a caller
// adds comes after them.
json Envelope(std::string_view command) {
    return json{{"tool", "tr917"}, {"command", command}, {"format", kJsonFormat}};
}

// Names and members both come from the TimingFields table, read through a pointer to member, so a
// new row there appears here by itself. TimingEventText and AppendTiming name their fields by hand
// and need their own change.
json TimingJson(const TimingReport& report) {
    json j = json::object();
    for (const TimingField& f : TimingFields()) j[std::string(f.name)] = report.*f.member;
    return j;
}

// The nested braces become objects because each inner list is a pair that starts with a string.
// The limits are passed on as given; nothing checks that min is below max.
json RangesJson(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    return json{{"x", {{"min", xMin}, {"max", xMax}}}, {"y", {{"min", yMin}, {"max", yMax}}}};
}

json RangesJson(const DeviceRecord& r) {
    return RangesJson(r.PositionXMin, r.PositionXMax, r.PositionYMin, r.PositionYMax);
}

// A bit without a name still gives an object, with "name" null, so readers find the key in either
// case. Both arms are wrapped in json because the conditional needs one common type.
json StandardJson(uint32_t bit) {
    const std::optional<std::string> name = StandardNameOf(bit);
    return json{{"name", name ? json(*name) : json(nullptr)}, {"bit", bit}};
}

// The table is built at the first call and lives until the program ends, so the reference can be
// kept. Its order is the key order of "record" in DeviceJson. The getters return int64_t, in which
// a 32-bit word keeps its value whether signed or unsigned. The third value is the hex mark, left
// out where false.
const std::vector<RecordField>& RecordFields() {
    static const std::vector<RecordField> fields = {
        {"OutputState", [](const DeviceRecord& r) { return r.OutputState; }},
        {"TvStandard", [](const DeviceRecord& r) { return r.TvStandard; }, true},
        {"AvailableStandards", [](const DeviceRecord& r) { return r.AvailableStandards; }, true},
        {"DesktopWidth", [](const DeviceRecord& r) { return r.DesktopWidth; }},
        {"DesktopHeight", [](const DeviceRecord& r) { return r.DesktopHeight; }},
        {"OverscanX", [](const DeviceRecord& r) { return r.OverscanX; }},
        {"OverscanY", [](const DeviceRecord& r) { return r.OverscanY; }},
        {"FlickerFilter", [](const DeviceRecord& r) { return r.FlickerFilter; }},
        {"Brightness", [](const DeviceRecord& r) { return r.Brightness; }},
        {"Contrast", [](const DeviceRecord& r) { return r.Contrast; }},
        {"PositionX", [](const DeviceRecord& r) { return r.PositionX; }},
        {"PositionY", [](const DeviceRecord& r) { return r.PositionY; }},
        {"PositionXMin", [](const DeviceRecord& r) { return r.PositionXMin; }},
        {"PositionXMax", [](const DeviceRecord& r) { return r.PositionXMax; }},
        {"PositionYMin", [](const DeviceRecord& r) { return r.PositionYMin; }},
        {"PositionYMax", [](const DeviceRecord& r) { return r.PositionYMax; }},
        {"VideoMode", [](const DeviceRecord& r) { return r.VideoMode; }},
        {"DefaultStandard", [](const DeviceRecord& r) { return r.DefaultStandard; }, true},
        {"Color", [](const DeviceRecord& r) { return r.State.Color; }},
        {"Sharpness", [](const DeviceRecord& r) { return r.State.Sharpness; }},
        {"ChromaFilter", [](const DeviceRecord& r) { return r.State.ChromaFilter; }},
        {"LumaFilter", [](const DeviceRecord& r) { return r.State.LumaFilter; }},
        {"OutputFormat", [](const DeviceRecord& r) { return r.State.OutputFormat; }},
        {"EncoderOption", [](const DeviceRecord& r) { return r.State.EncoderOption; }},
        {"ScanSizeX", [](const DeviceRecord& r) { return r.State.ScanSizeX; }},
        {"ScanSizeY", [](const DeviceRecord& r) { return r.State.ScanSizeY; }},
        {"ChipRevision", [](const DeviceRecord& r) { return r.State.ChipRevision; }, true},
        {"MaxUnscaledX", [](const DeviceRecord& r) { return r.State.MaxUnscaledX; }},
        {"MaxUnscaledY", [](const DeviceRecord& r) { return r.State.MaxUnscaledY; }},
        {"LastPositionX", [](const DeviceRecord& r) { return r.State.LastPositionX; }},
        {"LastPositionY", [](const DeviceRecord& r) { return r.State.LastPositionY; }},
        {"LastStandard", [](const DeviceRecord& r) { return r.State.LastStandard; }, true},
        {"EncoderAddress", [](const DeviceRecord& r) { return r.State.EncoderAddress; }, true},
    };
    return fields;
}

// Some fields appear twice on purpose of shape: decoded and grouped at the top, and as plain
// numbers under "record". The hex mark of RecordFields plays no part here, as JSON numbers are
// decimal.
json DeviceJson(const DeviceRecord& r) {
    json fields = json::object();
    for (const RecordField& f : RecordFields()) fields[std::string(f.name)] = f.get(r);
    return json{
        {"output_state", OutputStateName(r.OutputState)},
        {"tv_standard", StandardJson(r.TvStandard)},
        {"default_standard", StandardJson(r.DefaultStandard)},
        {"desktop", {{"width", r.DesktopWidth}, {"height", r.DesktopHeight}}},
        {"position", {{"x", r.PositionX}, {"y", r.PositionY}}},
        {"last_programmed_position", {{"x", r.State.LastPositionX}, {"y", r.State.LastPositionY}}},
        {"ranges", RangesJson(r)},
        {"record", fields}};
}

json StepJson(const sim::Step& step) {
    json j{{"kind", StepKind(step.kind)}, {"ok", step.ok}};
    // A take or a release carries no bytes, so it gets only "kind" and "ok"; readers must not
    // expect "data" or "flags" there.
    if (step.kind == sim::Step::Kind::kSend || step.kind == sim::Step::Kind::kReceive ||
        step.kind == sim::Step::Kind::kOther) {
        j["data"] = step.data;
        j["flags"] = step.flags;
    }
    // The command number is given just for kOther, where the kind alone doesn't tell what was
    // asked.
    if (step.kind == sim::Step::Kind::kOther) j["command"] = step.command;
    return j;
}

// Writes the quotes too, so the caller passes bare text. Bytes from 0x80 up are copied unchanged,
// which means the text must be UTF-8 for the result to be valid JSON; AccessJson would throw on
// anything else.
void AppendJsonString(std::string& out, std::string_view text) {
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

// Builds the object by hand in a fixed key order. The optional parts after the fixed ones each
// start with a comma, which works because "event" to "ok" are written in every case. A new
// optional part has to follow the same pattern, or the text no longer parses.
void AppendAccessJson(std::string& out, const TracedAccess& t, bool steps,
                      std::optional<uint32_t> call) {
    const sim::Access& a = t.access;
    const bool write = a.op == sim::Access::Op::kWrite;
    out += '{';
    // "call" comes before the fixed keys, so it ends with its comma instead of starting with one.
    if (call) fmt::format_to(std::back_inserter(out), R"("call":{},)", *call);
    fmt::format_to(std::back_inserter(out),
                   R"("event":"access","op":"{}","address":{},"reg":{},"value":{},"width":{},"ok":{})",
                   OpName(a.op), a.address, a.reg, a.value, a.width, a.ok ? "true" : "false");
    // Only a write replaces something. Writing 0x38 over 0x1B gives "before":27 and
    // "changed":true, while 0x38 over 0x38 gives false.
    if (write) {
        fmt::format_to(std::back_inserter(out), R"(,"before":{},"changed":{})", t.before,
                       t.before != a.value ? "true" : "false");
    }
    out += R"(,"text":)";
    // AccessText returns free text, so it has to pass through the escaping; the op names above are
    // fixed words and can go in directly.
    AppendJsonString(out, AccessText(t));
    // When steps are asked for, the array is present even if it is empty, so an empty list can be
    // told from one not requested.
    if (steps) {
        out += R"(,"steps":[)";
        for (size_t i = 0; i < t.steps.size(); ++i) {
            if (i > 0) out += ',';
            out += StepJson(t.steps[i]).dump();
        }
        out += ']';
    }
    // Unlike "steps", this key is left out when there are no kernel lines. The strings go through
    // the JSON library, which does the quoting and escaping of the array.
    if (!t.kernel.empty()) {
        out += R"(,"kernel":)";
        out += json(t.kernel).dump();
    }
    out += '}';
}

// Parsing the written text keeps the two forms identical, at the price of a parse per access.
// Malformed text would end in a parse exception, not in a partial value.
json AccessJson(const TracedAccess& t, bool steps, std::optional<uint32_t> call) {
    std::string text;
    AppendAccessJson(text, t, steps, call);
    return json::parse(text);
}

// The basic keys are in every call object; "block", "hint" and "trace" depend on the call and on
// the arguments. The output state is given before and after the call, the standard only after it.
// `steps` has an effect only together with `trace`.
json CallJson(const CallRecord& call, bool trace, bool steps) {
    json j{{"index", call.index},
           {"entry", call.entry},
           {"request", call.description},
           {"result", call.result},
           {"state_before", OutputStateName(call.before.OutputState)},
           {"state_after", OutputStateName(call.after.OutputState)},
           {"standard_after", StandardJson(call.after.TvStandard)},
           {"accesses", call.accesses},
           {"timing_reports", call.timings},
           {"violations", call.violations}};
    // A null block means that the call has none, and the key is then absent rather than null.
    if (!call.block.is_null()) j["block"] = call.block;
    // Every failed call gets the key, even with an empty hint, whereas AppendCall drops an empty
    // one.
    if (!call.result) j["hint"] = call.hint;
    if (trace) {
        json events = json::array();
        // Timing reports and accesses share one list, so their order in the array is the order in
        // which the call recorded them.
        for (const TraceEvent& e : call.events) {
            if (e.kind == TraceEvent::Kind::kTiming) {
                events.push_back(json{{"event", "timing"}, {"report", TimingJson(e.report)}});
            } else {
                // An access repeats the index of its call, so it can be understood outside this
                // array; a timing event doesn't carry it.
                events.push_back(AccessJson(e.access, steps, call.index));
            }
        }
        j["trace"] = events;
    }
    return j;
}

json RegistersJson(const sim::Chip& chip) {
    json values = json::array();
    json written = json::array();
    // The counter is wider than a register number on purpose of the end test: a uint8_t would go
    // from 255 back to 0 and the loop would never finish. Position n in "values" is register n,
    // and "written" lists its numbers in rising order.
    for (unsigned reg = 0; reg < 256; ++reg) {
        values.push_back(chip.Register(static_cast<uint8_t>(reg)));
        if (chip.Written(static_cast<uint8_t>(reg))) written.push_back(reg);
    }
    return json{{"values", values}, {"written", written}};
}

// Without a chip on the bus "address" is null, but "revision" is still given.
json ChipJson(const ChipOptions& chip) {
    return json{{"address", chip.address ? json(*chip.address) : json(nullptr)},
                {"revision", chip.revision}};
}

json OptionsJson(const DeviceOptions& o) {
    json j = json::object();
    for (const SettingRow& row : SettingRows()) {
        // Holds must come first, since row.json reads the option's value. An option that was not
        // given has no key, so the object shows what was asked for and no defaults.
        if (Holds(o, row)) j[row.option] = row.json(o);
    }
    return j;
}

std::string AccessText(const TracedAccess& t) {
    const sim::Access& a = t.access;
    std::string text = sim::ToString(a);
    // A write of width 0 has no bytes to compare, so it gets neither "unchanged" nor "was". For a
    // two-byte write of 0x0038 over 0x001B the text gains ", was 0x001B".
    if (a.op == sim::Access::Op::kWrite && a.width > 0) {
        text += t.before == a.value ? ", unchanged"
                                    : fmt::format(", was {}", Hex(t.before, a.width));
    }
    // The fields after the raw part, for a whole access.
    const std::string fields =
        a.ok && a.op != sim::Access::Op::kUnknown ? sim::DescribeFields(a.reg, a.value, a.width)
                                                  : std::string();
    // The two blanks are added only when there are fields, so an access without a description ends
    // right after its raw part.
    if (!fields.empty()) text += "  " + fields;
    return text;
}

// The separator goes before each step except the first; an empty list gives an empty string.
std::string StepsText(const std::vector<sim::Step>& steps) {
    std::string text;
    for (const sim::Step& s : steps) {
        if (!text.empty()) text += ", ";
        text += sim::ToString(s);
    }
    return text;
}

// One line without indent or line end, both of which AppendCall adds. The placeholders are matched
// by position alone, so the arguments must stay in the order of the names in the text; two swapped
// members would still print a plausible line.
std::string TimingEventText(const TimingReport& r) {
    return fmt::format(
        "TimingCallback: HorizontalTotal {}, Active {}, BlankStart {}, BlankEnd {}, "
        "SyncStart {}, SyncEnd {}; VerticalTotal {}, Active {}, BlankStart {}, "
        "BlankEnd {}, SyncStart {}, SyncEnd {}; TimingFlags 0x{:02X}",
        r.HorizontalTotal, r.HorizontalActive, r.HorizontalBlankStart, r.HorizontalBlankEnd,
        r.HorizontalSyncStart, r.HorizontalSyncEnd, r.VerticalTotal, r.VerticalActive,
        r.VerticalBlankStart, r.VerticalBlankEnd, r.VerticalSyncStart, r.VerticalSyncEnd,
        r.TimingFlags);
}

void AppendCall(std::string& out, const CallRecord& call, bool trace, bool steps) {
    // The inserter refers to the string and not to a place in it, so it can be reused after each
    // write even when the string has to grow.
    auto it = std::back_inserter(out);
    // The description of Initialize stands by itself; for other calls the entry name goes in front
    // of it.
    fmt::format_to(it, "  {}. {}: {}\n", call.index,
                   call.entry == "Initialize" ? call.description
                                              : fmt::format("{} {}", call.entry, call.description),
                   call.result ? "TRUE" : "FALSE");
    // The singular is used for exactly 1, so 0 and 2 both give "register accesses" and "timing
    // reports".
    fmt::format_to(it,
                   "     {} register access{}, {} timing report{}; now output state {}, TV "
                   "standard {}\n",
                   call.accesses, call.accesses == 1 ? "" : "es", call.timings,
                   call.timings == 1 ? "" : "s", OutputStateName(call.after.OutputState),
                   DescribeStandard(call.after));
    if (!call.result && !call.hint.empty()) fmt::format_to(it, "     why: {}\n", call.hint);
    for (const std::string& v : call.violations) {
        fmt::format_to(it, "     bus protocol violation: {}\n", v);
    }
    // The result, the hint and the violations above are printed in any case; only the events
    // depend on `trace`.
    if (!trace) return;
    for (const TraceEvent& e : call.events) {
        if (e.kind == TraceEvent::Kind::kTiming) {
            fmt::format_to(it, "       {}\n", TimingEventText(e.report));
            continue;
        }
        fmt::format_to(it, "       {}\n", AccessText(e.access));
        // The bus steps need `steps` as well, while kernel lines follow an access whenever it has
        // some.
        if (steps) fmt::format_to(it, "           bus: {}\n", StepsText(e.access.steps));
        for (const std::string& k : e.access.kernel) {
            fmt::format_to(it, "           kernel: {}\n", k);
        }
    }
}

void AppendTiming(std::string& out, const TimingReport& r) {
    auto it = std::back_inserter(out);
    // The heading is aligned by hand with the widths 8, 6 and 13 in the two rows below, so a
    // change of one width needs the same change here and in the other row.
    fmt::format_to(it, "                 total  active  blank          sync\n");
    // Each range is first formatted into a string of its own, so that the padding applies to the
    // whole "start..end" and not to one of its numbers.
    fmt::format_to(it, "  horizontal  {:>8}  {:>6}  {:<13}  {}\n", r.HorizontalTotal,
                   r.HorizontalActive,
                   fmt::format("{}..{}", r.HorizontalBlankStart, r.HorizontalBlankEnd),
                   fmt::format("{}..{}", r.HorizontalSyncStart, r.HorizontalSyncEnd));
    fmt::format_to(it, "  vertical    {:>8}  {:>6}  {:<13}  {}\n", r.VerticalTotal,
                   r.VerticalActive,
                   fmt::format("{}..{}", r.VerticalBlankStart, r.VerticalBlankEnd),
                   fmt::format("{}..{}", r.VerticalSyncStart, r.VerticalSyncEnd));
    fmt::format_to(it, "  TimingFlags 0x{:02X}\n", r.TimingFlags);
}

// Shows the record's position beside the one last programmed, which comes from the EncoderState;
// the two can differ.
void AppendPosition(std::string& out, const DeviceRecord& r) {
    fmt::format_to(std::back_inserter(out),
                   "  PositionX {} in {}..{}, PositionY {} in {}..{}; last programmed {},{}\n",
                   r.PositionX, r.PositionXMin, r.PositionXMax, r.PositionY, r.PositionYMin,
                   r.PositionYMax, r.State.LastPositionX, r.State.LastPositionY);
}

void AppendDevice(std::string& out, const DeviceRecord& r) {
    const EncoderState& s = r.State;
    auto it = std::back_inserter(out);
    fmt::format_to(it, "  output state {}; TV standard {}; desktop {}x{}\n",
                   OutputStateName(r.OutputState), DescribeStandard(r), r.DesktopWidth,
                   r.DesktopHeight);
    fmt::format_to(it,
                   "  VIDEOPARAMETERS: FlickerFilter {}, Overscan {},{}, Brightness {}, "
                   "Contrast {}\n",
                   r.FlickerFilter, r.OverscanX, r.OverscanY, r.Brightness, r.Contrast);
    fmt::format_to(it,
                   "  EncoderState: Color {}, Sharpness {}, ChromaFilter {}, LumaFilter {}, "
                   "OutputFormat {}, EncoderOption {}, ScanSize {},{}\n",
                   s.Color, s.Sharpness, s.ChromaFilter, s.LumaFilter, s.OutputFormat,
                   s.EncoderOption, s.ScanSizeX, s.ScanSizeY);
    // Only the low byte of the stored address is shown, which keeps it to two digits.
    fmt::format_to(it, "  encoder at 0x{:02X}, ChipRevision 0x{:04X}\n", s.EncoderAddress & 0xFF,
                   s.ChipRevision);
}

// Lists just the registers that were written, where RegistersJson gives all 256 values.
void AppendRegisters(std::string& out, const sim::Chip& chip) {
    out += chip.Dump(sim::Chip::DumpMode::kWrittenOnly);
}

void AppendList(std::string& out, std::string_view title, const std::vector<std::string>& items) {
    // An empty list leaves out the title as well, so no heading stands without items. Otherwise a
    // blank line sets the list off from the text before it.
    if (items.empty()) return;
    fmt::format_to(std::back_inserter(out), "\n{}\n", title);
    for (const std::string& item : items) fmt::format_to(std::back_inserter(out), "  {}\n", item);
}

std::string ChipText(const ChipOptions& chip) {
    // This test guards the dereference of the address below. Without a chip the revision is not
    // mentioned.
    if (!chip.address) return fmt::format("no TR917 on the simulated bus");
    return fmt::format("simulated TR917 at 0x{:02X}, revision 0x{:04X}", *chip.address,
                       chip.revision);
}

void Print(const std::string& text) {
    // Tables pad their last column; no line ends in blanks.
    std::string trimmed;
    // Trimming only removes characters, so the size of the input is enough and the string never
    // has to grow.
    trimmed.reserve(text.size());
    for (char c : text) {
        // Blanks are taken off when the line end arrives, and the loop stops at the previous line
        // end, so empty lines survive. Tabs are kept, and so are blanks at the very end of a text
        // that has no final line end.
        if (c == '\n') {
            while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        }
        trimmed += c;
    }
    // Written by length and not as a format string, so percent signs and zero bytes go out
    // unchanged.
    std::fwrite(trimmed.data(), 1, trimmed.size(), stdout);
}

// The trimming in Print can't alter string values: the JSON text has line feeds inside strings
// escaped, so a raw one stands only between elements.
void PrintJson(const nlohmann::ordered_json& document) { Print(document.dump(2) + "\n"); }

}  // namespace tool
