// SPDX-License-Identifier: MIT
#include "tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tool_test {
namespace {

// Runs programs as child processes and hands back their exit status and output, next to small
// helpers for files and test names. RunTool and RunCommand both end in Spawn, which sends the
// child's output to files in a temporary folder, waits for it to end and then reads them. RunTool
// puts the sandbox's variables before the caller's, and since they are applied in order, the
// caller's win. The sandbox folder is made once, on first use, and shared by the runs of the test
// process.
std::string MakeTempFolder() {
    // Not const, because mkdtemp overwrites the six X in place with the characters that make the
    // name unique.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tr917-tool-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return "";
    }
    return pattern;
}

// The sandbox of the whole test process.
const std::string& Sandbox() {
    // A static initialised by a lambda runs it once, so later calls return the same folder.
    static const std::string folder = [] {
        const std::string path = MakeTempFolder();
        std::filesystem::create_directories(path + "/home");
        std::filesystem::create_directories(path + "/state");
        return path;
    }();
    return folder;
}

struct SandboxRemover {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~SandboxRemover() {
        std::error_code ec;
        std::filesystem::remove_all(Sandbox(), ec);
    }
};

Result Spawn(const std::string& path, const std::vector<std::string>& args, const Env& env) {
    // Static, so that the removal happens when the test process exits and not after each run.
    static SandboxRemover remover;
    TempDir capture;
    // Files instead of pipes: the child cannot block on a full pipe, so the parent may wait first
    // and read afterwards.
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips static destructors, which in the forked child would otherwise remove the
        // sandbox the parent is still using.
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Runs in the child only, so the test process keeps its own environment. A later entry for
        // the same name overrides an earlier one.
        for (const auto& [name, value] : env) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // execv needs a null-terminated array of char pointers. These borrow from path and args,
        // which stay alive until the program image is replaced.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        // A signal can interrupt the wait before the child has ended; only then is it repeated.
        if (errno != EINTR) break;
    }
    Result result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace

nlohmann::json Result::Json() const {
    try {
        // parse also rejects text after the first document, so stray output next to the JSON is a
        // failure.
        return nlohmann::json::parse(out);
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << "not one JSON document (" << e.what() << "):\n" << out << "\n" << err;
        return nullptr;
    }
}

std::vector<std::string> Result::ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    // A final line break adds no empty entry, and empty output gives an empty list, but a blank
    // line in between counts.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Result RunTool(const std::vector<std::string>& args, const Env& env) {
    Env all = {{"HOME", Sandbox() + "/home"},
               {"XDG_STATE_HOME", Sandbox() + "/state"},
               {"TR917_HIVE", std::nullopt}};
    all.insert(all.end(), env.begin(), env.end());
    return Spawn(TR917_TOOL_PATH, args, all);
}

Result RunCommand(const std::string& path, const std::vector<std::string>& args,
                  const Env& env) {
    return Spawn(path, args, env);
}

std::string SandboxState() { return Sandbox() + "/state"; }

TempDir::TempDir() : path_(MakeTempFolder()) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string and no test
// failure.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // An error during the check counts as "does not exist" instead of throwing.
    return std::filesystem::exists(path, ec);
}

// Each run of other characters becomes one underscore: {"--scan-size", "-400,700"} gives
// "scan_size_400_700". The minus sign is lost, so two cases that differ only in a sign would get
// the same name, which GoogleTest does not accept within a suite.
std::string CaseName(const std::vector<std::string>& args) {
    std::string name;
    for (const std::string& given : args) {
        const std::string arg = given == "--" ? "then" : given;
        for (char c : arg) {
            const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
            if (word) {
                name += c;
            } else if (!name.empty() && name.back() != '_') {
                name += '_';
            }
        }
        if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "defaults" : name;
}

// Keeps order and repeats; at() throws when an entry has no "reg".
std::vector<int> Registers(const nlohmann::json& accesses) {
    std::vector<int> regs;
    for (const nlohmann::json& a : accesses) regs.push_back(a.at("reg").get<int>());
    return regs;
}

}  // namespace tool_test
