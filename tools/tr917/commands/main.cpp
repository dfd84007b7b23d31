// SPDX-License-Identifier: MIT
// tr917: shows what the TR917 module does on a simulated TR917 (registers,
// display timing, position ranges, stored settings) without hardware.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// Turns one command line into one subcommand run and an exit status. main splits the arguments at
// the first "--", checks the leading word against the known names, registers the subcommands with
// the CLI11 app and gets a Runner back for each. Parsing must come before a Runner is called,
// because parsing fills in the options. Errors in the command line end in kExitUsage, errors
// during the run in kExitFailed.
constexpr const char* kDescription =
    "tr917: what the TR917 TV-encoder module does, on a simulated TR917 or, with --bus, on a "
    "real one through Linux's /dev/i2c-N.\n"
    "program, diff, settings, picture, check-trace, detect, dump and tune load libtr917.so and drive it "
    "through its interface "
    "table as a host display driver does; timing runs the module's setup computations alone. "
    "Every subcommand has --help.";

constexpr const char* kFooter = R"(
Exit status: 0 done; 1 the module answered FALSE, or the module or the hive could not be used;
2 the command line is wrong.)";

}  // namespace

int main(int argc, char** argv) {
    // Everything after the first "--" is the change of `tr917 diff`.
    std::vector<std::string> head;
    // AddDiffCommand gets the address of this vector, so it has to stay alive until the runner has
    // returned; as a local of main it does.
    std::vector<std::string> change;
    bool split = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only the first "--" is dropped; a later one is kept as an argument. "diff -a -- -b --
        // -c" gives head {diff, -a} and change {-b, --, -c}.
        if (!split && arg == "--") {
            split = true;
        } else {
            (split ? change : head).push_back(arg);
        }
    }
    // Has to name the same subcommands as entries below: a name missing here is refused before
    // CLI11 sees it.
    static constexpr const char* kCommands[] = {"program", "timing",      "diff",   "settings",
                                                "picture", "check-trace", "detect", "dump",
                                                "tune"};
    std::string command = "tr917";
    // A leading option is left to the parser, so here command stays "tr917" even if a subcommand
    // follows it. An empty first argument counts as an unknown subcommand.
    if (!head.empty() && !head.front().starts_with("-")) {
        const bool known = std::find(std::begin(kCommands), std::end(kCommands), head.front()) !=
                           std::end(kCommands);
        if (!known) {
            tool::ReportError("tr917", "unknown subcommand '" + head.front() +
                                           "'; valid: program, timing, diff, settings, picture, "
                                           "check-trace, detect, dump, tune");
            return tool::kExitUsage;
        }
        command += " " + head.front();
    }

    CLI::App app(kDescription, "tr917");
    app.footer(kFooter);
    // Zero is allowed so that --version parses on its own; a line with neither reaches the message
    // at the end of main.
    app.require_subcommand(0, 1);
    bool version = false;
    bool versionJson = false;
    std::optional<std::string> versionModule;
    app.add_flag("--version", version,
                 "print the tool's version, the libtr917.so it loads (and why that one) and the "
                 "module's version, then exit")
        ->group("Version");
    app.add_flag("--json", versionJson, "with --version: one JSON document")->group("Version");
    app.add_option("--module", versionModule,
                   std::string("with --version: the ") + tool::ModuleFileName() + " to load")
        ->type_name("PATH")
        ->group("Version");
    struct Entry {
        const char* name;
        tool::Runner run;
    };
    // A braced list is evaluated from left to right, so the subcommands are registered in the
    // order written here.
    const std::vector<Entry> entries = {
        {"program", tool::AddProgramCommand(app)},    {"timing", tool::AddTimingCommand(app)},
        {"diff", tool::AddDiffCommand(app, &change)}, {"settings", tool::AddSettingsCommand(app)},
        {"picture", tool::AddPictureCommand(app)},
        {"check-trace", tool::AddCheckTraceCommand(app)},
        {"detect", tool::AddDetectCommand(app)},      {"dump", tool::AddDumpCommand(app)},
        {"tune", tool::AddTuneCommand(app)},
    };

    try {
        // This overload of CLI11's parse takes its arguments last first: "program --json" goes in
        // as {"--json", "program"}.
        std::vector<std::string> reversed(head.rbegin(), head.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::string text = e.what();
        // These two errors concern arguments that are unexpected or absent, so the message also
        // points to the help of the subcommand named in command.
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr ||
            dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
            text += "; " + command + " --help lists the options";
        }
        tool::ReportError(command, text);
        return tool::kExitUsage;
    }

    // Tested before the subcommands, so "tr917 --version program" prints the version and runs
    // nothing.
    if (version) return tool::RunVersion(versionModule, versionJson);
    // The app's own --json and --module are bound to other variables than those of a subcommand.
    // Without this test, "tr917 --json program" would silently print text.
    if (versionJson || versionModule) {
        tool::ReportError("tr917", "--json and --module before a subcommand go with --version; "
                                   "give them after the subcommand");
        return tool::kExitUsage;
    }
    for (const Entry& entry : entries) {
        if (!app.got_subcommand(entry.name)) continue;
        // split is set even when nothing follows the "--", so "tr917 program --" is refused too.
        if (split && std::string(entry.name) != "diff") {
            tool::ReportError(command, "'--' and what follows it belong to tr917 diff only");
            return tool::kExitUsage;
        }
        // The first handler that matches wins, so std::exception has to stay last for UsageError
        // to keep its own exit status.
        try {
            return entry.run();
        } catch (const tool::UsageError& e) {
            tool::ReportError(command, e.what());
            return tool::kExitUsage;
        } catch (const tool::RunError& e) {
            tool::ReportError(command, e.what());
            return tool::kExitFailed;
        } catch (const std::exception& e) {
            tool::ReportError(command, e.what());
            return tool::kExitFailed;
        }
    }
    tool::ReportError("tr917",
                      "give a subcommand: program, timing, diff, settings, picture, check-trace, detect, "
                      "dump or tune "
                      "(tr917 --help lists them)");
    return tool::kExitUsage;
}
