// SPDX-License-Identifier: MIT
#include "steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "setting_table.h"

namespace tool {
namespace {

// The settings in the order their names are listed.
std::vector<const SettingRow*> StepRows() {
    // Sorts pointers, so the table itself stays in the order of the options, which OptionArgs
    // relies on for its own output.
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : SettingRows()) rows.push_back(&row);
    std::sort(rows.begin(), rows.end(),
              [](const SettingRow* a, const SettingRow* b) { return a->stepRank < b->stepRank; });
    return rows;
}

std::string FieldNames() {
    std::vector<std::string> names;
    for (const SettingRow* row : StepRows()) names.emplace_back(row->option);
    return fmt::format("{}", fmt::join(names, ", "));
}

bool NeedsQuoting(const std::string& s) {
    // An empty argument must appear as '' or the shell would drop it.
    if (s.empty()) return true;
    for (char c : s) {
        // The cast matters because isalnum is undefined for a negative char, which a byte above
        // 0x7F can be. Whatever is not listed here gets quoted, so a character missing from the
        // list costs only needless quotes.
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                           c == ',' || c == '.' || c == '/' || c == '=' || c == ':';
        if (!plain) return true;
    }
    return false;
}

}  // namespace

std::optional<Step> ReadStep(std::string_view text, std::string* error) {
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // Without an equals sign the row stays null and the text gets the "is no change" message
    // below, the same as an unknown name. The split is at the first equals sign, so a value may
    // hold more of them.
    const SettingRow* row = equals == std::string_view::npos ? nullptr : SettingRowOfOption(name);
    if (row != nullptr) {
        Step step;
        std::string why;
        // For "brightness=70" the reader gets "70" and fills that one member of step.change. A
        // known name with a bad value returns here with the reader's own reason, not the list of
        // names.
        if (!row->read(text.substr(equals + 1), true, step.change, &why)) {
            if (error != nullptr) *error = fmt::format("'{}': {}", text, why);
            return std::nullopt;
        }
        step.text = std::string(text);
        return step;
    }
    if (error != nullptr) {
        *error = fmt::format("'{}' is no change; give SETTING=VALUE with SETTING one of {}", text,
                             FieldNames());
    }
    return std::nullopt;
}

std::optional<std::string> StepText(const DeviceOptions& change) {
    const std::vector<std::string> args = OptionArgs(change);
    // OptionArgs gives two entries for each setting held, so two means exactly one setting; an
    // empty change (0) or one with two settings (4) has no step text. The substr below strips the
    // dashes: "--brightness" and "70" become "brightness=70".
    if (args.size() != 2) return std::nullopt;
    return args[0].substr(2) + "=" + args[1];
}

void AddStepOption(CLI::App& app, std::vector<Step>& steps) {
    // The callbacks keep a reference to `steps`, so the caller's vector must outlive the parsing
    // of `app`.
    CLI::Option* option = app.add_option_function<std::vector<std::string>>(
        "--then",
        [&steps](const std::vector<std::string>& texts) {
            steps.clear();
            // The result is dereferenced unchecked because the validator below has already refused
            // any text that ReadStep cannot read; CLI11 validates before it calls back. Removing
            // that check would make this undefined for bad input.
            for (const std::string& t : texts) steps.push_back(*ReadStep(t, nullptr));
        },
        "after the start, one change as tr917 tune and tr917 diff send it (a desktop as a mode "
        "change, an output state as SetOutputState, a setting as its request); given again, the "
        "changes are sent in the order given, each also after one that returned FALSE. SETTING "
        "is a setting option's name without its dashes: " +
            FieldNames() + ". Example: --then output-state=off --then brightness=70");
    // CLI11 takes an empty string from a validator as success and anything else as the error to
    // show.
    option->check(CLI::Validator(
        [](std::string& text) {
            std::string error;
            return ReadStep(text, &error) ? std::string() : error;
        },
        ""));
    // Each --then takes just one value; otherwise an option that fills a vector would also swallow
    // the plain arguments after it.
    option->allow_extra_args(false);
    option->type_name("SETTING=VALUE")->group("Changes after the start");
    // Its callback runs after that of --then (CLI11 runs them in the order
    // the options were added), so the file's steps follow.
    app.add_option_function<std::string>(
           "--then-file",
           [&steps](const std::string& path) {
               std::string text;
               std::string error;
               if (!ReadWholeFile(path, &text, &error)) throw CLI::ValidationError("--then-file", error);
               std::optional<std::vector<Step>> read = ReadStepsText(text, &error);
               if (!read) {
                   // The error already starts with the line number, so the user sees FILE:3: and
                   // then the reason.
                   throw CLI::ValidationError("--then-file",
                                              fmt::format("{}:{}", path == "-" ? "standard input" : path, error));
               }
               steps.insert(steps.end(), read->begin(), read->end());
           },
           "the changes of a steps file after those of --then, one SETTING=VALUE a line as --then "
           "takes it (empty lines and lines starting with # are skipped); - reads standard input. "
           "For a session too long for one command line: tr917 tune gives a session's steps as "
           "such a file")
        ->type_name("FILE")
        ->group("Changes after the start");
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
    std::istream* in = &std::cin;
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            *error = fmt::format("cannot read {}: {}", path, std::strerror(errno));
            return false;
        }
        in = &file;
    }
    // Copying an empty file sets the fail bit on `all`, not on `in`, so testing `in` lets an empty
    // file through as empty text. *text is written only on success, while `error` must not be
    // null.
    std::ostringstream all;
    all << in->rdbuf();
    if (in->bad()) {
        *error = fmt::format("cannot read {}", path == "-" ? "standard input" : path);
        return false;
    }
    *text = all.str();
    return true;
}

std::optional<std::vector<Step>> ReadStepsText(std::string_view text, std::string* error) {
    std::vector<Step> steps;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole and empties the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Skipped lines count too, so the number in an error matches what an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        // A # starts a comment only as the first character after the indent; later in a line it
        // belongs to the step.
        if (first == std::string_view::npos || line[first] == '#') continue;
        // Trims both ends: for "brightness=70" with two spaces before and one after, first is 2
        // and the last kept index is 14, so 13 characters remain.
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        std::string why;
        std::optional<Step> step = ReadStep(line, &why);
        if (!step) {
            // One bad line refuses the whole text; the steps read before it are not returned.
            if (error != nullptr) *error = fmt::format("{}: {}", number, why);
            return std::nullopt;
        }
        steps.push_back(std::move(*step));
    }
    return steps;
}

std::string StepsFileText(const std::vector<std::string>& steps) {
    std::string text;
    for (const std::string& step : steps) {
        text += step;
        // The last step gets a newline too, so such texts can be joined and ReadStepsText still
        // sees one step a line.
        text += '\n';
    }
    return text;
}

std::vector<std::string> OptionArgs(const DeviceOptions& o) {
    std::vector<std::string> args;
    for (const SettingRow& row : SettingRows()) {
        if (!Holds(o, row)) continue;
        args.push_back(std::string("--") + row.option);
        args.push_back(row.text(o));
    }
    return args;
}

std::string ShellLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        // An empty line means the first argument, since even an empty argument adds its two
        // quotes.
        if (!line.empty()) line += ' ';
        if (!NeedsQuoting(a)) {
            line += a;
            continue;
        }
        line += '\'';
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (char c : a) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

}  // namespace tool
