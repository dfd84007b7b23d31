// SPDX-License-Identifier: MIT
#include "capture.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tool {
namespace {

constexpr const char* kSigrok = "sigrok-cli";

std::optional<std::string> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// sigrok-cli's path on PATH, or empty.
std::string FindSigrok() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + kSigrok;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return "";
        rest.remove_prefix(colon + 1);
    }
}

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args`; its standard output and error go to files of a
// fresh folder, so neither can block the other.
std::optional<Output> RunProgram(const std::string& program, const std::vector<std::string>& args,
                                 std::string* error) {
    std::string folder = (std::filesystem::temp_directory_path() / "tr917-capture-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        *error = "no temporary folder for sigrok-cli's output";
        return std::nullopt;
    }
    const std::string outPath = folder + "/out";
    const std::string errPath = folder + "/err";
    Output result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = Slurp(outPath).value_or("");
        result.err = Slurp(errPath).value_or("");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (pid < 0) {
        *error = "sigrok-cli could not be started";
        return std::nullopt;
    }
    return result;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::optional<std::string> Decode(const std::string& path, Capture::Format format,
                                  const CaptureChannels& channels, std::string* error) {
    const std::string sigrok = FindSigrok();
    if (sigrok.empty()) {
        *error = fmt::format(
            "{} is a {} file, which sigrok-cli decodes, and sigrok-cli is not installed (not "
            "found on PATH); install it (Debian package sigrok-cli), or give the text that "
            "sigrok-cli -A i2c=addr-data printed",
            path, format == Capture::Format::kVcd ? "VCD" : "sigrok session");
        return std::nullopt;
    }
    std::vector<std::string> args;
    if (format == Capture::Format::kVcd) args = {"-I", "vcd"};
    args.insert(args.end(), {"-i", path, "-P",
                             fmt::format("i2c:scl={}:sda={}", channels.scl, channels.sda), "-A",
                             "i2c=addr-data"});
    const std::optional<Output> run = RunProgram(sigrok, args, error);
    if (!run) return std::nullopt;
    // sigrok-cli exits 0 after many a failure (a channel that is not there,
    // a file it cannot read): anything on its standard error is one.
    if (run->status != 0 || !run->err.empty()) {
        *error = fmt::format("sigrok-cli could not decode {}: {}", path,
                             run->err.empty() ? fmt::format("exit status {}", run->status)
                                              : FirstLine(run->err));
        return std::nullopt;
    }
    if (run->out.find_first_not_of(" \r\n") == std::string::npos) {
        *error = fmt::format(
            "sigrok-cli found no I2C traffic in {} with SCL on channel '{}' and SDA on '{}'; "
            "give --scl and --sda the capture's channel names",
            path, channels.scl, channels.sda);
        return std::nullopt;
    }
    return run->out;
}

}  // namespace

std::string FormatName(Capture::Format format) {
    switch (format) {
        case Capture::Format::kVcd:
            return "vcd";
        case Capture::Format::kSession:
            return "session";
        case Capture::Format::kText:
            break;
    }
    return "text";
}

std::optional<Capture> ReadCapture(const std::string& path, const CaptureChannels& channels,
                                   std::string* error, bool* usage) {
    *usage = true;
    const std::optional<std::string> bytes = Slurp(path);
    if (!bytes) {
        *error = fmt::format("'{}' cannot be read; give a VCD, a sigrok session file or the text "
                             "sigrok-cli -A i2c=addr-data printed",
                             path);
        return std::nullopt;
    }
    Capture capture;
    const size_t first = bytes->find_first_not_of(" \t\r\n");
    if (bytes->starts_with("PK\x03\x04")) {
        capture.format = Capture::Format::kSession;
    } else if (first != std::string::npos && (*bytes)[first] == '$') {
        capture.format = Capture::Format::kVcd;
    }
    std::string text = *bytes;
    if (capture.format != Capture::Format::kText) {
        *usage = false;
        std::optional<std::string> decoded = Decode(path, capture.format, channels, error);
        if (!decoded) return std::nullopt;
        text = std::move(*decoded);
    }
    std::string parseError;
    std::optional<std::vector<wire::BusEvent>> events = wire::ParseDecoderText(text, &parseError);
    if (!events) {
        *error = capture.format == Capture::Format::kText
                     ? fmt::format("{}: {}", path, parseError)
                     : fmt::format("sigrok-cli's decode of {}: {}", path, parseError);
        return std::nullopt;
    }
    capture.events = std::move(*events);
    return capture;
}

}  // namespace tool
