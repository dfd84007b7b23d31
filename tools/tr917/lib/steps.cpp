// SPDX-License-Identifier: MIT
#include "steps.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

namespace tool {
namespace {

// A setting a step can carry: its name and how its value is read into a
// change. The names are the device options' own.
struct StepField {
    const char* name;
    std::function<bool(std::string_view, DeviceOptions&, std::string*)> read;
};

template <class T, class Reader>
std::function<bool(std::string_view, DeviceOptions&, std::string*)> Into(
    std::optional<T> DeviceOptions::*member, Reader read) {
    return [member, read](std::string_view text, DeviceOptions& o, std::string* error) {
        o.*member = read(text, error);
        return (o.*member).has_value();
    };
}

const std::vector<StepField>& StepFields() {
    static const std::vector<StepField> fields = {
        {"output-state", Into(&DeviceOptions::outputState, ReadOutputState)},
        {"desktop", Into(&DeviceOptions::desktop, ReadDesktop)},
        {"standard", Into(&DeviceOptions::standard,
                          [](std::string_view t, std::string* e) { return ReadStandard(t, true, e); })},
        {"flicker", Into(&DeviceOptions::flicker, ReadInt32)},
        {"overscan", Into(&DeviceOptions::overscan, ReadPair)},
        {"position", Into(&DeviceOptions::position, ReadPair)},
        {"brightness", Into(&DeviceOptions::brightness, ReadInt32)},
        {"contrast", Into(&DeviceOptions::contrast, ReadInt32)},
        {"color", Into(&DeviceOptions::color, ReadInt32)},
        {"sharpness", Into(&DeviceOptions::sharpness, ReadInt32)},
        {"chroma-filter", Into(&DeviceOptions::chromaFilter, ReadSwitch)},
        {"luma-filter", Into(&DeviceOptions::lumaFilter, ReadSwitch)},
        {"output-format", Into(&DeviceOptions::outputFormat, ReadInt32)},
        {"encoder-option", Into(&DeviceOptions::encoderOption, ReadSwitch)},
        {"scan-size", Into(&DeviceOptions::scanSize, ReadPair)},
    };
    return fields;
}

std::string FieldNames() {
    std::vector<std::string> names;
    for (const StepField& f : StepFields()) names.emplace_back(f.name);
    return fmt::format("{}", fmt::join(names, ", "));
}

bool NeedsQuoting(const std::string& s) {
    if (s.empty()) return true;
    for (char c : s) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                           c == ',' || c == '.' || c == '/' || c == '=' || c == ':';
        if (!plain) return true;
    }
    return false;
}

std::string DesktopArg(const DesktopSize& d) { return fmt::format("{}x{}", d.width, d.height); }

}  // namespace

std::optional<Step> ReadStep(std::string_view text, std::string* error) {
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    for (const StepField& f : StepFields()) {
        if (equals == std::string_view::npos || name != f.name) continue;
        Step step;
        std::string why;
        if (!f.read(text.substr(equals + 1), step.change, &why)) {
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
    if (args.size() != 2) return std::nullopt;
    return args[0].substr(2) + "=" + args[1];
}

void AddStepOption(CLI::App& app, std::vector<Step>& steps) {
    CLI::Option* option = app.add_option_function<std::vector<std::string>>(
        "--then",
        [&steps](const std::vector<std::string>& texts) {
            steps.clear();
            for (const std::string& t : texts) steps.push_back(*ReadStep(t, nullptr));
        },
        "after the start, one change as tr917 tune and tr917 diff send it (a desktop as a mode "
        "change, an output state as SetOutputState, a setting as its request); given again, the "
        "changes are sent in the order given, each also after one that returned FALSE. SETTING "
        "is a setting option's name without its dashes: " +
            FieldNames() + ". Example: --then output-state=off --then brightness=70");
    option->check(CLI::Validator(
        [](std::string& text) {
            std::string error;
            return ReadStep(text, &error) ? std::string() : error;
        },
        ""));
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
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        std::string why;
        std::optional<Step> step = ReadStep(line, &why);
        if (!step) {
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
        text += '\n';
    }
    return text;
}

std::vector<std::string> OptionArgs(const DeviceOptions& o) {
    std::vector<std::string> args;
    auto add = [&args](const char* name, std::string value) {
        args.emplace_back(name);
        args.push_back(std::move(value));
    };
    auto pair = [](const Pair& p) { return fmt::format("{},{}", p.x, p.y); };
    if (o.standard) add("--standard", StandardNameOf(*o.standard).value_or("none"));
    if (o.desktop) add("--desktop", DesktopArg(*o.desktop));
    if (o.outputState) add("--output-state", OutputStateName(*o.outputState));
    if (o.flicker) add("--flicker", std::to_string(*o.flicker));
    if (o.overscan) add("--overscan", pair(*o.overscan));
    if (o.position) add("--position", pair(*o.position));
    if (o.brightness) add("--brightness", std::to_string(*o.brightness));
    if (o.contrast) add("--contrast", std::to_string(*o.contrast));
    if (o.color) add("--color", std::to_string(*o.color));
    if (o.sharpness) add("--sharpness", std::to_string(*o.sharpness));
    if (o.chromaFilter) add("--chroma-filter", std::to_string(*o.chromaFilter));
    if (o.lumaFilter) add("--luma-filter", std::to_string(*o.lumaFilter));
    if (o.outputFormat) add("--output-format", std::to_string(*o.outputFormat));
    if (o.encoderOption) add("--encoder-option", std::to_string(*o.encoderOption));
    if (o.scanSize) add("--scan-size", pair(*o.scanSize));
    return args;
}

std::string ShellLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        if (!NeedsQuoting(a)) {
            line += a;
            continue;
        }
        line += '\'';
        for (char c : a) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

}  // namespace tool
