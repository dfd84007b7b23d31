// SPDX-License-Identifier: MIT
#include "expected.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include "sim/matchers.h"

namespace program_test {
namespace {

// Matches an access by operation, register and width, whatever its value.
class AccessShape {
public:
    AccessShape(sim::Access::Op op, uint8_t reg, uint32_t width)
        : op_(op), reg_(reg), width_(width) {}

    // The value is left out of the comparison, but the access must have gone through: a failed
    // access with the right register and width does not match.
    bool MatchAndExplain(const sim::Access& a, ::testing::MatchResultListener*) const {
        return a.ok && a.op == op_ && a.reg == reg_ && a.width == width_;
    }
    // The polymorphic matcher needs an overload for each target type it is converted to. This one
    // serves event lists and passes the access on to the overload above. A timing call is turned
    // down before its access is looked at, with a reason for the failure message.
    bool MatchAndExplain(const sim::Event& e, ::testing::MatchResultListener* listener) const {
        if (e.kind != sim::Event::Kind::kAccess) {
            *listener << "which is a timing call";
            return false;
        }
        return MatchAndExplain(e.access, listener);
    }
    void DescribeTo(std::ostream* os) const { *os << "is " << Text(); }
    void DescribeNegationTo(std::ostream* os) const { *os << "is not " << Text(); }

private:
    std::string Text() const {
        // "0x", two hex digits and the terminator take 5 of the 8 characters; an 8-bit register
        // number never needs more digits.
        char reg[8];
        std::snprintf(reg, sizeof reg, "0x%02X", reg_);
        return std::string(op_ == sim::Access::Op::kWrite ? "W " : "R ") + reg + " (" +
               std::to_string(width_) + "), any value";
    }

    sim::Access::Op op_;
    uint8_t reg_;
    uint32_t width_;
};

// Turns one expected entry into a matcher for Target, which is an event for Matches and an access
// for AccessMatches. The anyValue mark counts for plain reads and writes alone; failed reads and
// writes are compared with their value.
template <typename Target>
::testing::Matcher<Target> MatcherOf(const Expected& e) {
    using Kind = Expected::Kind;
    switch (e.kind) {
        case Kind::kWrite:
            if (e.anyValue) {
                return ::testing::MakePolymorphicMatcher(
                    AccessShape(sim::Access::Op::kWrite, e.reg, e.width));
            }
            return sim::Write(e.reg, e.value, e.width);
        case Kind::kRead:
            if (e.anyValue) {
                return ::testing::MakePolymorphicMatcher(
                    AccessShape(sim::Access::Op::kRead, e.reg, e.width));
            }
            return sim::Read(e.reg, e.value, e.width);
        case Kind::kFailedWrite:
            return sim::FailedWrite(e.reg, e.value, e.width);
        case Kind::kFailedRead:
            return sim::FailedRead(e.reg, e.value, e.width);
        case Kind::kFailedAccess:
            // Register, value and width of the entry are not passed on, so they play no part for
            // this kind.
            return sim::FailedAccess();
        case Kind::kTiming:
            // Leaves the switch because the answer depends on Target, which is settled at compile
            // time below.
            break;
    }
    // The branch that does not fit Target is discarded when the template is instantiated, so the
    // event matcher need not convert to an access matcher.
    if constexpr (std::is_same_v<Target, const sim::Event&>) {
        return sim::Timing();
    } else {
        // The test is marked as failed, and the wildcard gives the function something to return.
        // The entry still takes a place in the list.
        ADD_FAILURE() << "a TimingCallback is not an access";
        return ::testing::_;
    }
}

// Turns a table of register values into writes in table order. The order matters because the tests
// compare the events position by position.
Sequence Writes(const RegisterValues& values, uint32_t chipRevision) {
    Sequence s;
    for (const RegisterValue& v : values) {
        // Register 0x8D exists only on chips whose revision is not 0.
        if (v.reg == 0x8D && chipRevision == 0) {
            continue;
        }
        s.push_back(W(v.reg, v.value, v.width));
    }
    return s;
}

// Fills the report by position, so the arguments must follow the field order. For 800x600 NTSC-M
// the horizontal sync runs from 894 to 894 + 64 = 958 and the vertical sync from 664 to 664 + 2 =
// 666.
TimingReport Report(uint32_t hTotal, uint32_t width, uint32_t hSyncStart, uint32_t vTotal,
                    uint32_t height, uint32_t vSyncStart) {
    // the programming pass: blank start and end are the active size and the total; the
    // sync widths are 64 and 2; the flags 0x85.
    return TimingReport{hTotal,          width,          width,  hTotal, hSyncStart,
                        hSyncStart + 64, vTotal,         height, height, vTotal,
                        vSyncStart,      vSyncStart + 2, 0x85};
}

}  // namespace

// The left operand is taken by value, so a table or group used in a sum stays as it was. A chain
// of sums keeps the groups in the order they are written.
Sequence operator+(Sequence a, const Sequence& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Sequence& operator+=(Sequence& a, const Sequence& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds up the bus steps of a sequence: 2 plus the width for a write, 3 plus the width for a read.
// An output-format group, one read and one write of 2 bytes, gives 5 + 4 = 9. Values do not
// matter, so entries that accept any value count the same.
uint32_t StepsOf(const Sequence& s) {
    uint32_t steps = 0;
    for (const Expected& e : s) {
        switch (e.kind) {
            case Expected::Kind::kWrite:
                steps += 2 + e.width;
                break;
            case Expected::Kind::kRead:
                steps += 3 + e.width;
                break;
            case Expected::Kind::kTiming:
                break;  // no bus step
            default:
                // A failed access adds nothing to the sum. The test fails here, so a count that is
                // too low cannot pass unnoticed.
                ADD_FAILURE() << "StepsOf counts accesses that go through only";
                break;
        }
    }
    return steps;
}

// Keeps one matcher for each entry, in order, timing calls included, for comparison with the
// host's full event list.
std::vector<::testing::Matcher<const sim::Event&>> Matches(const Sequence& s) {
    std::vector<::testing::Matcher<const sim::Event&>> m;
    for (const Expected& e : s) {
        m.push_back(MatcherOf<const sim::Event&>(e));
    }
    return m;
}

// For lists that hold accesses without timing calls. A sequence with a TimingCallback fails the
// test in MatcherOf, so leave that entry out before calling this.
std::vector<::testing::Matcher<const sim::Access&>> AccessMatches(const Sequence& s) {
    std::vector<::testing::Matcher<const sim::Access&>> m;
    for (const Expected& e : s) {
        m.push_back(MatcherOf<const sim::Access&>(e));
    }
    return m;
}

// Collects the writes that start at this register, in order. The outcome is not checked, so failed
// writes are listed too. A wider write that begins at a lower register and runs over this one is
// not.
std::vector<sim::Access> WritesTo(const std::vector<sim::Event>& events, uint8_t reg) {
    std::vector<sim::Access> writes;
    for (const sim::Event& e : events) {
        if (e.kind == sim::Event::Kind::kAccess && e.access.op == sim::Access::Op::kWrite &&
            e.access.reg == reg) {
            writes.push_back(e.access);
        }
    }
    return writes;
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

Sequence ScalerGroup(const ScalerWords& words, uint32_t controlRead, uint32_t saved) {
    // The group sets 0x7E to 1 and does not put it back. The last write of the video group does
    // that, so a pass without the video group, as in TvOff, leaves the register at 1. The words
    // for 0x06 and 0x08 must come in already encoded.
    return {W(0x7E, 1, 1),           R(0x0C, controlRead, 2), W(0x0C, saved, 2),
            W(0x34, 0, 2),           W(0x0A, 0, 2),           W(0x00, words.reg00, 2),
            W(0x02, words.reg02, 2), W(0x04, words.reg04, 2), W(0x06, words.reg06, 2),
            W(0x08, words.reg08, 2), W(0x38, words.reg38, 2)};
}

Sequence ClockGroup(uint32_t framePixels, uint32_t frameClocks, uint32_t saved) {
    // With a saved control word of 0x0020 the last two writes are 0x0024 and 0x0020; with 0x0038
    // they are 0x003C and 0x0038. Register 0x34, which the scaler group set to 0, holds 0x0020
    // from here until the closing strobes.
    return {W(0x34, 0x0020, 2), W(0x10, framePixels, 4), W(0x14, frameClocks, 4),
            // The pulse on bit 2.
            W(0x0C, saved | 0x0004, 2), W(0x0C, saved, 2)};
}

Sequence OutputFormatGroup(uint32_t controlRead, uint32_t written) {
    // The control word is read afresh rather than taken from the scaler group, so this group also
    // stands alone for CHANGE_OUTPUT_FORMAT. A read of 0x0020 with OutputFormat 1 is written back
    // as 0x0030.
    return {R(0x0C, controlRead, 2), W(0x0C, written, 2)};
}

// In the tables below this group ends by writing 0 to 0x7E, the counterpart of the 1 at the start
// of the scaler group.
Sequence VideoGroup(const LevelValues& values, uint32_t chipRevision) {
    return Writes(values.video, chipRevision);
}

// Writes 0x47, 0x74, 0x8D and 0x45 again after the video group, with the same values. With chip
// revision 0 the 0x8D entry drops out, which leaves five of the six writes.
Sequence FilterGroup(const LevelValues& values, uint32_t chipRevision) {
    return Writes(values.filter, chipRevision);
}

// The level tables below hold no 0x8D, so the revision makes no difference to their four writes.
Sequence LevelGroup(const LevelValues& values, uint32_t chipRevision) {
    return Writes(values.level, chipRevision);
}

// Each pair raises 0x0400 in register 0x34 and clears the whole word again. Zero pairs give an
// empty sequence.
Sequence ClosingStrobes(uint32_t pairs) {
    Sequence s;
    for (uint32_t i = 0; i < pairs; ++i) {
        s.push_back(W(0x34, 0x0400, 2));
        s.push_back(W(0x34, 0x0000, 2));
    }
    return s;
}

Sequence FullPassInTvOn(const TimingValues& timing, const LevelValues& levels,
                        const ControlWords& control, uint32_t chipRevision) {
    // The order of the sum is the order the pass must keep: the callback comes after the last
    // level write and before the strobes. TvBlank, TvOff and TvDisabled run other selections, so
    // their tests build the sum from the groups themselves.
    return ScalerGroup(timing.scaler, control.scalerRead, control.saved) +
           ClockGroup(timing.framePixels, timing.frameClocks, control.saved) +
           OutputFormatGroup(control.formatRead, control.formatWritten) +
           VideoGroup(levels, chipRevision) + FilterGroup(levels, chipRevision) +
           LevelGroup(levels, chipRevision) + Sequence{TimingCallback()} + ClosingStrobes();
}

// ---------------------------------------------------------------------------
// Worked values
// ---------------------------------------------------------------------------

LevelValues Blanked(const LevelValues& values) {
    // Works on a copy, since the tables are shared by the tests. Entries change their value but
    // keep place and width, so the blanked groups have as many writes as the normal ones.
    LevelValues blanked = values;
    for (RegisterValue& v : blanked.video) {
        if (v.reg == 0x4B || v.reg == 0x4C) {
            v.value = 0;
        }
    }
    // Blanking puts the black level in the place of the white level. For NTSC-M, 0x5E changes from
    // 0x03CD to 0x0047, the value of 0x4E. It is looked up first because the replacement needs it
    // whatever the order of the two entries.
    uint32_t black = 0;
    for (const RegisterValue& v : values.level) {
        if (v.reg == 0x4E) {
            black = v.value;
        }
    }
    for (RegisterValue& v : blanked.level) {
        if (v.reg == 0x5E) {
            v.value = black;
        }
    }
    return blanked;
}

// clang-format off
// The programming pass: "the values that the video, filter and level groups write with
// the default settings", column by column.
const LevelValues kNtscMLevels = {
    .video = {{0x40, 0x1F7CF021, 4},
              {0x44, 0x00, 1}, {0x45, 0x00, 1},
              {0x46, 0x89, 1}, {0x47, 0x00, 1},
              {0x48, 0x7A, 1}, {0x49, 0x40, 1}, {0x4A, 0x80, 1},
              {0x4B, 0x3B, 1}, {0x4C, 0x00, 1}, {0x4D, 0x01, 1},
              {0x50, 0x003C, 2},
              {0x57, 0x0183, 2},
              {0x65, 0x00, 1}, {0x69, 0x19, 1}, {0x6C, 0x24, 1},
              {0x71, 0xB4, 1}, {0x73, 0x15, 1}, {0x74, 0x84, 1}, {0x75, 0x08, 1},
              {0x7C, 0x003C, 2},
              {0x8D, 0x1A, 1},
              {0x7E, 0x00, 1}},
    .filter = {{0x24, 0x0014, 2}, {0x26, 0x0010, 2},
               {0x47, 0x00, 1}, {0x74, 0x84, 1}, {0x8D, 0x1A, 1}, {0x45, 0x00, 1}},
    .level = {{0x4E, 0x0047, 2}, {0x5E, 0x03CD, 2}, {0x60, 0x80, 1}, {0x62, 0x80, 1}},
};

// The 10-bit values are split as in the white level: bits 9..2 in the low byte, bits 1..0 in the
// high byte. For 0x57, 625 lines are 4 * 156 + 1, which gives 0x019C. Registers 0x45, 0x47, 0x74
// and 0x8D appear under video and filter, so a change to one has to be made in both.
const LevelValues kPalLevels = {
    .video = {{0x40, 0xCB8A092A, 4},
              {0x44, 0x00, 1}, {0x45, 0x00, 1},
              {0x46, 0x89, 1}, {0x47, 0x00, 1},
              {0x48, 0x7A, 1}, {0x49, 0x3C, 1}, {0x4A, 0x9A, 1},
              {0x4B, 0x2C, 1}, {0x4C, 0x1F, 1}, {0x4D, 0x01, 1},
              {0x50, 0x033E, 2},
              {0x57, 0x019C, 2},
              {0x65, 0x00, 1}, {0x69, 0x1A, 1}, {0x6C, 0x1E, 1},
              {0x71, 0xB4, 1}, {0x73, 0x15, 1}, {0x74, 0xC9, 1}, {0x75, 0x08, 1},
              {0x7C, 0x033E, 2},
              {0x8D, 0x1D, 1},
              {0x7E, 0x00, 1}},
    .filter = {{0x24, 0x0014, 2}, {0x26, 0x0010, 2},
               {0x47, 0x00, 1}, {0x74, 0xC9, 1}, {0x8D, 0x1D, 1}, {0x45, 0x00, 1}},
    .level = {{0x4E, 0x003F, 2}, {0x5E, 0x01CD, 2}, {0x60, 0x80, 1}, {0x62, 0x80, 1}},
};

// PAL-M's column of the level computation's tables: the subcarrier word
// 0xE3EFE621, 0x49 64, 0x4A 128, 0x4B 41, 0x4C 29, blank 240 (0x003C), 525
// lines (0x0183), 0x69 18, 0x6C 36, 0x74 192 (0xC0), 0x8D 29 (0x1D), and the
// PAL levels black 252 (0x003F) and white 821 (0x01CD).
const LevelValues kPalMLevels = {
    .video = {{0x40, 0xE3EFE621, 4},
              {0x44, 0x00, 1}, {0x45, 0x00, 1},
              {0x46, 0x89, 1}, {0x47, 0x00, 1},
              {0x48, 0x7A, 1}, {0x49, 0x40, 1}, {0x4A, 0x80, 1},
              {0x4B, 0x29, 1}, {0x4C, 0x1D, 1}, {0x4D, 0x01, 1},
              {0x50, 0x003C, 2},
              {0x57, 0x0183, 2},
              {0x65, 0x00, 1}, {0x69, 0x12, 1}, {0x6C, 0x24, 1},
              {0x71, 0xB4, 1}, {0x73, 0x15, 1}, {0x74, 0xC0, 1}, {0x75, 0x08, 1},
              {0x7C, 0x003C, 2},
              {0x8D, 0x1D, 1},
              {0x7E, 0x00, 1}},
    .filter = {{0x24, 0x0014, 2}, {0x26, 0x0010, 2},
               {0x47, 0x00, 1}, {0x74, 0xC0, 1}, {0x8D, 0x1D, 1}, {0x45, 0x00, 1}},
    .level = {{0x4E, 0x003F, 2}, {0x5E, 0x01CD, 2}, {0x60, 0x80, 1}, {0x62, 0x80, 1}},
};

// The timing computation: first table row (3, S) with the second-pass Reg00, Reg04 and
// VSyncStart of the second table. Reg06 and Reg08 are negative: Reg06 goes
// out as its low 16 bits, Reg08 in the signed encoding (its low byte).
const TimingValues kNtscM800x600 = {
    .scaler = {.reg00 = 100, .reg02 = 50, .reg04 = 862,
               .reg06 = 0xB0D9 /* -20263 */, .reg08 = 0x00E5 /* -27 */, .reg38 = 48},
    .framePixels = 802560,
    .frameClocks = 1801800,
    .report = Report(1056, 800, 894, 760, 600, 664),
    .positionXMin = 0, .positionXMax = 212, .positionYMin = 0, .positionYMax = 140,
};

// The frame pixels are the product of the two totals, 1056 * 735 = 776160, so they must change
// together with the report. Reg06 is 65536 - 9807 = 55729, or 0xD9B1, and the low byte of Reg08 is
// 256 - 27 = 229, or 0xE5.
const TimingValues kPal800x600 = {
    .scaler = {.reg00 = 100, .reg02 = 57, .reg04 = 858,
               .reg06 = 0xD9B1 /* -9807 */, .reg08 = 0x00E5 /* -27 */, .reg38 = 80},
    .framePixels = 776160,
    .frameClocks = 2160000,
    .report = Report(1056, 800, 898, 735, 600, 642),
    .positionXMin = 0, .positionXMax = 204, .positionYMin = 0, .positionYMax = 115,
};

// The timing computation: "ScanSizeX 400 and ScanSizeY 600 ... with ModeIndex 0 and
// NTSC-M". Reg02 is the 525-line mode-0 table's 32.
const TimingValues kNtscM640x480Scan400x600 = {
    .scaler = {.reg00 = 143, .reg02 = 32, .reg04 = 648,
               .reg06 = 0xEC35 /* -5067 */, .reg08 = 0x0500 /* 5 */, .reg38 = 64},
    .framePixels = 864 * 569,
    .frameClocks = 1801800,
    .report = Report(864, 640, 712, 569, 480, 490),
    .positionXMin = 0, .positionXMax = 251, .positionYMin = 0, .positionYMax = 69,
};

// The timing computation: "ScanSizeY 1000 with ModeIndex 0 and NTSC-M" together with
// "ScanSizeX 1000 with ModeIndex 0" (the two directions are independent).
const TimingValues kNtscM640x480Scan1000x1000 = {
    .scaler = {.reg00 = 196, .reg02 = 32, .reg04 = 596,
               .reg06 = 0xF86F /* -1937 */, .reg08 = 0x1000 /* 16 */, .reg38 = 64},
    .framePixels = 864 * 541,
    .frameClocks = 1801800,
    .report = Report(864, 640, 712, 541, 480, 490),
    .positionXMin = 0, .positionXMax = 304, .positionYMin = 0, .positionYMax = 41,
};

// clang-format on

}  // namespace program_test
