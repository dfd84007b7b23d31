// SPDX-License-Identifier: MIT
// The programming pass: builds the setup record, runs the four computations
// and writes the register groups that the change flags and the output state
// select.
//
// One success flag for the whole pass. Inside a group a failed access fails
// the pass but the group's remaining writes are still made (except where a
// group says otherwise); the groups after it are skipped. Nothing is undone
// or retried.
#include "program/program.h"

#include "bus/bus.h"
#include "bus/registers.h"
#include "bus/success_flag.h"
#include "setup/arith.h"
#include "setup/setup.h"

namespace tr917 {
namespace {

// ---------------------------------------------------------------------------
// Register lists
// ---------------------------------------------------------------------------

// One write of a group: the register (which gives the width and the
// encoding) and the SetupParams field it takes, or the constant 0.
struct RegisterWrite {
    // The field; which member is meant, the source says.
    union FieldRef {
        int32_t SetupParams::*Signed;
        uint32_t SetupParams::*Unsigned;
    };
    enum class Source : uint8_t {
        SignedField,
        UnsignedField,
        RevisedOnly,  // the signed field, on chips of revision != 0 only (0x8D)
        Zero,
    };

    FieldRef Field;
    uint8_t Register;
    uint8_t Width;
    regs::Encoding Encode;
    Source From;
};
// Two words on i386: the member pointer and the four bytes.
static_assert(sizeof(RegisterWrite) <= 2 * sizeof(RegisterWrite::FieldRef));

constexpr RegisterWrite Write(const regs::Register& r, int32_t SetupParams::*field,
                              RegisterWrite::Source from = RegisterWrite::Source::SignedField) {
    RegisterWrite w{};
    w.Field.Signed = field;
    w.Register = r.Number;
    w.Width = r.Width;
    w.Encode = r.Encode;
    w.From = from;
    return w;
}
// Register 0x8D exists only on chips of revision != 0.
constexpr RegisterWrite WriteOnRevisedChip(const regs::Register& r, int32_t SetupParams::*field) {
    return Write(r, field, RegisterWrite::Source::RevisedOnly);
}
constexpr RegisterWrite Write(const regs::Register& r, uint32_t SetupParams::*field) {
    RegisterWrite w{};
    w.Field.Unsigned = field;
    w.Register = r.Number;
    w.Width = r.Width;
    w.Encode = r.Encode;
    w.From = RegisterWrite::Source::UnsignedField;
    return w;
}
constexpr RegisterWrite WriteZero(const regs::Register& r) {
    RegisterWrite w{};
    w.Field.Signed = nullptr;
    w.Register = r.Number;
    w.Width = r.Width;
    w.Encode = regs::Encoding::Plain;
    w.From = RegisterWrite::Source::Zero;
    return w;
}

using P = SetupParams;

// Scaler group, after the 0x7E and control-word steps.
constexpr RegisterWrite kScalerWords[] = {
    WriteZero(regs::kStrobe),  // 0x34
    WriteZero(regs::kScaler0A),
    Write(regs::kScaler00, &P::Reg00),
    Write(regs::kScaler02, &P::Reg02),
    Write(regs::kScaler04, &P::Reg04),
    Write(regs::kScaler06, &P::Reg06),
    Write(regs::kScaler08, &P::Reg08),
    Write(regs::kScaler38, &P::Reg38),
};

// Clock group, before the strobe of control bit 2.
constexpr RegisterWrite kClockWords[] = {
    Write(regs::kFramePixels, &P::FramePixels),  // 0x10
    Write(regs::kFrameClocks, &P::FrameClocks),  // 0x14
};

constexpr RegisterWrite kVideoGroup[] = {
    Write(regs::kSubcarrier, &P::SubcarrierIncrement),  // 0x40
    Write(regs::kVideo44, &P::Reg44),
    Write(regs::kVideo45, &P::Reg45),
    Write(regs::kVideo46, &P::Reg46),
    Write(regs::kVideo47, &P::Reg47),
    Write(regs::kVideo48, &P::Reg48),
    Write(regs::kVideo49, &P::Reg49),
    Write(regs::kVideo4A, &P::Reg4A),
    Write(regs::kSyncLevel, &P::Reg4B),  // 0x4B
    Write(regs::kBurstLevel, &P::Reg4C),  // 0x4C
    Write(regs::kVideo4D, &P::Reg4D),
    Write(regs::kBlankLevel, &P::BlankLevel),  // 0x50
    Write(regs::kLinesPerFrame, &P::LinesPerFrame),  // 0x57
    Write(regs::kVideo65, &P::Reg65),
    Write(regs::kVideo69, &P::Reg69),
    Write(regs::kVideo6C, &P::Reg6C),
    Write(regs::kVideo71, &P::Reg71),
    Write(regs::kVideo73, &P::Reg73),
    Write(regs::kVideo74, &P::Reg74),
    Write(regs::kVideo75, &P::Reg75),
    Write(regs::kLevel7C, &P::Reg7C),
    WriteOnRevisedChip(regs::kLumaFilter, &P::Reg8D),  // 0x8D
    WriteZero(regs::kScalerLatch),  // 0x7E
};

constexpr RegisterWrite kFilterGroup[] = {
    Write(regs::kSharpnessCode, &P::SharpnessCode),  // 0x24
    Write(regs::kFlickerCode, &P::FlickerCode),  // 0x26
    Write(regs::kVideo47, &P::Reg47),
    Write(regs::kVideo74, &P::Reg74),
    WriteOnRevisedChip(regs::kLumaFilter, &P::Reg8D),  // 0x8D
    Write(regs::kVideo45, &P::Reg45),
};

constexpr RegisterWrite kLevelGroup[] = {
    Write(regs::kBlackLevel, &P::BlackLevel),  // 0x4E
    Write(regs::kWhiteLevel, &P::WhiteLevel),  // 0x5E
    Write(regs::kSaturationA, &P::SaturationA),  // 0x60
    Write(regs::kSaturationB, &P::SaturationB),  // 0x62
};

constexpr uint32_t kStrobeCount = 50;

// ---------------------------------------------------------------------------
// Which groups run
// ---------------------------------------------------------------------------

constexpr uint32_t StateBit(uint32_t state) { return 1u << state; }
constexpr uint32_t kEnabledStates =
    StateBit(TvOn) | StateBit(TvBlank) | StateBit(TvOff);
constexpr uint32_t kOutputStates = StateBit(TvOn) | StateBit(TvBlank);
constexpr uint32_t kAllStates = kEnabledStates | StateBit(TvDisabled);
constexpr uint32_t kReportStates = StateBit(TvOn);

constexpr ChangeFlags kFullPassFlags =
    VP_FLAGS_TV_MODE | VP_FLAGS_TV_STANDARD | VP_FLAGS_OVERSCAN;
constexpr ChangeFlags kLevelFlags = VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST;

bool StateAllows(const DeviceRecord* device, uint32_t states) {
    return device->OutputState <= TvDisabled &&
           (StateBit(device->OutputState) & states) != 0;
}

// ---------------------------------------------------------------------------
// Encodings and the list walker
// ---------------------------------------------------------------------------

uint32_t SplitEncoding(uint32_t v) { return (v >> 2) | ((v & 3u) << 8); }

uint32_t SignedEncoding(int32_t v) {
    if (v > 0) {
        return static_cast<uint32_t>(v) << 8;
    }
    return static_cast<uint32_t>(v) & 0xFFu;
}

uint32_t FieldWord(const SetupParams& p, const RegisterWrite& w) {
    switch (w.From) {
    case RegisterWrite::Source::SignedField:
    case RegisterWrite::Source::RevisedOnly:
        return static_cast<uint32_t>(p.*w.Field.Signed);
    case RegisterWrite::Source::UnsignedField:
        return p.*w.Field.Unsigned;
    case RegisterWrite::Source::Zero:
        break;
    }
    return 0;
}

uint32_t EncodedValue(const SetupParams& p, const RegisterWrite& w) {
    const uint32_t v = FieldWord(p, w);
    switch (w.Encode) {
    case regs::Encoding::Split:
        return SplitEncoding(v);
    case regs::Encoding::Signed:
        return SignedEncoding(static_cast<int32_t>(v));
    case regs::Encoding::Plain:
        break;
    }
    return v;
}

// Writes every entry of a list; a failed write fails the pass but the
// remaining writes are still made.
template <size_t N>
bool WriteList(DeviceRecord* device, const SetupParams& p,
               const RegisterWrite (&list)[N]) {
    SuccessFlag ok;
    for (const RegisterWrite& w : list) {
        if (w.From == RegisterWrite::Source::RevisedOnly && device->State.ChipRevision == 0) {
            continue;
        }
        ok.GoOn(WriteRegister(device, w.Register, EncodedValue(p, w), w.Width));
    }
    return ok.ok();
}

// ---------------------------------------------------------------------------
// The pass's halves
// ---------------------------------------------------------------------------

// Resolves mode and standard and fills the inputs; false when either cannot
// be resolved.
bool FillInputs(DeviceRecord* device, SetupParams* p) {
    const EncoderState& s = device->State;
    int32_t mode = LookupMode(s.ChipRevision, device->DesktopWidth,
                              device->DesktopHeight);
    if (mode < 0) {
        device->DesktopWidth = kFallbackDesktopWidth;
        device->DesktopHeight = kFallbackDesktopHeight;
        mode = LookupMode(s.ChipRevision, device->DesktopWidth,
                          device->DesktopHeight);
        if (mode < 0) {
            return false;
        }
    }
    const uint32_t standard =
        device->TvStandard != 0 ? device->TvStandard : device->DefaultStandard;
    const int32_t standardIndex = LookupStandard(standard);
    if (standardIndex < 0) {
        return false;
    }

    p->StandardIndex = standardIndex;
    p->ModeIndex = mode;
    FillSettingInputs(*device, p);
    return true;
}

void StoreRanges(DeviceRecord* device, const SetupParams& p) {
    device->PositionXMin = p.PositionXMin;
    device->PositionXMax = p.PositionXMax;
    device->PositionYMin = p.PositionYMin;
    device->PositionYMax = p.PositionYMax;
}

bool RangesHeld(const DeviceRecord* device, const SetupParams& p) {
    return device->PositionXMin == p.PositionXMin &&
           device->PositionXMax == p.PositionXMax &&
           device->PositionYMin == p.PositionYMin &&
           device->PositionYMax == p.PositionYMax;
}

bool Compute(DeviceRecord* device, SetupParams* p) {
    if (!ComputeTiming(p)) {
        return false;
    }
    StoreRanges(device, *p);
    return ComputeClock(p) && ComputeLevels(p) && ComputeFilters(p);
}

// While the output is blanked, every pass keeps it blanked: the white level
// goes out as the black level and registers 0x4B and 0x4C as 0, as the
// blanking steps of the output-state change leave them. Only the values
// change; the groups make the same accesses in the same order, and no other
// group reads these three fields.
void KeepBlanked(const DeviceRecord* device, SetupParams* p) {
    if (device->OutputState == TvBlank) {
        p->WhiteLevel = p->BlackLevel;
        p->Reg4B = 0;
        p->Reg4C = 0;
    }
}

bool IsFullPass(DeviceRecord* device, ChangeFlags flags) {
    if ((flags & kFullPassFlags) != 0) {
        return true;
    }
    if ((flags & VP_FLAGS_POSITION) != 0) {
        return device->PositionX != device->State.LastPositionX ||
               device->PositionY != device->State.LastPositionY;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Groups that are logic rather than lists
// ---------------------------------------------------------------------------

// Latches the scaler, sets the control word's active and line-family bits
// (keeping the output format as found) and writes the scaler words.
bool WriteScalerGroup(DeviceRecord* device, const SetupParams& p,
                      regs::ControlWord* savedControl) {
    SuccessFlag ok;
    ok.GoOn(WriteRegister(device, regs::kScalerLatch.Number, 1, 1));
    uint32_t found = 0;
    if (!ReadRegister(device, regs::kControl.Number, &found, 2)) {
        ok.Fail();
        found = regs::kControlEnableStep2.raw();
    }
    regs::ControlWord control;
    control.set_output(regs::ControlWord(found)).set_active(true).set_lines625(p.Lines625 != 0);
    *savedControl = control;
    ok.GoOn(WriteRegister(device, regs::kControl.Number, control.raw(), 2));
    return ok.GoOn(WriteList(device, p, kScalerWords));
}

// Loads the clock ratio and pulses the control word's clock bit to take it.
bool WriteClockGroup(DeviceRecord* device, const SetupParams& p,
                     regs::ControlWord savedControl) {
    SuccessFlag ok;
    ok.GoOn(WriteRegister(device, regs::kStrobe.Number, regs::kStrobeClockStartWord, 2));
    ok.GoOn(WriteList(device, p, kClockWords));
    const regs::ControlWord pulse = regs::ControlWord(savedControl).set_clock(true);
    ok.GoOn(WriteRegister(device, regs::kControl.Number, pulse.raw(), 2));
    return ok.GoOn(WriteRegister(device, regs::kControl.Number, savedControl.raw(), 2));
}

// Rewrites the output bits of the control word; writes nothing when the read
// fails or the output format is not valid.
bool WriteOutputFormatGroup(DeviceRecord* device) {
    uint32_t raw = 0;
    if (!ReadRegister(device, regs::kControl.Number, &raw, 2)) {
        return false;
    }
    regs::ControlWord control(raw);
    if (!control.set_output_format(device->State.OutputFormat)) {
        return false;
    }
    return WriteRegister(device, regs::kControl.Number, control.raw(), 2);
}

void ReportTiming(DeviceRecord* device, const SetupParams& p) {
    TimingReport report = TimingReportOf(p);
    device->TimingCallback(device, &report, 8);
    // The host may have touched the record; the ranges are the module's.
    if (!RangesHeld(device, p)) {
        StoreRanges(device, p);
    }
}

// Fifty pulses on register 0x34; the first failed write ends them.
bool WriteClosingStrobes(DeviceRecord* device) {
    for (uint32_t i = 0; i < kStrobeCount; ++i) {
        if (!WriteRegister(device, regs::kStrobe.Number, regs::kStrobePulseWord, 2) ||
            !WriteRegister(device, regs::kStrobe.Number, 0, 2)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ProgramEncoder(DeviceRecord* device, ChangeFlags flags) {
    SetupParams p;
    if (!FillInputs(device, &p) || !Compute(device, &p)) {
        return false;
    }
    KeepBlanked(device, &p);
    const bool full = IsFullPass(device, flags);
    if (full) {
        device->State.LastPositionX = device->PositionX;
        device->State.LastPositionY = device->PositionY;
    }

    SuccessFlag ok;
    regs::ControlWord savedControl;
    if (full && StateAllows(device, kEnabledStates)) {
        ok.Guarded([&] { return WriteScalerGroup(device, p, &savedControl); });
        ok.Guarded([&] { return WriteClockGroup(device, p, savedControl); });
    }
    if ((full || (flags & CHANGE_OUTPUT_FORMAT) != 0) && StateAllows(device, kOutputStates)) {
        ok.Guarded([&] { return WriteOutputFormatGroup(device); });
    }
    if (full && StateAllows(device, kOutputStates)) {
        ok.Guarded([&] { return WriteList(device, p, kVideoGroup); });
    }
    if ((full || (flags & VP_FLAGS_FLICKER) != 0) && StateAllows(device, kAllStates)) {
        ok.Guarded([&] { return WriteList(device, p, kFilterGroup); });
    }
    if ((full || (flags & kLevelFlags) != 0) && StateAllows(device, kAllStates)) {
        ok.Guarded([&] { return WriteList(device, p, kLevelGroup); });
    }
    if (full && StateAllows(device, kReportStates)) {
        ok.Guarded([&] {
            ReportTiming(device, p);
            return true;
        });
    }
    if (full && StateAllows(device, kEnabledStates)) {
        ok.Guarded([&] { return WriteClosingStrobes(device); });
    }
    return ok.ok();
}

}  // namespace tr917
