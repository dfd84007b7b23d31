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

enum class Encoding : uint8_t {
    Plain,     // the value as it stands, in the given width
    Split,     // 10-bit value: bits 9..2 to reg, bits 1..0 to reg + 1
    Signed,    // Reg08: positive values to reg + 1, others as their low byte
    Constant,  // the entry's constant, not a SetupParams field
};

enum class Gate : uint8_t {
    Always,
    RevisionNonZero,  // register 0x8D exists only on chips of revision != 0
};

// One write of a group: register, source field, width, encoding.
struct RegisterWrite {
    uint8_t Register;
    uint8_t Field;  // word index into SetupParams (Constant: the value)
    uint8_t Width;
    Encoding Encode;
    Gate When;
};

#define TR917_FIELD(name) static_cast<uint8_t>(offsetof(SetupParams, name) / 4)

constexpr RegisterWrite Write(uint8_t reg, uint8_t field, uint8_t width,
                              Encoding encoding = Encoding::Plain,
                              Gate gate = Gate::Always) {
    return RegisterWrite{reg, field, width, encoding, gate};
}
constexpr RegisterWrite WriteZero(uint8_t reg, uint8_t width) {
    return RegisterWrite{reg, 0, width, Encoding::Constant, Gate::Always};
}

// Scaler group, after the 0x7E and control-word steps.
constexpr RegisterWrite kScalerWords[] = {
    WriteZero(0x34, 2),
    WriteZero(0x0A, 2),
    Write(0x00, TR917_FIELD(Reg00), 2),
    Write(0x02, TR917_FIELD(Reg02), 2),
    Write(0x04, TR917_FIELD(Reg04), 2),
    Write(0x06, TR917_FIELD(Reg06), 2),
    Write(0x08, TR917_FIELD(Reg08), 2, Encoding::Signed),
    Write(0x38, TR917_FIELD(Reg38), 2),
};

// Clock group, before the strobe of control bit 2.
constexpr RegisterWrite kClockWords[] = {
    Write(0x10, TR917_FIELD(FramePixels), 4),
    Write(0x14, TR917_FIELD(FrameClocks), 4),
};

constexpr RegisterWrite kVideoGroup[] = {
    Write(0x40, TR917_FIELD(SubcarrierIncrement), 4),
    Write(0x44, TR917_FIELD(Reg44), 1),
    Write(0x45, TR917_FIELD(Reg45), 1),
    Write(0x46, TR917_FIELD(Reg46), 1),
    Write(0x47, TR917_FIELD(Reg47), 1),
    Write(0x48, TR917_FIELD(Reg48), 1),
    Write(0x49, TR917_FIELD(Reg49), 1),
    Write(0x4A, TR917_FIELD(Reg4A), 1),
    Write(0x4B, TR917_FIELD(Reg4B), 1),
    Write(0x4C, TR917_FIELD(Reg4C), 1),
    Write(0x4D, TR917_FIELD(Reg4D), 1),
    Write(0x50, TR917_FIELD(BlankLevel), 2, Encoding::Split),
    Write(0x57, TR917_FIELD(LinesPerFrame), 2, Encoding::Split),
    Write(0x65, TR917_FIELD(Reg65), 1),
    Write(0x69, TR917_FIELD(Reg69), 1),
    Write(0x6C, TR917_FIELD(Reg6C), 1),
    Write(0x71, TR917_FIELD(Reg71), 1),
    Write(0x73, TR917_FIELD(Reg73), 1),
    Write(0x74, TR917_FIELD(Reg74), 1),
    Write(0x75, TR917_FIELD(Reg75), 1),
    Write(0x7C, TR917_FIELD(Reg7C), 2, Encoding::Split),
    Write(0x8D, TR917_FIELD(Reg8D), 1, Encoding::Plain, Gate::RevisionNonZero),
    WriteZero(0x7E, 1),
};

constexpr RegisterWrite kFilterGroup[] = {
    Write(0x24, TR917_FIELD(SharpnessCode), 2),
    Write(0x26, TR917_FIELD(FlickerCode), 2),
    Write(0x47, TR917_FIELD(Reg47), 1),
    Write(0x74, TR917_FIELD(Reg74), 1),
    Write(0x8D, TR917_FIELD(Reg8D), 1, Encoding::Plain, Gate::RevisionNonZero),
    Write(0x45, TR917_FIELD(Reg45), 1),
};

constexpr RegisterWrite kLevelGroup[] = {
    Write(0x4E, TR917_FIELD(BlackLevel), 2, Encoding::Split),
    Write(0x5E, TR917_FIELD(WhiteLevel), 2, Encoding::Split),
    Write(0x60, TR917_FIELD(SaturationA), 1),
    Write(0x62, TR917_FIELD(SaturationB), 1),
};

#undef TR917_FIELD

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

uint32_t FieldWord(const SetupParams& p, uint8_t index) {
    // SetupParams is 63 32-bit words; signed and unsigned words may alias.
    return reinterpret_cast<const uint32_t*>(&p)[index];
}

uint32_t EncodedValue(const SetupParams& p, const RegisterWrite& w) {
    switch (w.Encode) {
    case Encoding::Split:
        return SplitEncoding(FieldWord(p, w.Field));
    case Encoding::Signed:
        return SignedEncoding(static_cast<int32_t>(FieldWord(p, w.Field)));
    case Encoding::Constant:
        return w.Field;
    case Encoding::Plain:
        break;
    }
    return FieldWord(p, w.Field);
}

// Writes every entry of a list; a failed write fails the pass but the
// remaining writes are still made.
template <size_t N>
bool WriteList(DeviceRecord* device, const SetupParams& p,
               const RegisterWrite (&list)[N]) {
    SuccessFlag ok;
    for (const RegisterWrite& w : list) {
        if (w.When == Gate::RevisionNonZero && device->State.ChipRevision == 0) {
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
        device->DesktopWidth = 800;
        device->DesktopHeight = 600;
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
    p->PositionX = device->PositionX;
    p->PositionY = device->PositionY;
    // Both overscan values at 1000 select the fixed sizes. A stored scan size
    // outside the range the timing is defined for is clamped here; the stored
    // setting itself is left as it is.
    if (device->OverscanX == 1000 && device->OverscanY == 1000) {
        p->ScanSizeX = 400;
        p->ScanSizeY = 600;
    } else {
        p->ScanSizeX = Clamp(s.ScanSizeX, kScanSizeMin, kScanSizeMax);
        p->ScanSizeY = Clamp(s.ScanSizeY, kScanSizeMin, kScanSizeMax);
    }
    p->Brightness = device->Brightness;
    p->Contrast = device->Contrast;
    p->Color = s.Color;
    p->FlickerFilter = device->FlickerFilter;
    p->Sharpness = s.Sharpness;
    p->ChromaFilter = static_cast<int32_t>(s.ChromaFilter);
    p->LumaFilter = static_cast<int32_t>(s.LumaFilter);
    p->EncoderOption = static_cast<int32_t>(s.EncoderOption);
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
    TimingReport report;
    report.HorizontalTotal = static_cast<uint32_t>(p.HTotal);
    report.HorizontalActive = static_cast<uint32_t>(p.Width);
    report.HorizontalBlankStart = static_cast<uint32_t>(p.Width);
    report.HorizontalBlankEnd = static_cast<uint32_t>(p.HTotal);
    report.HorizontalSyncStart = static_cast<uint32_t>(p.HSyncStart);
    report.HorizontalSyncEnd = static_cast<uint32_t>(WrapAdd(p.HSyncStart, p.HSyncWidth));
    report.VerticalTotal = static_cast<uint32_t>(p.VTotal);
    report.VerticalActive = static_cast<uint32_t>(p.Height);
    report.VerticalBlankStart = static_cast<uint32_t>(p.Height);
    report.VerticalBlankEnd = static_cast<uint32_t>(p.VTotal);
    report.VerticalSyncStart = static_cast<uint32_t>(p.VSyncStart);
    report.VerticalSyncEnd = static_cast<uint32_t>(WrapAdd(p.VSyncStart, p.VSyncWidth));
    report.TimingFlags = TIMING_FLAGS_DEFAULT;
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
