// SPDX-License-Identifier: MIT
// Runs the tr917 tool as a program and collects what it printed and its exit
// status.
//
// Every run gets a sandbox: HOME and XDG_STATE_HOME point into a folder of the
// test process and TR917_HIVE is unset, so that no run can reach the user's
// own hive even where the tool would fall back to the default one. A test
// can set or unset variables on top of that.
#ifndef TR917_TESTS_TOOL_TOOL_RUNNER_H
#define TR917_TESTS_TOOL_TOOL_RUNNER_H

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {

struct Result {
    int status = -1;  // the exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;

    // The standard output as one JSON document; null (and a test failure)
    // when it is not one.
    nlohmann::json Json() const;
    std::vector<std::string> ErrLines() const;
};

// name -> value; nullopt unsets the variable.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// tr917 with `args`.
Result RunTool(const std::vector<std::string>& args, const Env& env = {});
// Any program, by path (rsvg-convert, sigrok-cli), with `env` on top of the
// test's own environment.
Result RunCommand(const std::string& path, const std::vector<std::string>& args,
                  const Env& env = {});

// The sandbox's state folder (XDG_STATE_HOME of every run).
std::string SandboxState();

// A fresh folder for the test, removed with its contents afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// A test name made of a command line: {"--desktop", "640x480"} gives
// "desktop_640x480", "--" alone "then", no arguments "defaults".
std::string CaseName(const std::vector<std::string>& args);

// Register numbers, as the JSON gives them, of a list of access objects.
std::vector<int> Registers(const nlohmann::json& accesses);

}  // namespace tool_test

#endif
