// SPDX-License-Identifier: MIT
// tr917 timing: the module's setup computations alone (ComputeTiming and
// ComputeClock from tr917_core, linked into the tool), for one standard and
// desktop or for all of them. No bus, no module image, no hive.
//
// It runs the copy of the module's code that is linked into the tool, not the
// loaded libtr917.so: the image exports only DriverEntry and
// DeviceGetInterface, so its computations cannot be called on their own, and
// its pass writes the 32-bit SetupParams fields as register words of one or
// two bytes. Both copies are built from the same sources in the same build;
// the inputs are filled by the module's own start-up values and input fill
// (interface/startup.h, program/program.h). The --help, the text and the
// JSON say which code ran.
#include <fmt/format.h>

#include <iterator>
#include <memory>

#include "commands.h"
#include "report.h"
#include "interface/startup.h"
#include "program/program.h"
#include "setup/setup.h"

namespace tool {
namespace {

// Which code the subcommand runs; in its --help, its text and its JSON.
constexpr const char* kTimingComputations =
    "compiled into this tool from the module's sources (not the loaded libtr917.so)";

// Built at run time rather than held as a constant, because the text takes in kTimingComputations
// and the start position. The same string that the help quotes also goes into the table heading
// and the JSON, so the three cannot drift apart.
std::string TimingDescription() {
    return fmt::format(
        "Runs the module's own setup computations (LookupStandard, LookupMode, ComputeTiming and "
        "ComputeClock) on the SetupParams record that a programming pass would fill, with the "
        "module's start-up values and input fill, and shows the display timing of the "
        "TimingReport, the scaler words (registers 0x00, 0x02, 0x04, 0x06, 0x08, 0x38), the clock "
        "words (0x10, 0x14) and the position ranges. The code it runs is the module's, {}: the "
        "module exports only DriverEntry and DeviceGetInterface, so its computations cannot be "
        "called on their own; tr917 program runs the loaded module's pass. No bus and no "
        "libtr917.so are involved. The defaults match tr917 program's: PAL-B, 800x600, the "
        "start-up position {},{}.",
        kTimingComputations, tr917::kStartPosition, tr917::kStartPosition);
}

// The raw string begins with a line break, which separates it from the wrapped description it is
// appended to. It is not passed through Wrap, so the example lines keep their layout.
constexpr const char* kTimingFooter = R"(
Examples:
  tr917 timing
  tr917 timing --standard ntsc-m --desktop 640x480
  tr917 timing --all --position centre
  tr917 timing --standard pal-n --scan-size 0,-1000 --json)";

// An empty optional means that the option was not given. RunTiming depends on that: it refuses
// --all together with --standard pal-b, although pal-b is also the default, and fills in the
// defaults itself.
struct TimingOptions {
    std::optional<uint32_t> standard;
    std::optional<DesktopSize> desktop;
    bool all = false;
    std::optional<std::string> position;  // "start", "centre" or X,Y
    std::optional<Pair> scanSize;
    std::optional<Pair> overscan;
    bool json = false;
};

enum class PositionKind { kStart, kCentre, kGiven };

// given is read only when kind is kGiven. The default value is the start position, so RunTiming
// can leave the struct untouched when --position is absent.
struct PositionChoice {
    PositionKind kind = PositionKind::kStart;
    Pair given;
};

// Tries the words first and then a number pair. The match is exact, so "Centre" is turned down. On
// failure the pair reader's own message is dropped in favour of one that names all three forms,
// and error may be null when the caller does not want it.
std::optional<PositionChoice> ReadPositionChoice(std::string_view text, std::string* error) {
    if (text == "start") return PositionChoice{PositionKind::kStart, {}};
    if (text == "centre" || text == "center") return PositionChoice{PositionKind::kCentre, {}};
    std::string pairError;
    if (auto pair = ReadPair(text, &pairError)) return PositionChoice{PositionKind::kGiven, *pair};
    if (error != nullptr) {
        *error = fmt::format(
            "'{0}' is neither start nor centre nor X,Y; give start ({1},{1}, "
            "the first pass after Initialize), centre (the midpoints that "
            "Initialize sets), or two whole numbers such as 100,50",
            text, tr917::kStartPosition);
    }
    return std::nullopt;
}

// One computed line of the tables. standard is the bit that was looked up, while desktop is the
// size that was timed, which can differ from the size asked for. p holds both the inputs and the
// results.
struct Row {
    uint32_t standard;
    DesktopSize desktop;
    tr917::SetupParams p{};
};

// Fills the inputs as the pass of Initialize does, from the module's own
// start-up values and input fill, and runs the two timing computations.
Row Compute(uint32_t standard, DesktopSize desktop, const PositionChoice& position,
            const Pair& scanSize, const Pair& overscan) {
    Row row{standard, desktop, {}};
    DeviceRecord record{};
    record.OutputState = TvOn;
    tr917::WriteStartupValues(&record);
    // These four assignments follow WriteStartupValues so that the caller's scan sizes and
    // overscan replace whatever it put there. FillSettingInputs reads the record further down, so
    // a later change to the record would not reach p.
    record.State.ScanSizeX = scanSize.x;
    record.State.ScanSizeY = scanSize.y;
    record.OverscanX = overscan.x;
    record.OverscanY = overscan.y;
    tr917::SetupParams& p = row.p;
    p.StandardIndex = tr917::LookupStandard(standard);
    p.ModeIndex = tr917::LookupMode(0, desktop.width, desktop.height);
    // A negative index means that the lookup has no mode for this size. The row's desktop is
    // changed together with the index, so the label and the JSON show the 800x600 that was timed
    // and not the size that was asked for.
    if (p.ModeIndex < 0) {
        row.desktop = kFallbackDesktop;
        p.ModeIndex = tr917::LookupMode(0, kFallbackDesktop.width, kFallbackDesktop.height);
    }
    tr917::FillSettingInputs(record, &p);
    // The first of two runs. The centre is taken from the range limits in p, so these have to be
    // there before the position can be chosen.
    tr917::ComputeTiming(&p);
    if (position.kind == PositionKind::kCentre) {
        // As Initialize centres it: the unsigned sum, halved.
        p.PositionX = static_cast<int32_t>(
            (static_cast<uint32_t>(p.PositionXMin) + static_cast<uint32_t>(p.PositionXMax)) >> 1);
        // The shift rounds down: a range of 0..201 gives 100. X and Y are centred separately, each
        // from its own limits.
        p.PositionY = static_cast<int32_t>(
            (static_cast<uint32_t>(p.PositionYMin) + static_cast<uint32_t>(p.PositionYMax)) >> 1);
    } else if (position.kind == PositionKind::kGiven) {
        // As a VIDEOPARAMETERS set stores it.
        p.PositionX = position.given.x < 0 ? 0 : position.given.x;
        // A negative coordinate becomes 0, so -5,40 is stored as 0,40. No upper limit is applied
        // at this point; the run of ComputeTiming below deals with a value above the range.
        p.PositionY = position.given.y < 0 ? 0 : position.given.y;
    }
    // The second run works from the position just chosen. Without it the timing words would still
    // belong to the position of the first run. ComputeClock comes last, once the timing in p is
    // final.
    tr917::ComputeTiming(&p);
    tr917::ComputeClock(&p);
    return row;
}

// Searches the family table by index and gives "?" when no entry matches, so a caller can print
// the result without a check.
std::string FamilyOf(int32_t index) {
    for (const StandardFamily& f : StandardFamilies()) {
        if (f.index == index) return std::string(f.display);
    }
    return "?";
}

// The inputs are taken from the record after the computation, not from the options, so the
// document shows what the module's code worked with, including a fallback mode or a position that
// was raised to 0.
nlohmann::ordered_json RowJson(const Row& row) {
    using json = nlohmann::ordered_json;
    const tr917::SetupParams& p = row.p;
    json names = json::array();
    for (const StandardFamily& f : StandardFamilies()) {
        if (f.index == p.StandardIndex) {
            for (std::string_view n : f.names) names.push_back(n);
        }
    }
    return json{
        {"standard", StandardJson(row.standard)},
        {"family",
         {{"StandardIndex", p.StandardIndex},
          {"name", FamilyOf(p.StandardIndex)},
          {"standards", names}}},
        {"desktop", {{"width", row.desktop.width}, {"height", row.desktop.height}}},
        {"ModeIndex", p.ModeIndex},
        {"inputs",
         {{"PositionX", p.PositionX},
          {"PositionY", p.PositionY},
          {"ScanSizeX", p.ScanSizeX},
          {"ScanSizeY", p.ScanSizeY}}},
        {"timing", TimingJson(tr917::TimingReportOf(p))},
        {"scaler",
         {{"Reg00", p.Reg00},
          {"Reg02", p.Reg02},
          {"Reg04", p.Reg04},
          {"Reg06", p.Reg06},
          {"Reg08", p.Reg08},
          {"Reg38", p.Reg38}}},
        {"clock", {{"FramePixels", p.FramePixels}, {"FrameClocks", p.FrameClocks}}},
        {"ranges", RangesJson(p.PositionXMin, p.PositionXMax, p.PositionYMin, p.PositionYMax)}};
}

// Checks the options, gathers the notes, computes the rows and then prints them as JSON or as two
// tables. Bad input leaves through UsageError before a row is computed. The text output reads
// rows.front(), so both branches below have to add at least one row.
int RunTiming(const TimingOptions& o) {
    // When both options accompany --all, the message names --standard.
    if (o.all && (o.standard || o.desktop)) {
        throw UsageError(
            fmt::format("{} does not apply with --all, which covers every standard "
                        "family and the four desktop modes; give one or the other",
                        o.standard ? "--standard" : "--desktop"));
    }
    std::string error;
    PositionChoice position;
    // The result is dereferenced without a test because the validator on --position has already
    // run the same function on the same text. If that validator were removed or made looser, this
    // line would need a test of its own.
    if (o.position) position = *ReadPositionChoice(*o.position, &error);
    const Pair scanSize =
        o.scanSize.value_or(Pair{tr917::kStartScanSize, tr917::kStartScanSize});
    // X is checked before Y, so when both are outside the range the message is about X. Both ends
    // of the range are allowed. The check also covers the defaults, which pass through the same
    // pair.
    for (const auto& [axis, value] : {std::pair{"X", scanSize.x}, {"Y", scanSize.y}}) {
        if (value < tr917::kScanSizeMin || value > tr917::kScanSizeMax) {
            throw UsageError(
                fmt::format("--scan-size: ScanSize{} {} is outside {}..{}, the "
                            "range that the module accepts and the computation is "
                            "defined for",
                            axis, value, tr917::kScanSizeMin, tr917::kScanSizeMax));
        }
    }
    const Pair overscan = o.overscan.value_or(Pair{});
    std::vector<std::string> notes;
    // Both axes must hold the special value; with it on one axis alone no note is added. The note
    // explains why the scan sizes in the output can differ from those on the command line.
    if (overscan.x == tr917::kOverscanFixedSizes && overscan.y == tr917::kOverscanFixedSizes) {
        notes.push_back(fmt::format(
            "overscan {0},{0}: the pass uses the fixed scan sizes {1},{2} instead of "
            "ScanSizeX,ScanSizeY",
            tr917::kOverscanFixedSizes, tr917::kFixedScanSizeX, tr917::kFixedScanSizeY));
    }
    // The notes come from the function that takes the general device options, so the record passed
    // to it holds nothing but the position.
    if (position.kind == PositionKind::kGiven) {
        DeviceOptions d;
        d.position = position.given;
        for (std::string& note : InputNotes(d)) notes.push_back(std::move(note));
    }

    std::vector<Row> rows;
    if (o.all) {
        for (const StandardFamily& f : StandardFamilies()) {
            for (const DesktopSize& d : kExactDesktops) {
                // The family's first name stands for the whole family, since its members share one
                // StandardIndex. The dereference relies on StandardBitOf knowing each first name
                // in the table. Rows are grouped by family, so five families with four desktops
                // give 20 rows.
                rows.push_back(
                    Compute(*StandardBitOf(f.names.front()), d, position, scanSize, overscan));
            }
        }
    } else {
        const DesktopSize desktop = o.desktop.value_or(kFallbackDesktop);
        DeviceOptions d;
        // InputNotes gets the size as it was asked for. After Compute the row may already hold the
        // fallback size, and the difference could no longer be told.
        d.desktop = desktop;
        for (std::string& note : InputNotes(d)) notes.push_back(std::move(note));
        rows.push_back(Compute(o.standard.value_or(VP_TV_STANDARD_PAL_B), desktop, position,
                               scanSize, overscan));
        // The upper end of the Y range depends on the standard and the desktop, so this test has
        // to wait for the computed row. If the range ends at 30, a given Y of 45 yields a note
        // that it is clamped to 30, while 30 itself yields none.
        const tr917::SetupParams& p = rows.back().p;
        if (position.kind == PositionKind::kGiven && position.given.y > p.PositionYMax) {
            notes.push_back(
                fmt::format("position Y {} is above its range 0..{}: the computation "
                            "clamps it to {}",
                            position.given.y, p.PositionYMax, p.PositionYMax));
        }
    }

    if (o.json) {
        nlohmann::ordered_json doc = Envelope("timing");
        doc["computations"] = kTimingComputations;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Row& row : rows) list.push_back(RowJson(row));
        doc["rows"] = list;
        // The list is written even when it is empty, so a reader of the JSON can count on the key
        // being there.
        doc["notes"] = notes;
        PrintJson(doc);
        return kExitOk;
    }
    std::string out;
    auto it = std::back_inserter(out);
    const std::string positionText =
        position.kind == PositionKind::kStart
            ? fmt::format("start ({0},{0})", tr917::kStartPosition)
            : position.kind == PositionKind::kCentre ? "centre of the range" : "as given";
    // Every row has the scan sizes that the pass used.
    const tr917::SetupParams& used = rows.front().p;
    fmt::format_to(it,
                   "tr917 timing: the module's setup computations, {}; position {}, scan size "
                   "{},{}\n",
                   kTimingComputations, positionText, used.ScanSizeX, used.ScanSizeY);
    // The label is 22 characters wide when its parts fit: 14 for the name, a space, 3 for the
    // width, the x and 3 for the height. That matches the first column of both tables. With --all
    // the name is the family's, because the row covers more than one standard.
    auto label = [&](const Row& row) {
        return fmt::format("{:<14} {:>3}x{:<3}",
                           o.all ? FamilyOf(row.p.StandardIndex) : StandardDisplay(row.standard),
                           row.desktop.width, row.desktop.height);
    };
    out += "\nDisplay timing (TimingReport)\n";
    // The heading and the rows below use the same format string. A width changed in one has to be
    // changed in the other, or the columns no longer line up.
    fmt::format_to(it, "  {:<22} {:>4} {:>8}  {:>6} {:>7} {:<10} {:>6} {:>7} {:<9}\n",
                   "standard       desktop", "mode", "position", "HTotal", "HActive", "HSync",
                   "VTotal", "VActive", "VSync");
    for (const Row& row : rows) {
        const tr917::SetupParams& p = row.p;
        const TimingReport r = tr917::TimingReportOf(p);
        // Pairs and ranges are formatted to a string first, so that the column width applies to
        // the whole of "start..end" and not to each number.
        fmt::format_to(it, "  {:<22} {:>4} {:>8}  {:>6} {:>7} {:<10} {:>6} {:>7} {:<9}\n",
                       label(row), p.ModeIndex, fmt::format("{},{}", p.PositionX, p.PositionY),
                       r.HorizontalTotal, r.HorizontalActive,
                       fmt::format("{}..{}", r.HorizontalSyncStart, r.HorizontalSyncEnd),
                       r.VerticalTotal, r.VerticalActive,
                       fmt::format("{}..{}", r.VerticalSyncStart, r.VerticalSyncEnd));
    }
    out += "\nScaler words, clock words and position ranges\n";
    fmt::format_to(it, "  {:<22} {:>5} {:>5} {:>5} {:>6} {:>5} {:>5} {:>11} {:>11}  {:<7} {:<7}\n",
                   "standard       desktop", "Reg00", "Reg02", "Reg04", "Reg06", "Reg08", "Reg38",
                   "FramePixels", "FrameClocks", "X range", "Y range");
    // The second table goes through the same rows in the same order, so a line here belongs to the
    // line at the same place in the first table.
    for (const Row& row : rows) {
        const tr917::SetupParams& p = row.p;
        fmt::format_to(
            it, "  {:<22} {:>5} {:>5} {:>5} {:>6} {:>5} {:>5} {:>11} {:>11}  {:<7} {:<7}\n",
            label(row), p.Reg00, p.Reg02, p.Reg04, p.Reg06, p.Reg08, p.Reg38, p.FramePixels,
            p.FrameClocks, fmt::format("{}..{}", p.PositionXMin, p.PositionXMax),
            fmt::format("{}..{}", p.PositionYMin, p.PositionYMax));
    }
    AppendList(out, "Notes", notes);
    Print(out);
    return kExitOk;
}

}  // namespace

// The parser fills the options after this function has returned. They therefore live in a shared
// pointer, and the returned runner holds a copy of it that keeps the fields alive until the
// command runs.
Runner AddTimingCommand(CLI::App& app) {
    auto o = std::make_shared<TimingOptions>();
    CLI::App* sub = app.add_subcommand(
        "timing",
        "the module's setup computations alone, compiled into the tool: timing, scaler words, "
        "ranges");
    sub->footer(Wrap(TimingDescription()) + kTimingFooter);
    const std::string group = "Setup inputs";
    // ReadStandard takes one argument more than the reader used here, so a lambda supplies it.
    // ReadDesktop and ReadPair fit as they are.
    AddRead(
        *sub, "--standard", o->standard,
        [](std::string_view t, std::string* e) { return ReadStandard(t, false, e); },
        "TV standard: ntsc-m, ntsc-j, pal-b (default), pal-d, pal-g, pal-h, pal-i, pal-m, "
        "pal-n",
        "NAME")
        ->group(group);
    AddRead(*sub, "--desktop", o->desktop, ReadDesktop,
            "desktop size; default 800x600 (an unsupported size is timed as 800x600, as the pass "
            "does)",
            "WxH")
        ->group(group);
    sub->add_flag("--all", o->all,
                  "every standard family (NTSC-M, PAL-B/D/G/H/I, NTSC-J, PAL-M, PAL-N) with each "
                  "of the desktops 640x480, 720x480, 720x576, 800x600")
        ->group(group);
    // The position is kept as text and read again in RunTiming, so the option stores a string and
    // the check is attached separately.
    sub->add_option_function<std::string>(
           "--position", [o](const std::string& t) { o->position = t; },
           fmt::format("start (default: {0},{0}, the position of the pass that Initialize "
                       "runs), centre (the midpoints of the ranges, which Initialize then sets), "
                       "or X,Y",
                       tr917::kStartPosition))
        ->check(CLI::Validator(
            [](std::string& t) {
                // For a CLI11 validator an empty string means that the value is accepted, and any
                // other string is the error message shown to the user.
                std::string e;
                return ReadPositionChoice(t, &e) ? std::string() : e;
            },
            ""))
        ->type_name("start|centre|X,Y")
        ->group(group);
    AddRead(*sub, "--scan-size", o->scanSize, ReadPair,
            fmt::format("ScanSizeX,ScanSizeY, each {0}..{1}; default {2},{2}", tr917::kScanSizeMin,
                        tr917::kScanSizeMax, tr917::kStartScanSize),
            "X,Y")
        ->group(group);
    AddRead(*sub, "--overscan", o->overscan, ReadPair,
            fmt::format("the VIDEOPARAMETERS overscan; {0},{0} makes the pass use the scan "
                        "sizes {1},{2}",
                        tr917::kOverscanFixedSizes, tr917::kFixedScanSizeX,
                        tr917::kFixedScanSizeY),
            "X,Y")
        ->group(group);
    sub->add_flag("--json", o->json, "print one JSON document instead of the tables")
        ->group("Output");
    return [o] { return RunTiming(*o); };
}

}  // namespace tool
