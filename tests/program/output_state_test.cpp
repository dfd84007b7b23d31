// SPDX-License-Identifier: MIT
// SetOutputState and Reapply through the simulated host: the
// refused states, the half-disabled control word, TvBlank's blanking, the
// output bits of step 10, the standards restored or not when TvDisabled is
// left, and every failure ending in TvDisabled with 0x001B written last.
//
// The device is started with Initialize (800x600, NTSC-M unless named); the
// pass that SetOutputState runs is then the known full pass of
// expected.h.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "expected.h"

namespace program_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// FailStep counts byte steps from 1, so adding this to StepsOf() of the accesses before a write
// fails the write at its first data byte, after address and register have gone through.
constexpr uint32_t kFirstWriteData = 3;  // address, register, data byte 0
constexpr uint32_t kFirstReadData = 4;   // address, register, read address, byte 0

// The full pass after Initialize in TvOn on NTSC-M, control word 0x0020.
Sequence PassFromTvOn() {
    // The control word stays 0x0020 throughout: the scaler group computes (0x0020 & 0x0418) |
    // 0x0020, and the output-format group's result for the default format is 0x0020 as well.
    return FullPassInTvOn(kNtscM800x600, kNtscMLevels, {0x0020, 0x0020, 0x0020, 0x0020}, kRevision);
}
// The same pass in TvBlank: no TimingCallback, and 0x4B, 0x4C and the white
// level as blanked.
Sequence PassInTvBlank() {
    Sequence s;
    // Built from the TvOn pass, so a change to the groups in expected.h reaches both. Only the
    // levels differ, and the loop drops the one kind of entry that is no bus access.
    for (const Expected& e : FullPassInTvOn(kNtscM800x600, Blanked(kNtscMLevels),
                                            {0x0020, 0x0020, 0x0020, 0x0020}, kRevision)) {
        if (e.kind != Expected::Kind::kTiming) {
            s.push_back(e);
        }
    }
    return s;
}
// Step 9 in TvBlank with the defaults on NTSC-M.
Sequence Blanking() {
    // The value written to 0x5E is the one just read from 0x4E, so both carry 0x0047. The read has
    // to come first, and without it there is nothing to write.
    return {W(0x4B, 0x00, 1), W(0x4C, 0x00, 1), R(0x4E, 0x0047, 2), W(0x5E, 0x0047, 2)};
}
// The two low bits of 0x001B are cleared one write at a time: bit 1 first, giving 0x0019, then bit
// 0, giving 0x0018. It is expected only where the first read of 0x0C finds both bits set.
Sequence EnableSequence() { return {W(0x0C, 0x0019, 2), W(0x0C, 0x0018, 2)}; }

// Works on its own copy, so the caller's sequence stays whole. The length is kept, which states
// that the accesses after the failed one are still made. The index is not checked and must lie
// inside the sequence.
Sequence WithFailure(Sequence s, size_t index, const Expected& failed) {
    s[index] = failed;
    return s;
}

// The record must show the disabled state after every failure, whatever state it held or was asked
// for. TvStandard goes to 0 along with it, and a later TvOn has to fill it again from
// LastStandard.
void ExpectDisabled(const DeviceRecord* record) {
    EXPECT_EQ(record->OutputState, static_cast<uint32_t>(TvDisabled));
    EXPECT_EQ(record->TvStandard, 0u);
}

// ---------------------------------------------------------------------------
// The normal way
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, TvOnWithTheDisableBitsClearRunsNoEnableSequence) {
    ASSERT_TRUE(Initialize());

    // The control word read first is 0x0020, whose two low bits are clear, so the pass follows
    // directly. The read and write of 0x0C at the end belong to step 10, not to the pass.
    EXPECT_EQ(device().SetOutputState(TvOn), TR917_TRUE);
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(Sequence{R(0x0C, 0x0020, 2)} + PassFromTvOn() +
                                         Sequence{R(0x0C, 0x0020, 2), W(0x0C, 0x0020, 2)})));
    EXPECT_EQ(record()->OutputState, static_cast<uint32_t>(TvOn));
    EXPECT_EQ(record()->TvStandard, VP_TV_STANDARD_NTSC_M);
}

// ---------------------------------------------------------------------------
// Refused states and half-disabled control words
// ---------------------------------------------------------------------------

class StateAbove3Test : public ProgramTest, public ::testing::WithParamInterface<uint32_t> {};

// A refused state is not a no-op. The device leaves TvOn for TvDisabled, and 0x001B is written
// without reading 0x0C first and without any pass.
TEST_P(StateAbove3Test, IsRefusedWithTheOneWriteOf001B) {
    ASSERT_TRUE(Initialize());

    EXPECT_EQ(device().SetOutputState(GetParam()), TR917_FALSE);
    EXPECT_THAT(host_.Events(), ElementsAre(sim::Write(0x0C, 0x001B, 2)));
    ExpectDisabled(record());
}

// 4 is the first value past the last state, and 0xFFFFFFFF would slip through a check that treated
// the state as signed.
INSTANTIATE_TEST_SUITE_P(States, StateAbove3Test, ::testing::Values(4u, 5u, 0xFFFFFFFFu));

class HalfDisabledTest : public ProgramTest, public ::testing::WithParamInterface<uint16_t> {};

// Exactly one of the two disable bits is set: 0x0019 has bit 0 and 0x001A has bit 1. Neither
// counts as enabled or disabled, so the call stops after the read. The 0x001B it writes sets both
// bits, which is what lets the next TvOn recover.
TEST_P(HalfDisabledTest, FailsIntoTvDisabledAndTheNextTvOnSucceeds) {
    ASSERT_TRUE(Initialize());
    // Changes the chip directly, without bus traffic, so the first logged event is still the read
    // made by SetOutputState.
    chip().SetWord(0x0C, GetParam());

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_FALSE);
    EXPECT_THAT(host_.Events(),
                ElementsAre(sim::Read(0x0C, GetParam(), 2), sim::Write(0x0C, 0x001B, 2)));
    ExpectDisabled(record());

    // Without this the second expectation would also see the two accesses of the failed call.
    host_.ClearLogs();
    // From 0x0018 the scaler group writes (0x0018 & 0x0418) | 0x0020 = 0x0038, and the
    // output-format group then brings the word to 0x0020, which step 10 finds and writes again.
    EXPECT_EQ(device().SetOutputState(TvOn), TR917_TRUE);
    // 0x001B found: the enable sequence; the pass reads 0x0018.
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(Sequence{R(0x0C, 0x001B, 2)} + EnableSequence() +
                                 FullPassInTvOn(kNtscM800x600, kNtscMLevels,
                                                {0x0018, 0x0038, 0x0038, 0x0020}, kRevision) +
                                 Sequence{R(0x0C, 0x0020, 2), W(0x0C, 0x0020, 2)})));
    EXPECT_EQ(record()->OutputState, static_cast<uint32_t>(TvOn));
    // The failed call set TvStandard to 0 but left LastStandard alone, so the standard can be
    // taken back from there.
    EXPECT_EQ(record()->TvStandard, state().LastStandard);
}

// Both words that have just one disable bit set are covered. The names replace the plain index in
// the test's name and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ControlWords, HalfDisabledTest, ::testing::Values(0x0019, 0x001A),
                         [](const auto& info) {
                             return info.param == 0x0019 ? std::string("Bit0Only0019")
                                                         : std::string("Bit1Only001A");
                         });

// ---------------------------------------------------------------------------
// Failures end in TvDisabled with 0x001B written last
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, FailedPassInTvOnEndsInTvDisabled) {
    ASSERT_TRUE(Initialize());
    const Sequence pass = PassFromTvOn();
    // The video group's second write, 0x44, is entry 19 of the pass: 11
    // scaler, 5 clock, 2 output-format accesses and 0x40 before it.
    const size_t failing = 19;
    // Guards the hand-counted index: if a group before the video group changes length, the test
    // stops here instead of failing some other write.
    ASSERT_EQ(pass[failing].reg, 0x44);
    // The read of 0x0C that SetOutputState makes before the pass also uses up byte steps, so it
    // has to be counted in.
    const Sequence before =
        Sequence{R(0x0C, 0x0020, 2)} + Sequence(pass.begin(), pass.begin() + failing);
    host_.FailStep(StepsOf(before) + kFirstWriteData);

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_FALSE);
    // The rest of the video group is still written, then nothing of the pass.
    const Sequence video = VideoGroup(kNtscMLevels, kRevision);
    // `before` already ends with the write of 0x40, so the video group is taken from its second
    // entry and 0x44 is index 0 of what remains. Step 10's read of 0x0C is absent: a failed pass
    // goes straight to 0x001B.
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(
            before + WithFailure(Sequence(video.begin() + 1, video.end()), 0, FailedW(0x44)) +
            Sequence{W(0x0C, 0x001B, 2)})));
    ExpectDisabled(record());
    // Only the chosen step fails, so the closing write does reach the chip.
    EXPECT_EQ(chip().Word(0x0C), 0x001Bu);
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

// In TvDisabled the pass is just the filter and level groups, and no enable sequence runs although
// 0x001B is found. When the filter group fails, its remaining writes are still made, the level
// group is skipped and 0x001B is written all the same.
TEST_F(ProgramTest, FailedPassInTvDisabledStillWrites001B) {
    ASSERT_TRUE(Initialize({.outputState = TvDisabled}));
    const Sequence filter = FilterGroup(kNtscMLevels, kRevision);
    // The filter group's second write, 0x26.
    host_.FailStep(StepsOf({R(0x0C, 0x001B, 2), filter[0]}) + kFirstWriteData);

    EXPECT_EQ(device().SetOutputState(TvDisabled), TR917_FALSE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(Sequence{R(0x0C, 0x001B, 2)} +
                                                         WithFailure(filter, 1, FailedW(0x26)) +
                                                         Sequence{W(0x0C, 0x001B, 2)})));
    ExpectDisabled(record());
}

// The failing access is the 0x001B write itself. It is not tried again, the call reports failure,
// and the record still says TvDisabled.
TEST_F(ProgramTest, FailedFinalWriteOf001BFailsTvDisabled) {
    ASSERT_TRUE(Initialize({.outputState = TvDisabled}));
    const Sequence before = Sequence{R(0x0C, 0x001B, 2)} + FilterGroup(kNtscMLevels, kRevision) +
                            LevelGroup(kNtscMLevels, kRevision);
    host_.FailStep(StepsOf(before) + kFirstWriteData);

    EXPECT_EQ(device().SetOutputState(TvDisabled), TR917_FALSE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches(before + Sequence{FailedW(0x0C)})));
    ExpectDisabled(record());
}

TEST_F(ProgramTest, FailedReadOfTheControlWordEndsInTvDisabled) {
    ASSERT_TRUE(Initialize());
    // The read is the first access of the call, so no earlier steps are added. With the disable
    // bits unknown, neither the enable sequence nor the pass is started.
    host_.FailStep(kFirstReadData);

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_FALSE);
    EXPECT_THAT(host_.Events(), ElementsAreArray(Matches({FailedR(0x0C), W(0x0C, 0x001B, 2)})));
    ExpectDisabled(record());
}

class BadOutputFormatStateTest : public ProgramTest,
                                 public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BadOutputFormatStateTest, TvOnFailsInThePassAndEndsInTvDisabled) {
    ASSERT_TRUE(Initialize());
    // Spoiled only after Initialize, which needs a good value to succeed in TvOn, since its own
    // pass would meet the same check.
    state().OutputFormat = GetParam();

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_FALSE);
    const Sequence pass = PassFromTvOn();
    // Scaler (11) and clock (5) groups, then the output-format group's read.
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(Sequence{R(0x0C, 0x0020, 2)} +
                                         Sequence(pass.begin(), pass.begin() + 16) +
                                         Sequence{R(0x0C, 0x0020, 2), W(0x0C, 0x001B, 2)})));
    ExpectDisabled(record());
}

// The TvOff pass has no output-format group, and the word for switched-off outputs, 0x0038, does
// not depend on the format, so a bad value goes unnoticed.
TEST_P(BadOutputFormatStateTest, TvOffDoesNotUseIt) {
    ASSERT_TRUE(Initialize());
    state().OutputFormat = GetParam();

    EXPECT_EQ(device().SetOutputState(TvOff), TR917_TRUE);
    EXPECT_EQ(record()->OutputState, static_cast<uint32_t>(TvOff));
    EXPECT_EQ(chip().Word(0x0C), 0x0038u);
}

// The host owns the record and may write it during its TimingCallback: a
// format spoiled there, after the pass checked it, fails the output bits of
// the last step, which then writes 0x001B instead.
TEST_P(BadOutputFormatStateTest, SpoiledByTheTimingCallbackTvOnEndsInTvDisabled) {
    ASSERT_TRUE(Initialize());
    const uint32_t bad = GetParam();
    // The callback comes after the output-format group and before the strobes, so the pass itself
    // has already accepted the good format.
    host_.SetTimingHook(
        [bad](DeviceRecord* device, TimingReport*, uint32_t) { device->State.OutputFormat = bad; });
    // 0x0C holds the low byte and 0x0D the high byte, so each read of the word gives 0x0038
    // whatever was written. Its two low bits are clear, so no enable sequence is expected.
    chip().SetStuckRead(0x0C, 0x38);
    chip().SetStuckRead(0x0D, 0x00);

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_FALSE);
    const std::vector<sim::Access>& accesses = host_.Accesses();
    // The iterator arithmetic below needs at least three entries, so a shorter log must end the
    // test here.
    ASSERT_GE(accesses.size(), 3u);
    // The last closing strobe, the read of the output bits, then 0x001B.
    EXPECT_THAT(std::vector<sim::Access>(accesses.end() - 3, accesses.end()),
                ElementsAre(sim::Write(0x34, 0x0000, 2), sim::Read(0x0C, 0x0038, 2),
                            sim::Write(0x0C, 0x001B, 2)));
    ExpectDisabled(record());
}

// 0 and 5 are the nearest values on either side of the accepted range 1 to 4.
INSTANTIATE_TEST_SUITE_P(Values, BadOutputFormatStateTest, ::testing::Values(0u, 5u, 7u));

// ---------------------------------------------------------------------------
// TvBlank
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, TvBlankSetsTheWhiteLevelToTheBlackLevel) {
    ASSERT_TRUE(Initialize());

    EXPECT_EQ(device().SetOutputState(TvBlank), TR917_TRUE);
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(Sequence{R(0x0C, 0x0020, 2)} + PassInTvBlank() + Blanking() +
                                 Sequence{R(0x0C, 0x0020, 2), W(0x0C, 0x0020, 2)})));
    // 0x5E now equals the 0x0047 read from 0x4E, which is what makes white come out as black.
    EXPECT_EQ(chip().Word(0x5E), 0x0047u);
    EXPECT_EQ(chip().Register(0x4B), 0x00);
    EXPECT_EQ(chip().Register(0x4C), 0x00);
    EXPECT_EQ(record()->OutputState, static_cast<uint32_t>(TvBlank));
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

// Reapply takes the state from the record, so the accesses must match those of
// SetOutputState(TvBlank), blanking included.
TEST_F(ProgramTest, ReapplyInTvBlankRepeatsTheBlankingAfterAFullPass) {
    ASSERT_TRUE(Initialize({.outputState = TvBlank}));

    EXPECT_EQ(device().Reapply(), TR917_TRUE);
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(Sequence{R(0x0C, 0x0020, 2)} + PassInTvBlank() + Blanking() +
                                 Sequence{R(0x0C, 0x0020, 2), W(0x0C, 0x0020, 2)})));
    EXPECT_EQ(chip().Word(0x5E), 0x0047u);
    EXPECT_EQ(record()->OutputState, static_cast<uint32_t>(TvBlank));
}

// A failed write does not cut the blanking short: 0x4C, 0x4E and 0x5E are still accessed. Only
// afterwards does the failure count, replacing step 10 with the write of 0x001B.
TEST_F(ProgramTest, FailedBlankingWriteStillMakesTheOtherBlankingAccesses) {
    ASSERT_TRUE(Initialize());
    const Sequence before = Sequence{R(0x0C, 0x0020, 2)} + PassInTvBlank();
    host_.FailStep(StepsOf(before) + kFirstWriteData);  // 0x4B

    EXPECT_EQ(device().SetOutputState(TvBlank), TR917_FALSE);
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(before + WithFailure(Blanking(), 0, FailedW(0x4B)) +
                                         Sequence{W(0x0C, 0x001B, 2)})));
    ExpectDisabled(record());
}

// Here the blanking does stop early, because the value for 0x5E would have come from the failed
// read. No write to 0x5E may follow it.
TEST_F(ProgramTest, FailedBlackLevelReadLeavesTheWhiteLevel) {
    ASSERT_TRUE(Initialize());
    const Sequence before = Sequence{R(0x0C, 0x0020, 2)} + PassInTvBlank() +
                            Sequence{W(0x4B, 0x00, 1), W(0x4C, 0x00, 1)};
    host_.FailStep(StepsOf(before) + kFirstReadData);

    EXPECT_EQ(device().SetOutputState(TvBlank), TR917_FALSE);
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(before + Sequence{FailedR(0x4E), W(0x0C, 0x001B, 2)})));
    EXPECT_EQ(chip().Word(0x5E), 0x0047u);  // as the pass in TvBlank wrote it
    ExpectDisabled(record());
}

// ---------------------------------------------------------------------------
// Step 10: the output bits
// ---------------------------------------------------------------------------

struct OutputBitsCase {
    const char* name;
    uint32_t state;
    // Matters for TvOn and TvBlank only; the TvOff rows give 0x0038 without using it.
    uint32_t outputFormat;
    uint16_t controlRead;  // every read of 0x0C returns it
    // Derived from controlRead by clearing 0x0418 and 0x0020 and setting the bits of the state.
    // For format 4 from 0x0118, clearing leaves 0x0100, and adding 0x0420 gives 0x0520.
    uint16_t written;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const OutputBitsCase& c, std::ostream* os) { *os << c.name; }
};

class OutputBitsTest : public ProgramTest, public ::testing::WithParamInterface<OutputBitsCase> {};

TEST_P(OutputBitsTest, Step10WritesTheBitsOfTheState) {
    const OutputBitsCase& c = GetParam();
    ASSERT_TRUE(Initialize());
    state().OutputFormat = c.outputFormat;
    // The word is split over two byte registers: 0x0420 becomes 0x20 at 0x0C and 0x04 at 0x0D.
    // Holding the reads fixed keeps the pass's own writes from changing what step 10 starts from.
    chip().SetStuckRead(0x0C, static_cast<uint8_t>(c.controlRead));
    chip().SetStuckRead(0x0D, static_cast<uint8_t>(c.controlRead >> 8));

    EXPECT_EQ(device().SetOutputState(c.state), TR917_TRUE);
    const std::vector<sim::Access>& accesses = host_.Accesses();
    ASSERT_GE(accesses.size(), 2u);
    EXPECT_THAT(std::vector<sim::Access>(accesses.end() - 2, accesses.end()),
                ElementsAre(sim::Read(0x0C, c.controlRead, 2), sim::Write(0x0C, c.written, 2)));
    EXPECT_EQ(record()->OutputState, c.state);
}

INSTANTIATE_TEST_SUITE_P(
    States, OutputBitsTest,
    ::testing::Values(OutputBitsCase{"TvOnFormat4", TvOn, 4, 0x0038, 0x0420},
                      OutputBitsCase{"TvOffFrom0420", TvOff, 3, 0x0420, 0x0038},
                      OutputBitsCase{"TvOffFrom0020", TvOff, 3, 0x0020, 0x0038},
                      OutputBitsCase{"TvOnFormat1", TvOn, 1, 0x0038, 0x0030},
                      OutputBitsCase{"TvOnFormat2", TvOn, 2, 0x0038, 0x0028},
                      OutputBitsCase{"TvOnFormat3", TvOn, 3, 0x0438, 0x0020},
                      OutputBitsCase{"TvBlankFormat4", TvBlank, 4, 0x0038, 0x0420},
                      // Bits outside 0x0418 and 0x0020 are kept.
                      OutputBitsCase{"TvOnFormat4Keeps0100", TvOn, 4, 0x0118, 0x0520}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Leaving TvDisabled
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, TvOnAfterTvDisabledRestoresLastStandardAndReportsTheTiming) {
    ASSERT_TRUE(Initialize({.outputState = TvDisabled}));
    // Shows that the standard seen after TvOn was restored by that call and not simply left over.
    ASSERT_EQ(record()->TvStandard, 0u);

    EXPECT_EQ(device().SetOutputState(TvOn), TR917_TRUE);
    EXPECT_EQ(record()->TvStandard, VP_TV_STANDARD_NTSC_M);  // LastStandard
    EXPECT_THAT(host_.Timings(), ElementsAre(sim::TimingCall{record(), kNtscM800x600.report, 8}));
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(Sequence{R(0x0C, 0x001B, 2)} + EnableSequence() +
                                 FullPassInTvOn(kNtscM800x600, kNtscMLevels,
                                                {0x0018, 0x0038, 0x0038, 0x0020}, kRevision) +
                                 Sequence{R(0x0C, 0x0020, 2), W(0x0C, 0x0020, 2)})));
}

TEST_F(ProgramTest, TvOnAfterTvDisabledTakesLastStandardNotDefaultStandard) {
    // The address starts the device on NTSC-M, so DefaultStandard and the PAL_B put into
    // LastStandard differ, and the result tells which one was used.
    ASSERT_TRUE(Initialize({.outputState = TvDisabled, .address = kAddressNtscM}));
    state().LastStandard = VP_TV_STANDARD_PAL_B;  // as a parameter request leaves it

    // The enable sequence leaves 0x0018. The scaler group writes (0x0018 & 0x0418) | 0x0020 |
    // 0x0100 = 0x0138, the clock bit 0x0004 is set and cleared again, the output-format group
    // gives 0x0120, and step 10 repeats it.
    EXPECT_EQ(device().SetOutputState(TvOn), TR917_TRUE);
    EXPECT_EQ(record()->TvStandard, VP_TV_STANDARD_PAL_B);
    // Must be an ASSERT, because the lines below index the first entry.
    ASSERT_THAT(host_.Timings(), SizeIs(1));
    EXPECT_EQ(host_.Timings()[0].device, record());
    EXPECT_EQ(host_.Timings()[0].report.VerticalTotal, 735u);  // PAL, 800x600
    EXPECT_EQ(host_.Timings()[0].report.HorizontalSyncStart, 898u);
    // The PAL column of the TvOn row of the control-word table.
    EXPECT_THAT(WritesTo(host_.Events(), 0x0C),
                ElementsAreArray(AccessMatches(
                    {W(0x0C, 0x0019, 2), W(0x0C, 0x0018, 2), W(0x0C, 0x0138, 2), W(0x0C, 0x013C, 2),
                     W(0x0C, 0x0138, 2), W(0x0C, 0x0120, 2), W(0x0C, 0x0120, 2)})));
}

TEST_F(ProgramTest, TvOffAfterTvDisabledKeepsTvStandard0AndProgramsDefaultStandard) {
    ASSERT_TRUE(Initialize({.outputState = TvDisabled, .address = kAddressNtscM}));
    state().LastStandard = VP_TV_STANDARD_PAL_B;  // not the one to be used

    // TvOff leaves TvDisabled without restoring a standard, so TvStandard stays 0 and the pass has
    // to take its values from DefaultStandard. The output-format group, the video group and the
    // callback are left out, and the word stays at the scaler group's 0x0038 to the end.
    EXPECT_EQ(device().SetOutputState(TvOff), TR917_TRUE);
    EXPECT_EQ(record()->TvStandard, 0u);
    EXPECT_EQ(record()->OutputState, static_cast<uint32_t>(TvOff));
    // NTSC-M, DefaultStandard: no 0x0100 in the control word, the NTSC-M
    // clock words, filter and level values.
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(
                    Sequence{R(0x0C, 0x001B, 2)} + EnableSequence() +
                    ScalerGroup(kNtscM800x600.scaler, 0x0018, 0x0038) +
                    ClockGroup(kNtscM800x600.framePixels, kNtscM800x600.frameClocks, 0x0038) +
                    FilterGroup(kNtscMLevels, kRevision) + LevelGroup(kNtscMLevels, kRevision) +
                    ClosingStrobes() + Sequence{R(0x0C, 0x0038, 2), W(0x0C, 0x0038, 2)})));
    EXPECT_THAT(host_.Timings(), IsEmpty());
}

}  // namespace
}  // namespace program_test
