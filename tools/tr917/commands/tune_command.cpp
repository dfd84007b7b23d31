// SPDX-License-Identifier: MIT
// tr917 tune: start a device as tr917 program does, then serve a page on the
// loopback interface that changes it as a host would, control by control.
#include <fmt/format.h>

#include <cstdio>
#include <memory>

#include "commands.h"
#include "server.h"
#include "tuner.h"

namespace tool {
namespace {

// Registers the tune subcommand and runs it: parsing fills one shared options object, and the
// returned runner hands that object to the start-up code. The device is started first, then the
// finished run is moved into a Tuner, and the server works on that Tuner with a newly made token.
// The start comes before the server because the Tuner is built from its result. The printed
// address is supplied by the server through a callback.
constexpr const char* kTuneDescription =
    "Starts a device as tr917 program does (the same options), then serves one page on "
    "127.0.0.1 and prints its address, which carries a random token: open it in a browser. "
    "The page has a control for each thing a host can change: the TV standard (those the "
    "device reports available), the output state, the desktop size, the VIDEOPARAMETERS fields "
    "(brightness, contrast, flicker filter, overscan, position) and the encoder settings "
    "(color, sharpness, chroma and luma filter, output format, scan size). A change is one "
    "request of the kind a host makes, the same requests tr917 diff sends; the page shows the "
    "module's answer (TRUE or FALSE) and the value it holds afterwards, read back with a get, "
    "then the picture on the TV raster, the registers with the cells the change rewrote, the "
    "change's accesses with their fields, the timing and the position ranges. Every open tab "
    "follows every change (a WebSocket). The history lists each change, newest first, and "
    "shows when asked the tr917 program command that makes the device as it stood after it (the start options, "
    "then every change as --then) and the tr917 diff command of the change alone, and reverts "
    "the device to any entry (checking its registers against those recorded for it); the page "
    "restores the defaults, copies the whole session as one such tr917 program command, saves "
    "the session's bus traffic as a VCD file, and exports the seven stored settings as a .reg "
    "file for regedit or as an INF file (as tr917 settings --export writes them). Calls "
    "into the module are made one at a time. The server listens on 127.0.0.1 only and "
    "answers only requests that carry the token (?token=TOKEN, or the header Authorization: "
    "Bearer TOKEN, which the page sends; no cookie), whose Host is 127.0.0.1 or localhost "
    "with the port, and, for changes, whose Origin is the page's own. From another machine, "
    "forward the port: ssh -L 9170:127.0.0.1:9170 HOST, then open the printed address there. "
    "With --bus the changes go to a real TR917 (after the confirmation of tr917 program), and "
    "after each change the page reads the written registers back and marks any that do not "
    "hold what the module wrote. "
    "Stops on Ctrl-C.";

constexpr const char* kTuneFooter = R"(
Examples:
  tr917 tune
  tr917 tune --standard ntsc-m --desktop 640x480 --port 9171
  tr917 tune --hive machine.reg
  tr917 tune --bus 1)";

// Supplies the help texts that differ for this command, where the options describe the state the
// device starts in. The options themselves come from the shared AddDeviceOptions.
DeviceOptionScope TuneStartScope() {
    DeviceOptionScope scope;
    scope.standardHelp =
        "TV standard to start with, as for tr917 program: ntsc-m, ntsc-j, pal-b, pal-d, pal-g, "
        "pal-h, pal-i, pal-m, pal-n, or none";
    scope.outputStateHelp =
        "the output state Initialize starts in: on (default), blank, off, disabled";
    scope.desktopHelp = "desktop size before Initialize; default 800x600";
    return scope;
}

// run is the same structure that StartRun takes, so the start options need no conversion; the port
// is the one addition.
struct TuneOptions {
    RunOptions run;
    int port = kDefaultTunePort;
};

int RunTune(TuneOptions& o) {
    // Set before StartRun because the recording has to cover the start as well: the page can save
    // the session's bus traffic as a VCD file. This write is why the options are taken by a
    // reference that is not const.
    o.run.recordWire = true;
    const uint32_t state = o.run.device.outputState.value_or(TvOn);
    Run run = StartRun(o.run, state, "tr917 tune");
    // A failed start is reported but does not end the command; the Tuner is still built from the
    // run and the page is served.
    if (run.failed) ReportError("tr917 tune", "the start: " + run.FailureText());
    // Both texts are made while run still owns its contents. The next statements move it into the
    // Tuner, after which it must not be read.
    const std::string where = WhereText(o.run, run);
    const std::string hive = HiveText(*run.hive);
    Tuner tuner(o.run, std::move(run));
    const std::string token = NewToken();
    Serve(tuner, o.port, token, [&](const std::string& address) {
        std::printf("tr917 tune: %s; %s\n  open %s\n  (listening on 127.0.0.1 only; Ctrl-C "
                    "stops)\n",
                    where.c_str(), hive.c_str(), address.c_str());
        // Standard output is usually buffered in blocks when it goes to a pipe or a file. Without
        // the flush the address could stay in the buffer for as long as the server runs.
        std::fflush(stdout);
    });
    return kExitOk;
}

}  // namespace

Runner AddTuneCommand(CLI::App& app) {
    auto options = std::make_shared<TuneOptions>();
    CLI::App* sub = app.add_subcommand(
        "tune", "serve a local page that tunes the device control by control, live");
    sub->footer(Wrap(kTuneDescription) + kTuneFooter);
    AddDeviceOptions(*sub, options->run.device, TuneStartScope());
    AddStepOption(*sub, options->run.steps);
    AddPropertySetOption(*sub, options->run.propertySet);
    AddChipOptions(*sub, options->run.chip);
    AddModuleOptions(*sub, options->run);
    AddBusOptions(*sub, options->run.bus);
    // Port 0 is refused, so the system is never asked to pick a port. The validator's own
    // description is blanked because the help text already gives the range.
    sub->add_option("--port", options->port,
                    fmt::format("the TCP port on 127.0.0.1 to serve on, 1..65535; default {}",
                                kDefaultTunePort))
        ->check(CLI::Range(1, 65535).description(""))
        ->type_name("PORT")
        ->group("Server");
    // The runner's copy of the shared pointer keeps the options alive after this function returns,
    // up to the end of RunTune.
    return [options] { return RunTune(*options); };
}

}  // namespace tool
