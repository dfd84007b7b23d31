// SPDX-License-Identifier: MIT
// The subcommands. Each Add* registers its subcommand and its options on the
// application and returns what runs it once the command line has been
// parsed. Runs return the exit status (run.h).
#ifndef TR917_TOOL_COMMANDS_H
#define TR917_TOOL_COMMANDS_H

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run.h"

namespace tool {

using Runner = std::function<int()>;

// `changeArgs`: for diff, the arguments after "--".
Runner AddProgramCommand(CLI::App& app);
Runner AddDiffCommand(CLI::App& app, const std::vector<std::string>* changeArgs);
Runner AddTimingCommand(CLI::App& app);
Runner AddSettingsCommand(CLI::App& app);
Runner AddPictureCommand(CLI::App& app);
Runner AddCheckTraceCommand(CLI::App& app);

// tr917 --version: the tool's version and the module it loads (`module` as
// --module); exit 1 when no module can be loaded.
int RunVersion(const std::optional<std::string>& module, bool json);
Runner AddDetectCommand(CLI::App& app);
Runner AddDumpCommand(CLI::App& app);
Runner AddTuneCommand(CLI::App& app);

}  // namespace tool

#endif
