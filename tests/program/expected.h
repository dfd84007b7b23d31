// SPDX-License-Identifier: MIT
// Expected register sequences of the programming pass, as data: each entry is
// one register access (or the TimingCallback) that the simulated host is to
// record, so that a test can both match the host's event log against it and
// count the bus steps up to a point of it (to fail the n-th step).
//
// The builders are named after the documented register groups and
// take the values to be written; the worked values are below
// them.
#ifndef TR917_TESTS_PROGRAM_EXPECTED_H
#define TR917_TESTS_PROGRAM_EXPECTED_H

#include <gmock/gmock.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "sim/records.h"
#include "tr917.h"

namespace program_test {

// ---------------------------------------------------------------------------
// One expected event
// ---------------------------------------------------------------------------

struct Expected {
    enum class Kind : uint8_t {
        kWrite,
        kRead,
        kFailedWrite,  // failed after `width` data bytes (together `value`)
        kFailedRead,
        kFailedAccess,  // failed before its register byte
        kTiming,        // a TimingCallback
    };
    Kind kind = Kind::kWrite;
    uint8_t reg = 0;
    uint32_t value = 0;
    uint32_t width = 0;
    bool anyValue = false;  // match register and width only
};

using Sequence = std::vector<Expected>;

inline Expected W(uint8_t reg, uint32_t value, uint32_t width) {
    return {Expected::Kind::kWrite, reg, value, width, false};
}
inline Expected R(uint8_t reg, uint32_t value, uint32_t width) {
    return {Expected::Kind::kRead, reg, value, width, false};
}
// A write or read of this register and width, whatever the value.
inline Expected WriteOf(uint8_t reg, uint32_t width) {
    return {Expected::Kind::kWrite, reg, 0, width, true};
}
inline Expected ReadOf(uint8_t reg, uint32_t width) {
    return {Expected::Kind::kRead, reg, 0, width, true};
}
inline Expected FailedW(uint8_t reg, uint32_t value = 0, uint32_t width = 0) {
    return {Expected::Kind::kFailedWrite, reg, value, width, false};
}
inline Expected FailedR(uint8_t reg, uint32_t value = 0, uint32_t width = 0) {
    return {Expected::Kind::kFailedRead, reg, value, width, false};
}
inline Expected FailedAny() { return {Expected::Kind::kFailedAccess, 0, 0, 0, false}; }
inline Expected TimingCallback() { return {Expected::Kind::kTiming, 0, 0, 0, false}; }

Sequence operator+(Sequence a, const Sequence& b);
Sequence& operator+=(Sequence& a, const Sequence& b);

// The BusTransfer steps that the accesses of `s` make when they all go
// through: a write of w bytes is 2 + w steps (address, register, data), a
// read 3 + w (address, register, address in read form, data). A
// TimingCallback makes none.
uint32_t StepsOf(const Sequence& s);

// Matchers for host.Events(), one per entry.
std::vector<::testing::Matcher<const sim::Event&>> Matches(const Sequence& s);
// The same list for host.Accesses(); `s` must hold no TimingCallback.
std::vector<::testing::Matcher<const sim::Access&>> AccessMatches(const Sequence& s);

// The accesses of `events` that write `reg`, in order.
std::vector<sim::Access> WritesTo(const std::vector<sim::Event>& events, uint8_t reg);

// ---------------------------------------------------------------------------
// The register groups of a pass
// ---------------------------------------------------------------------------

// The scaler words as they go to registers 0x00, 0x02, 0x04, 0x06, 0x08 and
// 0x38 (2 bytes each), already encoded.
struct ScalerWords {
    uint32_t reg00, reg02, reg04, reg06, reg08, reg38;
};

// Values of the control word 0x0C in a pass: what the scaler group reads,
// what it writes (the saved value the clock group pulses against), what
// the output-format group reads and what it writes.
struct ControlWords {
    uint32_t scalerRead, saved, formatRead, formatWritten;
};

// Register writes of a list group, in documented order, with 0x8D where the chip
// has it; the builders drop 0x8D on a chip of revision 0.
struct RegisterValue {
    uint8_t reg;
    uint32_t value;
    uint32_t width;
};
using RegisterValues = std::vector<RegisterValue>;

// The per-standard values of the video, filter and level groups.
struct LevelValues {
    RegisterValues video, filter, level;
};

// What a full pass computes for one mode, standard, position and scan size.
struct TimingValues {
    ScalerWords scaler;
    uint32_t framePixels, frameClocks;
    TimingReport report;
    int32_t positionXMin, positionXMax, positionYMin, positionYMax;
};

Sequence ScalerGroup(const ScalerWords& words, uint32_t controlRead, uint32_t saved);
Sequence ClockGroup(uint32_t framePixels, uint32_t frameClocks, uint32_t saved);
Sequence OutputFormatGroup(uint32_t controlRead, uint32_t written);
Sequence VideoGroup(const LevelValues& values, uint32_t chipRevision);
Sequence FilterGroup(const LevelValues& values, uint32_t chipRevision);
Sequence LevelGroup(const LevelValues& values, uint32_t chipRevision);
// `pairs` times 0x34 <- 0x0400 and 0x34 <- 0x0000.
Sequence ClosingStrobes(uint32_t pairs = 50);

// Every group of a full pass in TvOn, the TimingCallback in its place.
Sequence FullPassInTvOn(const TimingValues& timing, const LevelValues& levels,
                        const ControlWords& control, uint32_t chipRevision);

// ---------------------------------------------------------------------------
// Worked values
// ---------------------------------------------------------------------------

// The programming pass: the worked video/filter/level table, default settings.
extern const LevelValues kNtscMLevels;
extern const LevelValues kPalLevels;
// PAL-M's values, from the same tables.
extern const LevelValues kPalMLevels;

// The same values as a pass writes them while the output is blanked: 0x4B
// and 0x4C at 0, the white level (0x5E) at the black level (0x4E).
LevelValues Blanked(const LevelValues& values);

// The timing and the programming pass for the 800x600 desktop (ModeIndex 3) on the pass that
// follows Initialize (position at the midpoints of the first pass's ranges,
// scan sizes 0).
extern const TimingValues kNtscM800x600;
extern const TimingValues kPal800x600;

// Timing of the 640x480 desktop (ModeIndex 0), NTSC-M, position 100/100.
// Scan sizes 400/600 (both overscan values 1000):
extern const TimingValues kNtscM640x480Scan400x600;
// Scan sizes 1000/1000:
extern const TimingValues kNtscM640x480Scan1000x1000;

}  // namespace program_test

#endif
