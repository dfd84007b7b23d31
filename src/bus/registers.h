// SPDX-License-Identifier: MIT
// The TR917's registers as the module uses them: one map for the module,
// the simulated chip and the tool.
//
// A register is its first number, its width (the bytes one access moves,
// to consecutive registers, lowest byte first), the encoding of the value
// it carries, a name and its fields. A field is a bit range of the value as
// the access moves it, high bit first (bits 9..8 of a 2-byte value lie in
// bits 1..0 of the second register). Fields of one Group are bits of one
// setting, printed together ("output=format-1|format-2").
//
// The register groups of the programming pass are listed too (kPassGroups),
// as the accesses each makes on the bus, for a reader of a capture.
//
// Constant data only, for module code and host code alike: the module reads
// numbers and masks at compile time; the printers (host/sim, tools/tr917)
// and the sigrok decoder's tables (tools/sigrok) walk kRegisterMap.
#ifndef TR917_BUS_REGISTERS_H
#define TR917_BUS_REGISTERS_H

#include "tr917.h"

namespace tr917::regs {

// How the value of a register stands for what it carries.
enum class Encoding : uint8_t {
    Plain,   // the number as it stands
    Split,   // a 10-bit number v: (v >> 2) | ((v & 3) << 8)
    Signed,  // v > 0: v << 8; otherwise the low byte of v
};

struct Field {
    const char* Name;
    uint8_t High;
    uint8_t Low;
    const char* Group;  // nullptr: a field of its own
    const char* Meaning;

    constexpr uint32_t Mask() const {
        return static_cast<uint32_t>(((uint64_t{1} << (High - Low + 1)) - 1) << Low);
    }
    constexpr uint32_t Get(uint32_t value) const { return (value & Mask()) >> Low; }
    constexpr uint32_t Put(uint32_t value, uint32_t field) const {
        return (value & ~Mask()) | ((field << Low) & Mask());
    }
};

struct Register {
    uint8_t Number;
    uint8_t Width;
    Encoding Encode;
    const char* Name;
    const char* Meaning;
    const Field* Fields = nullptr;
    uint8_t FieldCount = 0;
    // The largest number the module writes (after the encoding), where it is
    // less than the width holds; 0: none below that.
    uint32_t Max = 0;
};

// ---------------------------------------------------------------------------
// The control word
// ---------------------------------------------------------------------------

inline constexpr Field kControlDisable{
    "disable", 1, 0, nullptr, "3 in the disabled word; cleared bit 1 first by the enable sequence"};
inline constexpr Field kControlClock{"clock", 2, 2, nullptr, "pulsed to take the clock ratio"};
inline constexpr Field kControlFormat1{"format-1", 4, 4, "output", "set by OutputFormat 1 and when off"};
inline constexpr Field kControlFormat2{"format-2", 3, 3, "output", "set by OutputFormat 2 and when off"};
inline constexpr Field kControlFormat4{"format-4", 10, 10, "output", "set by OutputFormat 4"};
inline constexpr Field kControlActive{"active", 5, 5, nullptr, "set while the encoder works"};
inline constexpr Field kControlLines625{"lines625", 8, 8, nullptr, "set for the 625-line standards"};

inline constexpr Field kControlFields[] = {
    kControlDisable, kControlClock, kControlFormat1, kControlFormat2,
    kControlFormat4, kControlActive, kControlLines625,
};

// The 16-bit control word of registers 0x0C/0x0D, with named setters. Its
// masks are taken from the fields at compile time.
class ControlWord {
public:
    constexpr ControlWord() = default;
    constexpr explicit ControlWord(uint32_t raw) : raw_(raw) {}

    constexpr uint32_t raw() const { return raw_; }
    constexpr uint32_t disable() const { return raw_ & kDisableMask; }
    constexpr uint32_t output() const { return raw_ & kOutputMask; }

    constexpr ControlWord& set_disable(uint32_t bits) {
        raw_ = (raw_ & ~kDisableMask) | (bits & kDisableMask);
        return *this;
    }
    constexpr ControlWord& set_clock(bool on) { return SetBits(kClockMask, on); }
    constexpr ControlWord& set_active(bool on) { return SetBits(kActiveMask, on); }
    constexpr ControlWord& set_lines625(bool on) { return SetBits(kLines625Mask, on); }
    // The output bits as `other` has them, the rest as they are.
    constexpr ControlWord& set_output(ControlWord other) {
        raw_ = (raw_ & ~kOutputMask) | other.output();
        return *this;
    }
    // Off: format-1 and format-2 set, format-4 clear.
    constexpr ControlWord& set_output_off() {
        raw_ = (raw_ | kFormat1Mask | kFormat2Mask) & ~kFormat4Mask;
        return *this;
    }
    // The output bits of OutputFormat 1..4 (3 sets none); false, and the
    // word unchanged, for any other format.
    constexpr bool set_output_format(uint32_t format) {
        uint32_t bits = 0;
        switch (format) {
        case 1: bits = kFormat1Mask; break;
        case 2: bits = kFormat2Mask; break;
        case 3: break;
        case 4: bits = kFormat4Mask; break;
        default: return false;
        }
        raw_ = (raw_ & ~kOutputMask) | bits;
        return true;
    }

    static constexpr uint32_t kDisableMask = kControlDisable.Mask();
    static constexpr uint32_t kClockMask = kControlClock.Mask();
    static constexpr uint32_t kFormat1Mask = kControlFormat1.Mask();
    static constexpr uint32_t kFormat2Mask = kControlFormat2.Mask();
    static constexpr uint32_t kFormat4Mask = kControlFormat4.Mask();
    static constexpr uint32_t kActiveMask = kControlActive.Mask();
    static constexpr uint32_t kLines625Mask = kControlLines625.Mask();
    static constexpr uint32_t kOutputMask = kFormat1Mask | kFormat2Mask | kFormat4Mask;
    static constexpr uint32_t kDisableBoth = kDisableMask;

private:
    constexpr ControlWord& SetBits(uint32_t mask, bool on) {
        raw_ = on ? (raw_ | mask) : (raw_ & ~mask);
        return *this;
    }
    uint32_t raw_ = 0;
};

// The fixed words: disabled, and the two steps of the enable sequence.
inline constexpr ControlWord kControlDisabled =
    ControlWord().set_output_off().set_disable(ControlWord::kDisableBoth);
inline constexpr ControlWord kControlEnableStep1 = ControlWord(kControlDisabled).set_disable(1);
inline constexpr ControlWord kControlEnableStep2 = ControlWord(kControlDisabled).set_disable(0);
static_assert(kControlDisabled.raw() == 0x001B && kControlEnableStep1.raw() == 0x0019 &&
              kControlEnableStep2.raw() == 0x0018);
static_assert(ControlWord::kOutputMask == 0x0418);

// ---------------------------------------------------------------------------
// The strobe register
// ---------------------------------------------------------------------------

inline constexpr Field kStrobeClockStart{"clock-start", 5, 5, nullptr, "set before the clock ratio is loaded"};
inline constexpr Field kStrobePulse{"pulse", 10, 10, nullptr, "the closing strobes of a full pass"};
inline constexpr Field kStrobeStart{"start", 15, 15, nullptr, "written once at start-up"};
inline constexpr Field kStrobeFields[] = {kStrobeClockStart, kStrobePulse, kStrobeStart};

// ---------------------------------------------------------------------------
// The registers
// ---------------------------------------------------------------------------

// clang-format off
inline constexpr Register kScaler00{0x00, 2, Encoding::Plain, "scaler-00", "scaler word; the probe borrows it"};
inline constexpr Register kScaler02{0x02, 2, Encoding::Plain, "scaler-02", "scaler word"};
inline constexpr Register kScaler04{0x04, 2, Encoding::Plain, "scaler-04", "scaler word"};
inline constexpr Register kScaler06{0x06, 2, Encoding::Plain, "scaler-06", "scaler word"};
inline constexpr Register kScaler08{0x08, 2, Encoding::Signed, "scaler-08", "scaler word, may be negative"};
inline constexpr Register kScaler0A{0x0A, 2, Encoding::Plain, "scaler-0a", "scaler word, always 0"};
inline constexpr Register kControl{0x0C, 2, Encoding::Plain, "control", "the control word", kControlFields, 7};
inline constexpr Register kFramePixels{0x10, 4, Encoding::Plain, "frame-pixels", "clock ratio word"};
inline constexpr Register kFrameClocks{0x14, 4, Encoding::Plain, "frame-clocks", "clock ratio word"};
inline constexpr Register kSharpnessCode{0x24, 2, Encoding::Plain, "sharpness-code", "0..20", nullptr, 0, 20};
inline constexpr Register kFlickerCode{0x26, 2, Encoding::Plain, "flicker-code", "0..16", nullptr, 0, 16};
inline constexpr Register kRevision{0x32, 2, Encoding::Plain, "revision", "chip revision, read only"};
inline constexpr Register kStrobe{0x34, 2, Encoding::Plain, "strobe", "start-up, clock and closing strobes", kStrobeFields, 3};
inline constexpr Register kScaler38{0x38, 2, Encoding::Plain, "scaler-38", "scaler word"};
inline constexpr Register kSubcarrier{0x40, 4, Encoding::Plain, "subcarrier", "colour subcarrier increment"};
inline constexpr Register kVideo44{0x44, 1, Encoding::Plain, "video-44", "encoder byte"};
inline constexpr Register kVideo45{0x45, 1, Encoding::Plain, "video-45", "encoder byte"};
inline constexpr Register kVideo46{0x46, 1, Encoding::Plain, "video-46", "encoder byte"};
inline constexpr Register kVideo47{0x47, 1, Encoding::Plain, "video-47", "encoder byte"};
inline constexpr Register kVideo48{0x48, 1, Encoding::Plain, "video-48", "encoder byte"};
inline constexpr Register kVideo49{0x49, 1, Encoding::Plain, "video-49", "encoder byte"};
inline constexpr Register kVideo4A{0x4A, 1, Encoding::Plain, "video-4a", "encoder byte"};
inline constexpr Register kSyncLevel{0x4B, 1, Encoding::Plain, "sync-level", "0 while blanked"};
inline constexpr Register kBurstLevel{0x4C, 1, Encoding::Plain, "burst-level", "0 while blanked"};
inline constexpr Register kVideo4D{0x4D, 1, Encoding::Plain, "video-4d", "encoder byte"};
inline constexpr Register kBlackLevel{0x4E, 2, Encoding::Split, "black-level", "10-bit level"};
inline constexpr Register kBlankLevel{0x50, 2, Encoding::Split, "blank-level", "10-bit level"};
inline constexpr Register kLinesPerFrame{0x57, 2, Encoding::Split, "lines", "525 or 625"};
inline constexpr Register kWhiteLevel{0x5E, 2, Encoding::Split, "white-level", "10-bit level; the black level while blanked"};
inline constexpr Register kSaturationA{0x60, 1, Encoding::Plain, "saturation-a", "colour saturation"};
inline constexpr Register kSaturationB{0x62, 1, Encoding::Plain, "saturation-b", "colour saturation"};
inline constexpr Register kVideo65{0x65, 1, Encoding::Plain, "video-65", "encoder byte"};
inline constexpr Register kVideo69{0x69, 1, Encoding::Plain, "video-69", "encoder byte"};
inline constexpr Register kVideo6C{0x6C, 1, Encoding::Plain, "video-6c", "encoder byte"};
inline constexpr Register kVideo71{0x71, 1, Encoding::Plain, "video-71", "encoder byte"};
inline constexpr Register kVideo73{0x73, 1, Encoding::Plain, "video-73", "encoder byte"};
inline constexpr Register kVideo74{0x74, 1, Encoding::Plain, "video-74", "encoder bit byte"};
inline constexpr Register kVideo75{0x75, 1, Encoding::Plain, "video-75", "encoder byte"};
inline constexpr Register kLevel7C{0x7C, 2, Encoding::Split, "level-7c", "10-bit level"};
inline constexpr Register kScalerLatch{0x7E, 1, Encoding::Plain, "scaler-latch", "1 from the scaler group to the end of the video group"};
inline constexpr Register kLumaFilter{0x8D, 1, Encoding::Plain, "luma-filter", "only on chips whose revision is not 0"};

inline constexpr Register kRegisterMap[] = {
    kScaler00, kScaler02, kScaler04, kScaler06, kScaler08, kScaler0A, kControl,
    kFramePixels, kFrameClocks, kSharpnessCode, kFlickerCode, kRevision, kStrobe,
    kScaler38, kSubcarrier, kVideo44, kVideo45, kVideo46, kVideo47, kVideo48,
    kVideo49, kVideo4A, kSyncLevel, kBurstLevel, kVideo4D, kBlackLevel,
    kBlankLevel, kLinesPerFrame, kWhiteLevel, kSaturationA, kSaturationB,
    kVideo65, kVideo69, kVideo6C, kVideo71, kVideo73, kVideo74, kVideo75,
    kLevel7C, kScalerLatch, kLumaFilter,
};
// clang-format on

// The probe borrows the first scaler word: DetectEncoder writes kProbeValue
// to it and reads it back.
inline constexpr const Register& kProbe = kScaler00;
inline constexpr uint32_t kProbeValue = 0x05A5;
// Strobe words.
inline constexpr uint32_t kStrobeStartWord = kStrobeStart.Mask();            // 0x8000
inline constexpr uint32_t kStrobeClockStartWord = kStrobeClockStart.Mask();  // 0x0020
inline constexpr uint32_t kStrobePulseWord = kStrobePulse.Mask();            // 0x0400
static_assert(kStrobeStartWord == 0x8000 && kStrobeClockStartWord == 0x0020 &&
              kStrobePulseWord == 0x0400);

// ---------------------------------------------------------------------------
// The register groups of the programming pass, as the bus shows them
// ---------------------------------------------------------------------------

// One access of a group: the register, read or write, and the bits that the
// pass always gives it there (value & Mask == Bits; Mask 0: any value).
struct GroupStep {
    const Register* Reg;
    bool Read;
    uint32_t Mask;
    uint32_t Bits;
    bool RevisedOnly;  // made only on chips whose revision is not 0
};

struct RegisterGroup {
    const char* Name;
    const GroupStep* Steps;
    uint8_t StepCount;
    bool Repeats;  // the steps over and over (the closing strobes)
};

constexpr GroupStep WriteStep(const Register& r, uint32_t mask = 0, uint32_t bits = 0) {
    return {&r, false, mask, bits, false};
}
constexpr GroupStep ReadStep(const Register& r, uint32_t mask = 0, uint32_t bits = 0) {
    return {&r, true, mask, bits, false};
}
constexpr GroupStep WriteStepOnRevisedChip(const Register& r) { return {&r, false, 0, 0, true}; }
template <size_t N>
constexpr RegisterGroup Group(const char* name, const GroupStep (&steps)[N], bool repeats = false) {
    static_assert(N < 256);
    return {name, steps, static_cast<uint8_t>(N), repeats};
}

// clang-format off
inline constexpr GroupStep kScalerSteps[] = {
    WriteStep(kScalerLatch, 0xFF, 1),
    ReadStep(kControl),
    WriteStep(kControl, kControlActive.Mask(), kControlActive.Mask()),
    WriteStep(kStrobe, 0xFFFF, 0),
    WriteStep(kScaler0A, 0xFFFF, 0),
    WriteStep(kScaler00), WriteStep(kScaler02), WriteStep(kScaler04), WriteStep(kScaler06),
    WriteStep(kScaler08), WriteStep(kScaler38),
};
inline constexpr GroupStep kClockSteps[] = {
    WriteStep(kStrobe, 0xFFFF, kStrobeClockStart.Mask()),
    WriteStep(kFramePixels), WriteStep(kFrameClocks),
    WriteStep(kControl, kControlClock.Mask(), kControlClock.Mask()),
    WriteStep(kControl, kControlClock.Mask(), 0),
};
// Only while the encoder is enabled: the disable bits read and written clear
// (which tells it from the enable sequence of the output-state change).
inline constexpr GroupStep kOutputFormatSteps[] = {
    ReadStep(kControl, kControlDisable.Mask(), 0),
    WriteStep(kControl, kControlDisable.Mask(), 0),
};
inline constexpr GroupStep kVideoSteps[] = {
    WriteStep(kSubcarrier), WriteStep(kVideo44), WriteStep(kVideo45), WriteStep(kVideo46),
    WriteStep(kVideo47), WriteStep(kVideo48), WriteStep(kVideo49), WriteStep(kVideo4A),
    WriteStep(kSyncLevel), WriteStep(kBurstLevel), WriteStep(kVideo4D), WriteStep(kBlankLevel),
    WriteStep(kLinesPerFrame), WriteStep(kVideo65), WriteStep(kVideo69), WriteStep(kVideo6C),
    WriteStep(kVideo71), WriteStep(kVideo73), WriteStep(kVideo74), WriteStep(kVideo75),
    WriteStep(kLevel7C), WriteStepOnRevisedChip(kLumaFilter), WriteStep(kScalerLatch, 0xFF, 0),
};
inline constexpr GroupStep kFilterSteps[] = {
    WriteStep(kSharpnessCode), WriteStep(kFlickerCode), WriteStep(kVideo47), WriteStep(kVideo74),
    WriteStepOnRevisedChip(kLumaFilter), WriteStep(kVideo45),
};
inline constexpr GroupStep kLevelSteps[] = {
    WriteStep(kBlackLevel), WriteStep(kWhiteLevel), WriteStep(kSaturationA), WriteStep(kSaturationB),
};
inline constexpr GroupStep kStrobeSteps[] = {
    WriteStep(kStrobe, 0xFFFF, kStrobePulse.Mask()),
    WriteStep(kStrobe, 0xFFFF, 0),
};

// In the order of a full pass.
inline constexpr RegisterGroup kPassGroups[] = {
    Group("scaler", kScalerSteps),
    Group("clock", kClockSteps),
    Group("output-format", kOutputFormatSteps),
    Group("video", kVideoSteps),
    Group("filter", kFilterSteps),
    Group("level", kLevelSteps),
    Group("strobes", kStrobeSteps, true),
};
// clang-format on

// The register that begins at `number`; nullptr for one the module does not
// touch.
constexpr const Register* Find(uint8_t number) {
    for (const Register& r : kRegisterMap) {
        if (r.Number == number) {
            return &r;
        }
    }
    return nullptr;
}

// No two registers overlap, and the field counts match their lists.
constexpr bool MapIsOrdered() {
    for (size_t i = 1; i < sizeof(kRegisterMap) / sizeof(kRegisterMap[0]); ++i) {
        const Register& before = kRegisterMap[i - 1];
        if (before.Number + before.Width > kRegisterMap[i].Number) {
            return false;
        }
    }
    return true;
}
static_assert(MapIsOrdered(), "registers in order, none overlapping");
static_assert(sizeof(kControlFields) / sizeof(Field) == kControl.FieldCount);
static_assert(sizeof(kStrobeFields) / sizeof(Field) == kStrobe.FieldCount);

// The number that a value of `r` carries, by its encoding.
// Wide enough for a plain 4-byte word as well as a signed one.
constexpr int64_t Decode(const Register& r, uint32_t value) {
    switch (r.Encode) {
    case Encoding::Split:
        return ((value & 0xFFu) << 2) | ((value >> 8) & 3u);
    case Encoding::Signed:
        return (value & 0xFFu) == 0 ? static_cast<int64_t>(value >> 8)
                                    : static_cast<int64_t>(static_cast<int8_t>(value & 0xFFu));
    case Encoding::Plain:
        break;
    }
    return value;
}

}  // namespace tr917::regs

#endif
