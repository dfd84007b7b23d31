// SPDX-License-Identifier: MIT
// tr917 picture: an SVG of the display timing that the module reported and of
// where its scaler words put the picture on the TV raster.
#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "commands.h"
#include "picture.h"
#include "report.h"
#include "setup/setup.h"

namespace tool {
namespace {

// Draws what a started device reported as an SVG file and prints the same figures as text or JSON.
// AddPictureCommand binds the options to a shared PictureOptions, and the runner it returns passes
// them to RunPicture. That starts the device, takes the last timing report, turns it into
// PictureData, computes the raster from this and renders both. The file is written before anything
// is printed, so a summary appears only for a picture that exists.
constexpr const char* kPictureDescription =
    "Starts a device on the simulated TR917 as tr917 program does (output state on), then draws "
    "the last TimingReport as a graphics frame (active area, blanking, sync pulses, the "
    "encoder's input window) and the part of the TV raster that the picture covers for the "
    "chosen standard, desktop and position, read from the scaler words the module wrote. Every "
    "figure in the picture is labelled; the labels of record fields carry a data-field "
    "attribute with the field's name.";

constexpr const char* kPictureFooter = R"(
Examples:
  tr917 picture -o timing.svg
  tr917 picture -o ntsc.svg --standard ntsc-m --desktop 640x480 --position 0,0
  rsvg-convert -o timing.png timing.svg)";

struct PictureOptions {
    RunOptions run;
    std::string output;
};

// A run with a failed call or without a timing report ends with kExitFailed before the output file
// is opened, so a picture from an earlier run stays as it was.
int RunPicture(const PictureOptions& o) {
    // The parser makes -o mandatory but lets an empty name through (-o ""), which is refused here
    // before a device is started.
    if (o.output.empty()) throw UsageError("-o: give the name of the SVG file to write");
    Run run = StartRun(o.run, TvOn);
    // A reference into run, which therefore has to live until the end of the function.
    const Session& s = *run.session;
    const std::optional<Session::Timing> timing = s.LastTiming();
    // Tested before the missing timing, because a failed call may be the reason for it and is the
    // more useful message.
    if (run.failed) {
        ReportError("tr917 picture", run.FailureText());
        return kExitFailed;
    }
    if (!timing) {
        ReportError("tr917 picture",
                    "the module reported no display timing, so there is nothing "
                    "to draw");
        return kExitFailed;
    }
    PictureData data = PictureOf(s, timing->report);
    data.source = fmt::format(
        "the TimingReport of call {} from {}, on the {}; position as last "
        "programmed",
        timing->call, std::filesystem::path(s.modulePath()).filename().string(),
        ChipText(o.run.chip));
    // Computed once and used for the SVG, the JSON and the text, so that all three describe the
    // same rectangle.
    const Raster raster = ComputeRaster(data);
    const std::string svg = RenderSvg(data, raster);
    {
        std::ofstream file(o.output, std::ios::binary | std::ios::trunc);
        file << svg;
        // Closing flushes the buffer, so a write error such as a full disk may show only now. The
        // test after it also catches a file that could not be opened.
        file.close();
        if (!file) {
            throw RunError(fmt::format("cannot write {}: {}", o.output, std::strerror(errno)));
        }
    }

    if (o.run.json) {
        nlohmann::ordered_json doc = Envelope("picture");
        doc["file"] = o.output;
        doc["module"] = s.modulePath();
        doc["timing"] = TimingJson(data.timing);
        doc["timing_call"] = timing->call;
        doc["position"] = {{"x", data.positionX}, {"y", data.positionY}};
        doc["ranges"] = RangesJson(s.Record());
        doc["scaler"] = {{"Reg00", data.reg00}, {"Reg02", data.reg02}, {"Reg04", data.reg04},
                         {"Reg06", data.reg06}, {"Reg08", data.reg08}, {"Reg38", data.reg38}};
        doc["raster"] = RasterJson(data, raster);
        nlohmann::ordered_json calls = nlohmann::ordered_json::array();
        // The two flags are trace and bytes, as RunProgram passes them; with both false the calls
        // are listed without their register accesses.
        for (const CallRecord& call : s.calls()) calls.push_back(CallJson(call, false, false));
        doc["calls"] = calls;
        doc["notes"] = run.notes;
        PrintJson(doc);
    } else {
        std::string out;
        // The iterator appends to out itself, so formatted text and the text that AppendList adds
        // come out in the order of the calls.
        auto it = std::back_inserter(out);
        fmt::format_to(it, "tr917 picture: wrote {}\n", o.output);
        fmt::format_to(it, "  {} {}x{}: graphics frame {} x {}, TimingReport of call {}\n",
                       data.standard, data.desktopWidth, data.desktopHeight,
                       data.timing.HorizontalTotal, data.timing.VerticalTotal, timing->call);
        // The raster edges are fractional; lround takes the nearest whole number and halves away
        // from zero, so 10.5 is shown as 11.
        fmt::format_to(it,
                       "  on the TV raster: samples {}..{} of {}, lines {}..{} of {} (active "
                       "from line {})\n",
                       std::lround(raster.firstSample), std::lround(raster.lastSample),
                       kActiveSamples, std::lround(raster.firstLine), std::lround(raster.lastLine),
                       data.lines, raster.blankLines);
        AppendList(out, "Notes", run.notes);
        Print(out);
    }
    return kExitOk;
}

}  // namespace

Runner AddPictureCommand(CLI::App& app) {
    // Shared with the returned runner: CLI11 writes into this object during the parse, after this
    // function has returned, and the runner reads it later still.
    auto o = std::make_shared<PictureOptions>();
    CLI::App* sub = app.add_subcommand(
        "picture", "draw the display timing and the picture's place on the TV raster as SVG");
    sub->footer(Wrap(kPictureDescription) + kPictureFooter);
    sub->add_option("-o,--output", o->output, "the SVG file to write")
        ->required()
        ->type_name("FILE.svg")
        ->group("Output");
    DeviceOptionScope scope;
    // No output state is offered, since RunPicture starts the device with TvOn in every case.
    scope.outputState = false;
    scope.standardHelp =
        "TV standard, sent as a VIDEOPARAMETERS set after Initialize: ntsc-m, ntsc-j, pal-b, "
        "pal-d, pal-g, pal-h, pal-i, pal-m, pal-n";
    // Unlike tr917 program, "none" is not a choice here, and the help text above leaves it out.
    scope.allowNoStandard = false;
    scope.desktopHelp = "desktop size before Initialize; default 800x600";
    AddDeviceOptions(*sub, o->run.device, scope);
    AddPropertySetOption(*sub, o->run.propertySet);
    AddChipOptions(*sub, o->run.chip);
    AddModuleOptions(*sub, o->run);
    sub->add_flag("--json", o->run.json, "print one JSON document of the figures instead of text")
        ->group("Output");
    return [o] { return RunPicture(*o); };
}

}  // namespace tool
