// SPDX-License-Identifier: MIT
// How the tool shows what happened: the human-readable text and the JSON
// document, built from the same records.
//
// JSON objects that mirror a record of the module (TimingReport, the
// DeviceRecord's fields, the parameter blocks, the SetupParams words) keep the
// record's own field names; everything else is lower case with underscores.
#ifndef TR917_TOOL_REPORT_H
#define TR917_TOOL_REPORT_H

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace tool {

// The version of the JSON documents' layout.
inline constexpr int kJsonFormat = 1;

// {"tool": "tr917", "command": ..., "format": 1}
nlohmann::ordered_json Envelope(std::string_view command);

// ---- JSON ------------------------------------------------------------------

nlohmann::ordered_json TimingJson(const TimingReport& report);
// {"x": {"min", "max"}, "y": {"min", "max"}}
nlohmann::ordered_json RangesJson(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
nlohmann::ordered_json RangesJson(const DeviceRecord& record);
// {"name": "pal-b" or null, "bit": 4}
nlohmann::ordered_json StandardJson(uint32_t bit);
// The DeviceRecord's fields that the module sets, and its EncoderState.
nlohmann::ordered_json DeviceJson(const DeviceRecord& record);
// One register access, the same object wherever the tool gives one
// (program's trace, diff's accesses, tune's messages): "call" (when given),
// "event", "op", "address", "reg", "value", "width", "ok", for a write
// "before" and "changed", "text" (as AccessText), "steps" (with `steps`),
// "kernel" (on a real bus). AppendAccessJson writes it as text, fast enough
// for every message of the tuner; AccessJson gives it as a JSON value.
void AppendAccessJson(std::string& out, const TracedAccess& access, bool steps,
                      std::optional<uint32_t> call = std::nullopt);
nlohmann::ordered_json AccessJson(const TracedAccess& access, bool steps,
                                  std::optional<uint32_t> call = std::nullopt);
// A JSON string, escaped, after `out`.
void AppendJsonString(std::string& out, std::string_view text);
nlohmann::ordered_json StepJson(const sim::Step& step);
// One call; with `trace` its register accesses and timing reports in order,
// with `steps` each access's bus steps as well.
nlohmann::ordered_json CallJson(const CallRecord& call, bool trace, bool steps);
// {"values": [256 bytes], "written": [register numbers]}
nlohmann::ordered_json RegistersJson(const sim::Chip& chip);
// {"address": 148 or null, "revision": 1}
nlohmann::ordered_json ChipJson(const ChipOptions& chip);
// The options given, by their option names without the dashes.
nlohmann::ordered_json OptionsJson(const DeviceOptions& options);

// ---- Text ------------------------------------------------------------------

// The fields of the DeviceRecord and its EncoderState that the tool shows,
// in record order; for comparing two records.
struct RecordField {
    std::string_view name;
    std::function<int64_t(const DeviceRecord&)> get;
    bool hex = false;
};
const std::vector<RecordField>& RecordFields();

// "W 0x0C <- 0x0038 (2), was 0x001B  output=format-1|format-2 active": the
// access, what a write replaced, and the fields of the register map.
std::string AccessText(const TracedAccess& access);
std::string StepsText(const std::vector<sim::Step>& steps);
std::string TimingEventText(const TimingReport& report);

void AppendCall(std::string& out, const CallRecord& call, bool trace, bool steps);
void AppendTiming(std::string& out, const TimingReport& report);
void AppendPosition(std::string& out, const DeviceRecord& record);
void AppendDevice(std::string& out, const DeviceRecord& record);
void AppendRegisters(std::string& out, const sim::Chip& chip);
void AppendList(std::string& out, std::string_view title, const std::vector<std::string>& items);
// "simulated TR917 at 0x94, revision 0x0001" or "no TR917 on the bus".
std::string ChipText(const ChipOptions& chip);

// Writes text (or a JSON document with a final line end) to standard output.
void Print(const std::string& text);
void PrintJson(const nlohmann::ordered_json& document);

}  // namespace tool

#endif
