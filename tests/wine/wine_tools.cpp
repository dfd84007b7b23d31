// SPDX-License-Identifier: MIT
#include "wine_tools.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace wine_host {
namespace {

// Runs `command` through the command interpreter; its output and exit code.
std::string Run(const std::string& command, int* exitCode) {
    std::string output;
    // Binary mode keeps the carriage returns in the output, so RegQuery has to strip them itself.
    FILE* pipe = _popen(command.c_str(), "rb");
    if (pipe == nullptr) {
        *exitCode = -1;
        return output;
    }
    char chunk[512];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, read);
    *exitCode = _pclose(pipe);
    return output;
}

// GetTempFileNameA with 0 as its number picks an unused name and creates an empty file under it,
// which the caller has to delete.
std::string TempFile() {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "reg", 0, file);
    return file;
}

}  // namespace

std::optional<std::map<std::string, std::string>> RegQuery(const std::string& key) {
    int exitCode = 0;
    const std::string output = Run("reg query \"" + key + "\"", &exitCode);
    if (exitCode != 0) return std::nullopt;
    // Value lines are indented: "    Color    REG_DWORD    0x32".
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines without the four-space indent, such as the one naming the key, hold no value.
        if (line.rfind("    ", 0) != 0) continue;
        std::istringstream fields(line);
        std::string name, type, data;
        // Each field is one whitespace-delimited word, and a line with fewer than three adds no
        // entry.
        if (fields >> name >> type >> data) values[name] = type + " " + data;
    }
    return values;
}

std::optional<std::string> RegeditExport(const std::string& key) {
    const std::string file = TempFile();
    // TempFile has already created the file; with it gone, a file found after the run is one
    // regedit wrote, so the exit code is not consulted.
    DeleteFileA(file.c_str());
    int exitCode = 0;
    Run("regedit /E \"" + file + "\" \"" + key + "\"", &exitCode);
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Windows refuses to delete a file this stream still holds open.
    in.close();
    DeleteFileA(file.c_str());
    return bytes;
}

}  // namespace wine_host
