// SPDX-License-Identifier: MIT
// A logic-analyser capture of the bus read into I2C events: a VCD or a sigrok
// session file, decoded by sigrok-cli's I2C decoder, or the text that
// `sigrok-cli -A i2c=addr-data` printed.
#ifndef TR917_TOOL_CAPTURE_H
#define TR917_TOOL_CAPTURE_H

#include <optional>
#include <string>
#include <vector>

#include "wire.h"

namespace tool {

struct Capture {
    enum class Format { kVcd, kSession, kText };
    Format format = Format::kText;
    std::vector<wire::BusEvent> events;
};

std::string FormatName(Capture::Format format);  // "vcd", "session", "text"

struct CaptureChannels {
    std::string scl = "SCL";
    std::string sda = "SDA";
};

// Reads `path`, telling the kind by its content (a session file is a zip
// archive, a VCD begins with a $ keyword, anything else is decoder text).
// Returns nothing with *error when the file cannot be read or decoded;
// *usage is set when the file itself is at fault (missing, not a decoder's
// text) rather than the decoding.
std::optional<Capture> ReadCapture(const std::string& path, const CaptureChannels& channels,
                                   std::string* error, bool* usage);

}  // namespace tool

#endif
