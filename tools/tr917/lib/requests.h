// SPDX-License-Identifier: MIT
// The calls a host makes to change a running device: parameter blocks built
// from the command line's settings, each in the form the module reads, and
// output-state changes.
#ifndef TR917_TOOL_REQUESTS_H
#define TR917_TOOL_REQUESTS_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tr917.h"
#include "values.h"

namespace tool {

struct Request {
    enum class Kind { kVideoParameters, kControlRange, kEncoderSetting, kSetOutputState };
    Kind kind = Kind::kVideoParameters;
    // "VIDEOPARAMETERS set (dwFlags 0x00000040): dwBrightness 70".
    std::string description;
    // The block handed to ParameterRequest, for the three block kinds.
    VIDEOPARAMETERS video{};
    ControlRangeBlock controls{};
    EncoderSettingBlock settings{};
    // For kSetOutputState.
    uint32_t state = 0;
    // Before the call, the host puts this desktop size into the record (a
    // mode change, sent with VP_FLAGS_TV_MODE).
    std::optional<DesktopSize> desktop;

    // The call as it is shown: "ParameterRequest" or "SetOutputState".
    std::string Entry() const;
    // The words of the block that the module reads, by their field names.
    nlohmann::ordered_json Json() const;
};

// What goes as a request rather than into the record before Initialize.
struct RequestPlan {
    bool standard = true;      // --standard as a VIDEOPARAMETERS set
    bool desktop = false;      // --desktop as a mode change
    bool outputState = false;  // --output-state as SetOutputState
};

// The requests for `options`, in the order a host sends them: the property
// set(s) first, then one VIDEOPARAMETERS set with every flag that applies,
// then SetOutputState. (A VIDEOPARAMETERS set after a scan-size change keeps
// the overscan it sends; the scan-size set would reset it.)
std::vector<Request> BuildRequests(const DeviceOptions& options, PropertySet set,
                                   const RequestPlan& plan);

// What the module will do with values that it takes but does not program as
// sent (clamps, a fallback desktop, a switch stored as 1). Said before the
// calls are made.
std::vector<std::string> InputNotes(const DeviceOptions& options);

// The output-format bits of ControlRangeSet (OutputBit4, OutputBit2,
// OutputBit1) carry 0..7.
inline constexpr int32_t kControlRangeOutputFormatMax = 7;

}  // namespace tool

#endif
