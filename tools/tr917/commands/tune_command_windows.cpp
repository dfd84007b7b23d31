// SPDX-License-Identifier: MIT
// tr917 tune in tr917.exe: the tuner's web server is the Linux tool's alone,
// so on Windows the subcommand takes whatever follows it and says so in one
// line (exit 2).
#include "commands.h"

namespace tool {

Runner AddTuneCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "tune", "the tuner's local web page; the Linux tool's only (not in tr917.exe)");
    sub->allow_extras();
    return [] () -> int {
        throw UsageError(
            "tune serves its page from the Linux tool only; tr917.exe on Windows runs program, "
            "timing, diff, settings, picture and check-trace");
    };
}

}  // namespace tool
