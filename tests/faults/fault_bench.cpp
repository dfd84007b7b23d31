// SPDX-License-Identifier: MIT
#include "fault_bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sim/blocks.h"

namespace faults {
namespace {

// Gives the fault suites a device on a simulated bus that can be put back into one prepared state,
// and the means to judge what a run did to it. A Situation from SituationsIn goes into a Bench,
// whose constructor prepares chip and record and takes a snapshot; Restore copies that snapshot
// back. Record bytes from Bench::Bytes are read by field through one table of offsets, which also
// tells field bytes from host bytes. The step functions work on a list of recorded bus steps alone
// and share no state with the bench.
struct FieldInfo {
    const char* name;
    size_t offset;
    size_t size;
};

#define RECORD_FIELD(f) \
    FieldInfo { #f, offsetof(DeviceRecord, f), sizeof(DeviceRecord::f) }
// The offset is counted from the start of the record, not of State, so both kinds of entry index
// the same byte copy. The prefix keeps State.Reserved apart from the record's own Reserved.
#define STATE_FIELD(f)                                                          \
    FieldInfo {                                                                 \
        "State." #f, offsetof(DeviceRecord, State) + offsetof(EncoderState, f), \
            sizeof(EncoderState::f)                                             \
    }

// In the order of enum Field.
const FieldInfo kFields[kFieldCount] = {
    RECORD_FIELD(BusAddress),    RECORD_FIELD(OutputState),
    RECORD_FIELD(TvStandard),    RECORD_FIELD(AvailableStandards),
    RECORD_FIELD(DesktopWidth),  RECORD_FIELD(DesktopHeight),
    RECORD_FIELD(OverscanX),     RECORD_FIELD(OverscanY),
    RECORD_FIELD(FlickerFilter), RECORD_FIELD(Brightness),
    RECORD_FIELD(Contrast),      RECORD_FIELD(PositionX),
    RECORD_FIELD(PositionY),     RECORD_FIELD(PositionXMin),
    RECORD_FIELD(PositionXMax),  RECORD_FIELD(PositionYMin),
    RECORD_FIELD(PositionYMax),  RECORD_FIELD(Spare1),
    RECORD_FIELD(Spare2),        RECORD_FIELD(VideoMode),
    RECORD_FIELD(Reserved),      RECORD_FIELD(DefaultStandard),
    STATE_FIELD(StateSize),      STATE_FIELD(Color),
    STATE_FIELD(Sharpness),      STATE_FIELD(ChromaFilter),
    STATE_FIELD(LumaFilter),     STATE_FIELD(OutputFormat),
    STATE_FIELD(EncoderOption),  STATE_FIELD(ScanSizeX),
    STATE_FIELD(ScanSizeY),      STATE_FIELD(Reserved),
    STATE_FIELD(ChipRevision),   STATE_FIELD(MaxUnscaledX),
    STATE_FIELD(MaxUnscaledY),   STATE_FIELD(LastPositionX),
    STATE_FIELD(LastPositionY),  STATE_FIELD(LastStandard),
    STATE_FIELD(EncoderAddress),
};

#undef RECORD_FIELD
#undef STATE_FIELD

}  // namespace

FieldSet Fields(std::initializer_list<Field> fields) {
    FieldSet set;
    for (Field f : fields) set.set(f);
    return set;
}

const char* FieldName(Field field) { return kFields[field].name; }

// Copies the field's own bytes into a zeroed value, so a one-byte field reads back with its upper
// bytes zero. The record must reach to the end of the field, and the field must fit the four bytes
// of the result.
uint32_t FieldValue(const std::vector<uint8_t>& record, Field field) {
    const FieldInfo& f = kFields[field];
    uint32_t value = 0;
    std::memcpy(&value, record.data() + f.offset, f.size);  // little-endian
    return value;
}

bool IsHostByte(size_t offset) {
    // Built on the first call and kept: all bytes start as the host's and each table entry clears
    // the ones it covers, so padding needs no entry of its own.
    static const std::vector<bool> hostBytes = [] {
        std::vector<bool> bytes(sizeof(DeviceRecord), true);
        for (const FieldInfo& f : kFields) {
            for (size_t i = f.offset; i < f.offset + f.size; ++i) bytes[i] = false;
        }
        return bytes;
    }();
    // An offset at or past the end of DeviceRecord counts as a host byte; the size test comes
    // first so that the vector is not read out of range.
    return offset >= hostBytes.size() || hostBytes[offset];
}

FieldSet PassFields() {
    return Fields({kDesktopWidth, kDesktopHeight, kPositionXMin, kPositionXMax, kPositionYMin,
                   kPositionYMax, kLastPositionX, kLastPositionY});
}

FieldSet OutputFields() { return Fields({kOutputState, kTvStandard}); }

const char* StateName(uint32_t outputState) {
    switch (outputState) {
        case TvOn: return "TvOn";
        case TvBlank: return "TvBlank";
        case TvOff: return "TvOff";
        case TvDisabled: return "TvDisabled";
        default: return "TvUnknown";
    }
}

std::string Situation::Name() const {
    char text[96];
    // The revision prints in decimal, so 0x0102 shows as 258.
    std::snprintf(text, sizeof text, "%s, %s, chip at 0x%02X, control word %s, revision %u",
                  StateName(outputState), lines625 ? "PAL-B" : "NTSC-M", address,
                  disabledControl ? "disabled" : "enabled", revision);
    return text;
}

std::vector<Situation> SituationsIn(uint32_t outputState) {
    // Each factor counts as zero or nonzero, because the full run passes masked bits such as i &
    // 8, which is 8 and not 1. The third one means enabled and is inverted into disabledControl.
    auto make = [&](int std625, int atD4, int enabled, int revised) {
        return Situation{outputState, std625 != 0, static_cast<uint8_t>(atD4 != 0 ? 0xD4 : 0x94),
                         enabled == 0, static_cast<uint16_t>(revised != 0 ? 0x0102 : 0)};
    };
    std::vector<Situation> all;
    const char* every = std::getenv("TR917_FAULT_SITUATIONS");
    if (every != nullptr && std::string(every) == "all") {
        // For example, i = 5 gives NTSC-M, address 0xD4, the disabled control word and revision
        // 0x0102.
        for (int i = 0; i < 16; ++i) all.push_back(make(i & 8, i & 4, i & 2, i & 1));
        return all;
    }
    // Five rows in which every pair of values of any two of the four
    // factors occurs; TvBlank and TvDisabled take the complemented rows, so
    // that over the four states ten of the sixteen combinations are run.
    constexpr int kRows[5][4] = {
        {0, 0, 0, 0}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}};
    const int flip = outputState == TvBlank || outputState == TvDisabled ? 1 : 0;
    for (const auto& r : kRows) {
        // With flip set, the row {0, 1, 1, 1} becomes {1, 0, 0, 0}: PAL-B, address 0x94, disabled
        // control word, revision 0.
        all.push_back(make(r[0] ^ flip, r[1] ^ flip, r[2] ^ flip, r[3] ^ flip));
    }
    return all;
}

NoHive::NoHive() {
    // Copied before setenv, which may invalidate the pointer from getenv. An unset variable leaves
    // saved_ without a value, so the destructor can tell it from one set to an empty string.
    if (const char* old = std::getenv("TR917_HIVE")) saved_ = old;
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "tr917-faults-no-such-folder" / "machine.reg";
    ::setenv("TR917_HIVE", missing.c_str(), 1);
}

NoHive::~NoHive() {
    if (saved_) {
        ::setenv("TR917_HIVE", saved_->c_str(), 1);
    } else {
        ::unsetenv("TR917_HIVE");
    }
}

// The device is built on host, so host must stay declared before device in the class.
Bench::Bench(const Situation& situation, bool beforeStartUp)
    : device(
          host, DeviceGetInterface(),
          sim::DeviceSetup{.outputState = beforeStartUp ? situation.outputState : uint32_t{TvOn}}) {
    Prepare(situation, beforeStartUp);
    Save();
}

// Stops at the first step that fails and leaves the reason in preparationError_. The constructor
// still takes its snapshot then, so a caller has to look at preparationError() before relying on
// the situation.
void Bench::Prepare(const Situation& situation, bool beforeStartUp) {
    sim::Chip& chip = host.chip();
    chip.SetAddress(situation.address);
    chip.SetRevision(situation.revision);
    chip.SetWord(0x0C, situation.disabledControl ? 0x001B : 0x0018);
    if (beforeStartUp) {
        // The standard a host may leave in the record; start-up keeps it
        // unless the output starts in TvOn.
        device->TvStandard = situation.Standard();
        return;
    }
    if (device.Initialize() != TR917_TRUE) {
        preparationError_ = "Initialize failed";
        return;
    }
    VIDEOPARAMETERS vp = sim::VideoParameters(VP_COMMAND_SET, VP_FLAGS_TV_STANDARD);
    vp.dwTVStandard = situation.Standard();
    if (device.ParameterRequest(&vp) != TR917_TRUE) {
        preparationError_ = "the standard could not be selected";
        return;
    }
    if (device.SetOutputState(situation.outputState) != TR917_TRUE) {
        preparationError_ =
            std::string("the output could not be switched to ") + StateName(situation.outputState);
        return;
    }
    // Read after the output switch, so that the enabled case clears just the low two bits and
    // keeps the rest of what the register holds by then: 0x001B would become 0x0018. The disabled
    // case replaces the whole word.
    const uint32_t control = chip.Word(0x0C);
    chip.SetWord(0x0C, situation.disabledControl ? 0x001B : (control & ~0x0003u));
    // Has to be asked here, because Save ends in Restore, which clears the violations.
    if (!host.Violations().empty()) preparationError_ = "protocol violations while preparing";
}

void Bench::Save() {
    savedRecord_ = Bytes();
    savedChip_ = host.chip();
    Restore();
}

void Bench::Restore() {
    // Puts back the host's bytes as well, so a stray write to them in one run does not carry over
    // into the next.
    std::memcpy(static_cast<void*>(device.record()), savedRecord_.data(), savedRecord_.size());
    host.chip() = savedChip_;
    host.ClearFaults();
    host.ClearLogs();
    host.ClearViolations();
}

std::vector<uint8_t> Bench::Bytes() const {
    return std::vector<uint8_t>(device.bytes(), device.bytes() + device.size());
}

std::vector<std::string> StepProblems(const std::vector<sim::Step>& steps) {
    std::vector<std::string> problems;
    auto problem = [&](size_t i, const char* what) {
        problems.push_back("step " + std::to_string(i + 1) + " (" + sim::ToString(steps[i]) +
                           "): " + what);
    };
    bool taken = false;
    bool failed = false;
    for (size_t i = 0; i < steps.size(); ++i) {
        const sim::Step& s = steps[i];
        switch (s.kind) {
            case sim::Step::Kind::kTake:
                if (taken) problem(i, "a take while the bus was taken");
                taken = true;
                // A failed take still counts as taken, so a release has to follow it. The
                // assignment also drops a failure left over from the access before.
                failed = !s.ok;
                break;
            case sim::Step::Kind::kRelease:
                if (!taken) problem(i, "a release without a take");
                taken = false;
                break;
            default:
                if (!taken) {
                    problem(i, "a byte outside a take");
                } else if (failed) {
                    problem(i, "a byte after a failed step of the same access");
                }
                // Set after the test above, so the failing byte itself is no problem but the next
                // one is: take, failed byte, byte, release reports step 3 alone.
                if (!s.ok) failed = true;
                break;
        }
    }
    if (taken) problems.push_back("the call ended with the bus taken");
    return problems;
}

StepCounts CountSteps(const std::vector<sim::Step>& steps) {
    StepCounts counts;
    for (const sim::Step& s : steps) {
        if (s.kind == sim::Step::Kind::kTake) {
            ++counts.takes;
        } else if (s.kind != sim::Step::Kind::kRelease) {
            ++counts.transfers;
        }
    }
    return counts;
}

// Take, byte, byte, release, take, byte gives {0, 0, 1}. A byte ahead of the first take gets index
// 0 as well.
std::vector<size_t> AccessOfEachTransfer(const std::vector<sim::Step>& steps) {
    std::vector<size_t> access;
    size_t takes = 0;
    for (const sim::Step& s : steps) {
        if (s.kind == sim::Step::Kind::kTake) {
            ++takes;
        } else if (s.kind != sim::Step::Kind::kRelease) {
            access.push_back(takes == 0 ? 0 : takes - 1);
        }
    }
    return access;
}

bool LastAccessIsWrite(const std::vector<sim::Step>& steps, uint8_t address, uint8_t reg,
                       uint16_t value) {
    size_t take = steps.size();
    // Testing before the decrement lets the unsigned index reach 0 without wrapping. If no take is
    // found, take keeps the value steps.size().
    for (size_t i = steps.size(); i-- > 0;) {
        if (steps[i].kind == sim::Step::Kind::kTake) {
            take = i;
            break;
        }
    }
    if (take == steps.size()) return false;
    // The value goes out low byte first: 0x0102 is sent as 0x02, then 0x01 with the last-byte
    // flag.
    const sim::Step expected[] = {
        sim::Send(static_cast<uint8_t>(address & 0xFE), BUS_FLAG_WRITE | BUS_FLAG_ADDRESS),
        sim::Send(reg, BUS_FLAG_WRITE),
        sim::Send(static_cast<uint8_t>(value & 0xFF), BUS_FLAG_WRITE),
        sim::Send(static_cast<uint8_t>(value >> 8), BUS_FLAG_WRITE | BUS_FLAG_LAST),
    };
    // A failed take with no bytes after it is accepted, since ok is then false and nothing
    // contradicts the expected write.
    bool ok = steps[take].ok;
    size_t n = 0;
    for (size_t i = take + 1; i < steps.size(); ++i) {
        const sim::Step& s = steps[i];
        if (s.kind == sim::Step::Kind::kRelease) break;
        if (n == std::size(expected)) return false;
        // The outcome is levelled out before the comparison and gathered in ok instead, so a byte
        // that failed still has to be the right byte.
        sim::Step as = s;
        as.ok = true;
        if (!(as == expected[n])) return false;
        ok = ok && s.ok;
        ++n;
    }
    // All four bytes, or fewer when a failure cut the access short.
    return n == std::size(expected) || !ok;
}

}  // namespace faults
