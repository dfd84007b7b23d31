// SPDX-License-Identifier: MIT
// The two private property sets: ControlRangeSet (controls with ranges, not
// saved) and EncoderSettingSet (plain words, saved on every set).
//
// Both follow one scheme: an accepted value is stored, VideoMode is reset
// and the row's change flag gathered; a refused value keeps its setting and
// fails the set, the later rows are still taken; a set with a refused value
// runs no programming pass.
#include "bus/success_flag.h"
#include "params/params.h"
#include "params/word_field.h"
#include "program/program.h"
#include "setup/defaults.h"

namespace tr917 {
namespace {

// How a row judges and stores its value.
enum class Kind : uint8_t {
    Range,      // accepted from Minimum to Maximum, stored as sent
    Switch,     // any value; stored as 1 when not 0, else 0
    OutputBit,  // any value; sets or clears one bit of OutputFormat
};

// Collects the outcome of one set: a refused value is a step after which
// the set goes on.
struct SetResult {
    SuccessFlag Ok;
    ChangeFlags Changes = 0;

    void Accept(DeviceRecord* device, ChangeFlags flag) {
        device->VideoMode = 0;
        Changes |= flag;
    }
    void Refuse() { Ok.Fail(); }
};

bool Finish(DeviceRecord* device, const SetResult& r) {
    if (r.Ok.ok() && r.Changes != 0) {
        return ProgramEncoder(device, r.Changes);
    }
    return r.Ok.ok();
}

using S = EncoderState;

// ---------------------------------------------------------------------------
// ControlRangeSet
// ---------------------------------------------------------------------------

struct Control {
    uint8_t Index;     // descriptor k
    Kind Judge;
    uint16_t MaskBit;
    StateField Field;  // the EncoderState field it reads and writes
    uint16_t Bit;      // OutputBit: the bit of OutputFormat
    uint16_t Default;
    uint16_t Minimum;
    uint16_t Maximum;
    uint16_t Step;
    ChangeFlags Change;
};

// The default of an output-bit control: that bit of the start-up OutputFormat.
constexpr uint32_t StartBit(uint32_t bit) {
    return (kStartOutputFormat & bit) != 0 ? 1u : 0u;
}

// In the order a set takes them; defaults and ranges from setup/defaults.h.
constexpr Control kControls[] = {
    // k  kind              mask   field             bit
    //   default             minimum        maximum        step change
    {0,  Kind::Range,     0x001, &S::Sharpness,    0,
         kStartSharpness,    kSharpnessMin, kSharpnessMax, 100, VP_FLAGS_FLICKER},
    {3,  Kind::Range,     0x008, &S::Color,        0,
         kStartColor,        kColorMin,     kColorMax,     10,  VP_FLAGS_BRIGHTNESS},
    {7,  Kind::Switch,    0x080, &S::ChromaFilter, 0,
         kStartChromaFilter, 0,             0,             0,   VP_FLAGS_FLICKER},
    {6,  Kind::Switch,    0x040, &S::LumaFilter,   0,
         kStartLumaFilter,   0,             0,             0,   VP_FLAGS_FLICKER},
    {8,  Kind::OutputBit, 0x100, &S::OutputFormat, 4,
         StartBit(4),        0,             0,             0,   CHANGE_OUTPUT_FORMAT},
    {9,  Kind::OutputBit, 0x200, &S::OutputFormat, 2,
         StartBit(2),        0,             0,             0,   CHANGE_OUTPUT_FORMAT},
    {10, Kind::OutputBit, 0x400, &S::OutputFormat, 1,
         StartBit(1),        0,             0,             0,   CHANGE_OUTPUT_FORMAT},
};

uint32_t ControlValue(DeviceRecord* device, const Control& c) {
    const uint32_t word = c.Field.Get(device->State);
    if (c.Judge == Kind::OutputBit) {
        return (word & c.Bit) != 0 ? 1u : 0u;
    }
    return word;
}

void GetControls(DeviceRecord* device, ControlRangeBlock* block) {
    block->ControlMask = CONTROL_MASK_SUPPORTED;
    for (const Control& c : kControls) {
        ControlRange& d = block->Controls[c.Index];
        d.Value = ControlValue(device, c);
        d.Default = c.Default;
        d.Minimum = c.Minimum;
        d.Maximum = c.Maximum;
        d.Step = c.Step;
    }
}

void SetControl(DeviceRecord* device, const Control& c, uint32_t value,
                SetResult* r) {
    EncoderState& state = device->State;
    switch (c.Judge) {
    case Kind::Range:
        if (value < c.Minimum || value > c.Maximum) {
            r->Refuse();
            return;
        }
        c.Field.Set(state, value);
        break;
    case Kind::Switch:
        c.Field.Set(state, value != 0 ? 1u : 0u);
        break;
    case Kind::OutputBit: {
        const uint32_t word = c.Field.Get(state);
        c.Field.Set(state, value != 0 ? (word | c.Bit) : (word & ~c.Bit));
        break;
    }
    }
    r->Accept(device, c.Change);
}

// ---------------------------------------------------------------------------
// EncoderSettingSet
// ---------------------------------------------------------------------------

struct Setting {
    uint16_t MaskBit;
    Kind Judge;
    StateField Field;                       // the EncoderState field
    uint32_t EncoderSettingBlock::*Value;  // the block's word for it
    uint16_t Minimum;
    uint16_t Maximum;
    ChangeFlags Change;
};

// Rows 1..6; the two scan sizes (signed, with the overscan reset) follow.
using B = EncoderSettingBlock;
constexpr Setting kSettings[] = {
    {SETTING_COLOR, Kind::Range, &S::Color, &B::Color, kColorMin, kColorMax,
     VP_FLAGS_BRIGHTNESS},
    {SETTING_SHARPNESS, Kind::Range, &S::Sharpness, &B::Sharpness, kSharpnessMin,
     kSharpnessMax, VP_FLAGS_FLICKER},
    {SETTING_CHROMA_FILTER, Kind::Switch, &S::ChromaFilter, &B::ChromaFilter, 0, 0,
     VP_FLAGS_FLICKER},
    {SETTING_LUMA_FILTER, Kind::Switch, &S::LumaFilter, &B::LumaFilter, 0, 0,
     VP_FLAGS_FLICKER},
    {SETTING_OUTPUT_FORMAT, Kind::Range, &S::OutputFormat, &B::OutputFormat, kOutputFormatMin,
     kOutputFormatMax, CHANGE_OUTPUT_FORMAT},
    {SETTING_ENCODER_OPTION, Kind::Switch, &S::EncoderOption, &B::EncoderOption, 0, 0,
     VP_FLAGS_FLICKER},
};

void GetSettings(DeviceRecord* device, EncoderSettingBlock* block) {
    block->SettingMask = SETTING_MASK_ALL;
    block->Color = static_cast<uint32_t>(device->State.Color);
    block->Sharpness = static_cast<uint32_t>(device->State.Sharpness);
    block->ChromaFilter = device->State.ChromaFilter;
    block->LumaFilter = device->State.LumaFilter;
    block->OutputFormat = device->State.OutputFormat;
    block->EncoderOption = device->State.EncoderOption;
    block->ScanSizeX = device->State.ScanSizeX;
    block->ScanSizeY = device->State.ScanSizeY;
}

void SetScanSize(DeviceRecord* device, int32_t value, int32_t* setting,
                 SetResult* r) {
    if (value < kScanSizeMin || value > kScanSizeMax) {
        r->Refuse();
        return;
    }
    *setting = value;
    device->OverscanX = 0;
    device->OverscanY = 0;
    r->Accept(device, VP_FLAGS_OVERSCAN);
}

void SetSettings(DeviceRecord* device, EncoderSettingBlock* block,
                 SetResult* r) {
    const uint32_t mask = block->SettingMask;
    for (const Setting& s : kSettings) {
        if ((mask & s.MaskBit) == 0) {
            continue;
        }
        const uint32_t value = block->*s.Value;
        if (s.Judge == Kind::Range) {
            if (value < s.Minimum || value > s.Maximum) {
                r->Refuse();
                continue;
            }
            s.Field.Set(device->State, value);
        } else {
            s.Field.Set(device->State, value != 0 ? 1u : 0u);
        }
        r->Accept(device, s.Change);
    }
    // The two scan sizes share one mask bit but are judged one by one.
    if ((mask & SETTING_SCAN_SIZE) != 0) {
        SetScanSize(device, block->ScanSizeX, &device->State.ScanSizeX, r);
        SetScanSize(device, block->ScanSizeY, &device->State.ScanSizeY, r);
    }
}

}  // namespace

bool HandleControlRangeSet(DeviceRecord* device, ControlRangeBlock* block) {
    switch (block->Operation) {
    case CONTROL_RANGE_GET:
        GetControls(device, block);
        return true;
    case CONTROL_RANGE_SET: {
        SetResult r;
        const uint32_t mask = block->ControlMask;
        for (const Control& c : kControls) {
            if ((mask & c.MaskBit) != 0) {
                SetControl(device, c, block->Controls[c.Index].Value, &r);
            }
        }
        return Finish(device, r);
    }
    default:
        return false;
    }
}

bool HandleEncoderSettingSet(DeviceRecord* device, EncoderSettingBlock* block) {
    switch (block->Operation) {
    case ENCODER_SETTING_GET:
        GetSettings(device, block);
        return true;
    case ENCODER_SETTING_SET: {
        SetResult r;
        SetSettings(device, block, &r);
        // Every set saves all seven, refused values and empty masks included.
        SaveSettings(&device->State);
        return Finish(device, r);
    }
    default:
        return false;
    }
}

}  // namespace tr917
