// SPDX-License-Identifier: MIT
// The changes a run makes after its start, in order, one setting each: the
// form `tr917 program --then FIELD=VALUE` reads and the tuner writes, so that
// a session of changes can be made again exactly as it was made. Also the
// settings as tr917 arguments and a command line for a shell.
#ifndef TR917_TOOL_STEPS_H
#define TR917_TOOL_STEPS_H

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "values.h"

namespace tool {

// One change after the start: the setting it sets and its text
// ("brightness=70", "position=90,40", "output-state=off").
struct Step {
    DeviceOptions change;  // exactly one setting
    std::string text;
};

// "FIELD=VALUE", FIELD a device option's name without its dashes; nothing,
// with *error naming the bad part and what is valid, when it is not one.
std::optional<Step> ReadStep(std::string_view text, std::string* error);

// The text of a change with exactly one setting, as --then takes it
// ("brightness=70"); nothing when it has none or several.
std::optional<std::string> StepText(const DeviceOptions& change);

// The steps of a steps file: one SETTING=VALUE a line, as --then takes it;
// empty lines and lines whose first character other than a blank is "#"
// are skipped. Nothing, with *error naming the line and what is wrong, when
// a line is no step.
std::optional<std::vector<Step>> ReadStepsText(std::string_view text, std::string* error);
// The whole of the file at `path` ("-": standard input) into *text; false,
// with *error naming it and why, when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error);
// The steps file of `steps` (their texts), as ReadStepsText reads it.
std::string StepsFileText(const std::vector<std::string>& steps);

// --then, given any number of times, into `steps` in order; and
// --then-file FILE ("-": standard input), whose steps follow those of
// --then. A command line is limited in length (some 128 KB an argument
// list for a shell, ssh or bash -c), a file is not.
void AddStepOption(CLI::App& app, std::vector<Step>& steps);

// The options as tr917 arguments: "--brightness", "80", ...
std::vector<std::string> OptionArgs(const DeviceOptions& options);
// The arguments joined for a shell (quoted where needed).
std::string ShellLine(const std::vector<std::string>& args);

}  // namespace tool

#endif
