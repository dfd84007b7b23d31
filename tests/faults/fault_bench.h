// SPDX-License-Identifier: MIT
// Test support of the fault suites: the fields of the DeviceRecord by name,
// the start situations, a device on a simulated bus that can be put back
// into its prepared situation before every run, and the bus-protocol checks
// made on every run.
#ifndef TR917_TESTS_FAULTS_FAULT_BENCH_H
#define TR917_TESTS_FAULTS_FAULT_BENCH_H

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "sim/device.h"
#include "sim/host.h"
#include "tr917.h"

namespace faults {

// ---------------------------------------------------------------------------
// DeviceRecord fields
// ---------------------------------------------------------------------------

// Every field of the record that the module may write. The bytes that no
// field covers (BusHandle, the callbacks, bytes 17..19, padding on 64-bit
// builds) belong to the host and must never change.
enum Field : size_t {
    kBusAddress,
    kOutputState,
    kTvStandard,
    kAvailableStandards,
    kDesktopWidth,
    kDesktopHeight,
    kOverscanX,
    kOverscanY,
    kFlickerFilter,
    kBrightness,
    kContrast,
    kPositionX,
    kPositionY,
    kPositionXMin,
    kPositionXMax,
    kPositionYMin,
    kPositionYMax,
    kSpare1,
    kSpare2,
    kVideoMode,
    kReserved,
    kDefaultStandard,
    kStateSize,
    kColor,
    kSharpness,
    kChromaFilter,
    kLumaFilter,
    kOutputFormat,
    kEncoderOption,
    kScanSizeX,
    kScanSizeY,
    kStateReserved,
    kChipRevision,
    kMaxUnscaledX,
    kMaxUnscaledY,
    kLastPositionX,
    kLastPositionY,
    kLastStandard,
    kEncoderAddress,
    kFieldCount,
};

using FieldSet = std::bitset<kFieldCount>;

FieldSet Fields(std::initializer_list<Field> fields);
const char* FieldName(Field field);
// The field's value in a copy of the record's bytes (BusAddress: one byte).
uint32_t FieldValue(const std::vector<uint8_t>& record, Field field);
// Whether byte `offset` of the record lies in no field.
bool IsHostByte(size_t offset);

// What every programming pass may leave behind: the 800x600 fall-back, the
// position ranges and the last programmed position.
FieldSet PassFields();
// The output state and the TV standard.
FieldSet OutputFields();

// ---------------------------------------------------------------------------
// Start situations
// ---------------------------------------------------------------------------

struct Situation {
    uint32_t outputState = TvOn;
    bool lines625 = false;  // the standard in use: PAL-B (625 lines) or NTSC-M
    uint8_t address = 0x94;
    bool disabledControl = true;  // register 0x0C reads 0x001B when the call starts
    uint16_t revision = 0;

    uint32_t Standard() const { return lines625 ? VP_TV_STANDARD_PAL_B : VP_TV_STANDARD_NTSC_M; }
    std::string Name() const;
};

// The start situations for one output state: both standards, both
// addresses, both control words and both revisions, in five situations that
// hold every pair of them; all sixteen combinations when the environment
// variable TR917_FAULT_SITUATIONS is "all".
std::vector<Situation> SituationsIn(uint32_t outputState);

const char* StateName(uint32_t outputState);

// TR917_HIVE, for the lifetime of the object, at a hive whose folder does
// not exist: every open of the settings key fails, so that start-up keeps
// its start-up values and a save writes nothing.
class NoHive {
public:
    NoHive();
    ~NoHive();
    NoHive(const NoHive&) = delete;
    NoHive& operator=(const NoHive&) = delete;

private:
    std::optional<std::string> saved_;
};

// A device of the linked-in module on a bus of its own, prepared in a
// situation. For the start-up situation the record is as a host fills it
// before Initialize; otherwise Initialize has run (in TvOn), the standard
// has been selected through VIDEOPARAMETERS, the output has been switched
// into the situation's state, and the chip's control word has been set to
// the situation's. Restore() puts record and chip back as prepared and
// empties the host's logs, faults and verdicts.
class Bench {
public:
    Bench(const Situation& situation, bool beforeStartUp);
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Empty when the preparation went as it must.
    const std::string& preparationError() const { return preparationError_; }

    void Restore();
    std::vector<uint8_t> Bytes() const;

    sim::Host host;
    sim::Device device;

private:
    void Prepare(const Situation& situation, bool beforeStartUp);
    void Save();

    std::string preparationError_;
    std::vector<uint8_t> savedRecord_;
    sim::Chip savedChip_;
};

// ---------------------------------------------------------------------------
// Bus checks
// ---------------------------------------------------------------------------

// What is wrong with the steps of a call, read without the simulated host's
// checker: a byte step outside a take, a byte step after a failed take or
// step of the same access, a second take while taken, a release without a
// take, a take still held at the end.
std::vector<std::string> StepProblems(const std::vector<sim::Step>& steps);

struct StepCounts {
    size_t takes = 0;
    size_t transfers = 0;
};
StepCounts CountSteps(const std::vector<sim::Step>& steps);

// For the k-th byte step (0-based) of `steps`, the index of the access
// (= the take) it belongs to.
std::vector<size_t> AccessOfEachTransfer(const std::vector<sim::Step>& steps);

// Whether the last access of `steps` is a write of `value` (2 bytes) to
// `reg` at `address`, or as much of it as went through before a failure.
bool LastAccessIsWrite(const std::vector<sim::Step>& steps, uint8_t address, uint8_t reg,
                       uint16_t value);

}  // namespace faults

#endif
