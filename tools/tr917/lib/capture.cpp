// SPDX-License-Identifier: MIT
#include "capture.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>

#include "os.h"

namespace tool {
namespace {

// Turns a capture file into bus events by way of one text format. The file is read whole and its
// first bytes decide its kind; a VCD or a session file goes through the external sigrok-cli, while
// decoder text is used as it is. Both routes end in the same parser. Each step that fails fills
// the caller's error and returns nothing, so the steps after it can rely on their input.
constexpr const char* kSigrok = "sigrok-cli";

// Opened in binary mode so that the bytes of an archive arrive unchanged. An empty file gives an
// empty string, which is different from the empty optional for a file that cannot be opened.
std::optional<std::string> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Text without a line break is taken whole, since find then returns npos. Carriage returns and
// spaces at the end are cut, so "bad file \r\nmore" becomes "bad file".
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Runs sigrok-cli on the file and returns what it printed. A missing program, a failed run and a
// run that found no traffic each get their own message.
std::optional<std::string> Decode(const std::string& path, Capture::Format format,
                                  const CaptureChannels& channels, std::string* error) {
    const std::string sigrok = os::FindProgram(kSigrok);
    if (sigrok.empty()) {
        *error = fmt::format(
            "{} is a {} file, which sigrok-cli decodes, and sigrok-cli is not installed (not "
            "found on PATH); install it (Debian package sigrok-cli), or give the text that "
            "sigrok-cli -A i2c=addr-data printed",
            path, format == Capture::Format::kVcd ? "VCD" : "sigrok session");
        return std::nullopt;
    }
    std::vector<std::string> args;
    // The input format is named for a VCD; a session file is passed without one.
    if (format == Capture::Format::kVcd) args = {"-I", "vcd"};
    args.insert(args.end(), {"-i", path, "-P",
                             fmt::format("i2c:scl={}:sda={}", channels.scl, channels.sda), "-A",
                             "i2c=addr-data"});
    const std::optional<os::ProgramOutput> run = os::RunProgram(sigrok, args, error);
    if (!run) return std::nullopt;
    // sigrok-cli exits 0 after many a failure (a channel that is not there,
    // a file it cannot read): anything on its standard error is one.
    if (run->status != 0 || !run->err.empty()) {
        *error = fmt::format("sigrok-cli could not decode {}: {}", path,
                             run->err.empty() ? fmt::format("exit status {}", run->status)
                                              : FirstLine(run->err));
        return std::nullopt;
    }
    // A run can succeed and still decode nothing, for instance when the channel names fit other
    // signals. Blank output is therefore a failure here, and the message repeats the names that
    // were used.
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

// The switch has no default, so a compiler can warn when a new format is added without a name.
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
    // An archive is recognised by its signature at the very start, whereas blanks may come before
    // the $ of a VCD. For an empty or blank file this is npos, the format stays kText, and the
    // parser decides what to make of it.
    const size_t first = bytes->find_first_not_of(" \t\r\n");
    if (bytes->starts_with("PK\x03\x04")) {
        capture.format = Capture::Format::kSession;
    } else if (first != std::string::npos && (*bytes)[first] == '$') {
        capture.format = Capture::Format::kVcd;
    }
    std::string text = *bytes;
    // From here on a failure counts as the decoding's, including a parse error in what sigrok-cli
    // printed. For a text file usage keeps the true set at the top, because the file itself is
    // then what the parser turned down.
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
