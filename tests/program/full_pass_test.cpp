// SPDX-License-Identifier: MIT
// A full programming pass in TvOn (ApplySettings after start-up), through the
// simulated host: the complete access order of the programming pass, the worked register
// values of the programming pass for NTSC-M and PAL-B/D/G/H/I, PAL-M's level groups and
// register 0x8D on either chip revision, the control-word examples
// of the pass and of the output states, and the timing report handed to the host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "bench.h"
#include "expected.h"

namespace program_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The programming pass: "The complete order of a full pass in TvOn ..., with the width
// in bytes", entry by entry.
Sequence CompleteOrderOfAFullPassInTvOn(uint32_t chipRevision) {
    const bool has8D = chipRevision != 0;
    // write 0x7E (1); read 0x0C (2);
    Sequence order = {WriteOf(0x7E, 1), ReadOf(0x0C, 2)};
    // write 0x0C (2), 0x34 (2), 0x0A (2), 0x00 (2), 0x02 (2), 0x04 (2),
    // 0x06 (2), 0x08 (2), 0x38 (2);
    order +=
        {WriteOf(0x0C, 2), WriteOf(0x34, 2), WriteOf(0x0A, 2), WriteOf(0x00, 2), WriteOf(0x02, 2),
         WriteOf(0x04, 2), WriteOf(0x06, 2), WriteOf(0x08, 2), WriteOf(0x38, 2)};
    // 0x34 (2), 0x10 (4), 0x14 (4), 0x0C (2), 0x0C (2);
    order +=
        {WriteOf(0x34, 2), WriteOf(0x10, 4), WriteOf(0x14, 4), WriteOf(0x0C, 2), WriteOf(0x0C, 2)};
    // read 0x0C (2); write 0x0C (2);
    order += {ReadOf(0x0C, 2), WriteOf(0x0C, 2)};
    // 0x40 (4), 0x44 to 0x4D (1 each, ten registers),
    order += {WriteOf(0x40, 4)};
    for (uint8_t reg = 0x44; reg <= 0x4D; ++reg) {
        order += {WriteOf(reg, 1)};
    }
    // 0x50 (2), 0x57 (2), 0x65, 0x69, 0x6C, 0x71, 0x73, 0x74, 0x75 (1 each),
    // 0x7C (2), 0x8D (1, when the chip revision is not 0), 0x7E (1);
    order +=
        {WriteOf(0x50, 2), WriteOf(0x57, 2), WriteOf(0x65, 1), WriteOf(0x69, 1), WriteOf(0x6C, 1),
         WriteOf(0x71, 1), WriteOf(0x73, 1), WriteOf(0x74, 1), WriteOf(0x75, 1), WriteOf(0x7C, 2)};
    if (has8D) {
        order += {WriteOf(0x8D, 1)};
    }
    order += {WriteOf(0x7E, 1)};
    // 0x24 (2), 0x26 (2), 0x47 (1), 0x74 (1), 0x8D (1, when the chip
    // revision is not 0), 0x45 (1);
    order += {WriteOf(0x24, 2), WriteOf(0x26, 2), WriteOf(0x47, 1), WriteOf(0x74, 1)};
    if (has8D) {
        order += {WriteOf(0x8D, 1)};
    }
    order += {WriteOf(0x45, 1)};
    // 0x4E (2), 0x5E (2), 0x60 (1), 0x62 (1);
    order += {WriteOf(0x4E, 2), WriteOf(0x5E, 2), WriteOf(0x60, 1), WriteOf(0x62, 1)};
    // the TimingCallback;
    order += {TimingCallback()};
    // then 50 pairs of writes to 0x34 (2 each).
    for (int pair = 0; pair < 50; ++pair) {
        order += {WriteOf(0x34, 2), WriteOf(0x34, 2)};
    }
    return order;
}

class CompleteOrderTest : public ProgramTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(CompleteOrderTest, IsTheListOfTheFullPass) {
    ASSERT_TRUE(Initialize({.revision = GetParam()}));

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(host_.Events(),
                ElementsAreArray(Matches(CompleteOrderOfAFullPassInTvOn(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(ChipRevisions, CompleteOrderTest, ::testing::Values(0x0000, kRevision),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("Revision0")
                                                    : std::string("RevisionNot0");
                         });

// ---------------------------------------------------------------------------
// Worked values
// ---------------------------------------------------------------------------

struct WorkedCase {
    const char* name;
    uint8_t address;  // picks the default standard
    const LevelValues* levels;
    const TimingValues* timing;
    // The register-0x0C example of a full pass, when 0x0C reads back as 0x001B.
    ControlWords control;

    friend void PrintTo(const WorkedCase& c, std::ostream* os) { *os << c.name; }
};

class WorkedValuesTest : public ProgramTest, public ::testing::WithParamInterface<WorkedCase> {};

TEST_P(WorkedValuesTest, FullPassWritesTheWorkedValues) {
    const WorkedCase& c = GetParam();
    ASSERT_TRUE(Initialize({.address = c.address}));
    chip().SetWord(0x0C, 0x001B);

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(
        host_.Events(),
        ElementsAreArray(Matches(FullPassInTvOn(*c.timing, *c.levels, c.control, kRevision))));
    EXPECT_EQ(record()->PositionXMin, c.timing->positionXMin);
    EXPECT_EQ(record()->PositionXMax, c.timing->positionXMax);
    EXPECT_EQ(record()->PositionYMin, c.timing->positionYMin);
    EXPECT_EQ(record()->PositionYMax, c.timing->positionYMax);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultSettings, WorkedValuesTest,
    ::testing::Values(
        // 0x0038; 0x003C, 0x0038; read 0x0038, write 0x0020.
        WorkedCase{
            "NtscM",
            kAddressNtscM,
            &kNtscMLevels,
            &kNtscM800x600,
            {.scalerRead = 0x001B, .saved = 0x0038, .formatRead = 0x0038, .formatWritten = 0x0020}},
        // Lines625: 0x0138; 0x013C, 0x0138; read 0x0138, write 0x0120.
        WorkedCase{"PalBDGHI",
                   kAddressPal,
                   &kPalLevels,
                   &kPal800x600,
                   {.scalerRead = 0x001B,
                    .saved = 0x0138,
                    .formatRead = 0x0138,
                    .formatWritten = 0x0120}}),
    [](const auto& info) { return std::string(info.param.name); });

// The programming pass: the worked example of register 0x0C, written out as documented
// says it.
TEST_F(ProgramTest, ControlWordOfAFullPassWhenItReadsBack001BOnNtscM) {
    ASSERT_TRUE(Initialize({.address = kAddressNtscM}));
    chip().SetWord(0x0C, 0x001B);

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(WritesTo(host_.Events(), 0x0C),
                ElementsAreArray(AccessMatches({W(0x0C, 0x0038, 2),  // scaler group
                                                W(0x0C, 0x003C, 2), W(0x0C, 0x0038, 2),  // clock
                                                W(0x0C, 0x0020, 2)})));  // output format
}

TEST_F(ProgramTest, ControlWordOfAFullPassWhenItReadsBack001BOnPal) {
    ASSERT_TRUE(Initialize({.address = kAddressPal}));
    chip().SetWord(0x0C, 0x001B);

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(WritesTo(host_.Events(), 0x0C),
                ElementsAreArray(AccessMatches({W(0x0C, 0x0138, 2), W(0x0C, 0x013C, 2),
                                                W(0x0C, 0x0138, 2), W(0x0C, 0x0120, 2)})));
}

// ---------------------------------------------------------------------------
// The control-word example: the values written to 0x0C when Initialize hands
// an encoder holding 0x001B to SetOutputState, OutputFormat 3.
// ---------------------------------------------------------------------------

struct StartCase {
    const char* name;
    uint32_t state;
    uint8_t address;
    // Every write of 0x0C during Initialize: start-up's 0x001B, then the
    // enable sequence, the programming pass, and step 10 or 12.
    std::vector<uint32_t> controlWrites;

    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class ControlWordOnStartTest : public ProgramTest,
                               public ::testing::WithParamInterface<StartCase> {};

TEST_P(ControlWordOnStartTest, IsTheSequenceOfEachStartState) {
    const StartCase& c = GetParam();
    CreateDevice({.outputState = c.state, .address = c.address});

    EXPECT_EQ(device().Initialize(), TR917_TRUE);
    Sequence expected;
    for (uint32_t value : c.controlWrites) {
        expected += {W(0x0C, value, 2)};
    }
    EXPECT_THAT(WritesTo(host_.Events(), 0x0C), ElementsAreArray(AccessMatches(expected)));
    EXPECT_EQ(record()->OutputState, c.state);
}

// Each row: start-up's 0x001B | the enable sequence | the pass (scaler group;
// clock pulse; output-format group) | step 10 or 12. For PAL-B/D/G/H/I,
// 0x0100 is added to the pass and step-10 columns.
INSTANTIATE_TEST_SUITE_P(
    RequestedStates, ControlWordOnStartTest,
    // clang-format off
    ::testing::Values(
        StartCase{"TvOnNtscM", TvOn, kAddressNtscM,
                  {0x001B, 0x0019, 0x0018, 0x0038, 0x003C, 0x0038, 0x0020, 0x0020}},
        StartCase{"TvBlankNtscM", TvBlank, kAddressNtscM,
                  {0x001B, 0x0019, 0x0018, 0x0038, 0x003C, 0x0038, 0x0020, 0x0020}},
        StartCase{"TvOffNtscM", TvOff, kAddressNtscM,
                  {0x001B, 0x0019, 0x0018, 0x0038, 0x003C, 0x0038,         0x0038}},
        StartCase{"TvDisabledNtscM", TvDisabled, kAddressNtscM,
                  {0x001B,                                                 0x001B}},
        StartCase{"TvOnPal", TvOn, kAddressPal,
                  {0x001B, 0x0019, 0x0018, 0x0138, 0x013C, 0x0138, 0x0120, 0x0120}},
        StartCase{"TvBlankPal", TvBlank, kAddressPal,
                  {0x001B, 0x0019, 0x0018, 0x0138, 0x013C, 0x0138, 0x0120, 0x0120}},
        StartCase{"TvOffPal", TvOff, kAddressPal,
                  {0x001B, 0x0019, 0x0018, 0x0138, 0x013C, 0x0138,         0x0138}},
        StartCase{"TvDisabledPal", TvDisabled, kAddressPal,
                  {0x001B,                                                 0x001B}}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// TvBlank's blanking writes come after the pass and before step 10: 0x4B and
// 0x4C to 0, the white level to the black level (0x0047 with the defaults).
TEST_F(ProgramTest, StartingInTvBlankBlanksBeforeTheOutputBits) {
    CreateDevice({.outputState = TvBlank});

    EXPECT_EQ(device().Initialize(), TR917_TRUE);
    const std::vector<sim::Event>& events = host_.Events();
    ASSERT_GE(events.size(), 6u);
    EXPECT_THAT(
        std::vector<sim::Event>(events.end() - 6, events.end()),
        ElementsAreArray(Matches({W(0x4B, 0x00, 1), W(0x4C, 0x00, 1), R(0x4E, 0x0047, 2),
                                  W(0x5E, 0x0047, 2), R(0x0C, 0x0020, 2), W(0x0C, 0x0020, 2)})));
}

// ---------------------------------------------------------------------------
// PAL-M
// ---------------------------------------------------------------------------

// A full pass for PAL-M: the video, filter and level groups with PAL-M's
// values, then the TimingCallback and the closing strobes; register 0x8D
// with the luma filter byte 29 (0 with the filter off), once in the video
// group and once in the filter group, and never on a chip of revision 0.
struct PalMCase {
    const char* name;
    uint16_t revision;
    uint32_t lumaFilter;
    std::vector<uint32_t> writesOf8D;

    friend void PrintTo(const PalMCase& c, std::ostream* os) { *os << c.name; }
};

class PalMPassTest : public ProgramTest, public ::testing::WithParamInterface<PalMCase> {};

TEST_P(PalMPassTest, WritesPalMsLevelsAnd8DAsTheChipHasIt) {
    const PalMCase& c = GetParam();
    ASSERT_TRUE(Initialize({.revision = c.revision}));
    record()->TvStandard = VP_TV_STANDARD_PAL_M;
    state().LumaFilter = c.lumaFilter;
    LevelValues levels = kPalMLevels;
    for (RegisterValues* group : {&levels.video, &levels.filter}) {
        for (RegisterValue& v : *group) {
            if (v.reg == 0x8D && c.lumaFilter == 0) v.value = 0;
        }
    }

    ASSERT_EQ(device().ApplySettings(), TR917_TRUE);
    const Sequence tail = VideoGroup(levels, c.revision) + FilterGroup(levels, c.revision) +
                          LevelGroup(levels, c.revision) + Sequence{TimingCallback()} +
                          ClosingStrobes();
    const std::vector<sim::Event>& events = host_.Events();
    ASSERT_GE(events.size(), tail.size());
    EXPECT_THAT(std::vector<sim::Event>(events.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                        events.end()),
                ElementsAreArray(Matches(tail)));
    std::vector<uint32_t> written;
    for (const sim::Access& a : WritesTo(events, 0x8D)) {
        EXPECT_EQ(a.width, 1u);
        written.push_back(a.value);
    }
    EXPECT_EQ(written, c.writesOf8D);
    if (c.revision != 0) EXPECT_EQ(chip().Word(0x8D, 1), c.writesOf8D.back());
}

INSTANTIATE_TEST_SUITE_P(
    ChipRevisionsAndLumaFilter, PalMPassTest,
    ::testing::Values(PalMCase{"RevisionNot0", kRevision, 1, {0x1D, 0x1D}},
                      PalMCase{"RevisionNot0LumaFilterOff", kRevision, 0, {0x00, 0x00}},
                      PalMCase{"Revision0", 0x0000, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The timing report
// ---------------------------------------------------------------------------

TEST_F(ProgramTest, TimingReportOfNtscM800x600) {
    ASSERT_TRUE(Initialize({.address = kAddressNtscM}));

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    // The timing report: totals, active sizes, blanking at the active size and
    // the total, sync start and start + width (64, 2), flags 0x85.
    const TimingReport expected = {.HorizontalTotal = 1056,
                                   .HorizontalActive = 800,
                                   .HorizontalBlankStart = 800,
                                   .HorizontalBlankEnd = 1056,
                                   .HorizontalSyncStart = 894,
                                   .HorizontalSyncEnd = 958,
                                   .VerticalTotal = 760,
                                   .VerticalActive = 600,
                                   .VerticalBlankStart = 600,
                                   .VerticalBlankEnd = 760,
                                   .VerticalSyncStart = 664,
                                   .VerticalSyncEnd = 666,
                                   .TimingFlags = 0x85};
    // The callback gets the DeviceRecord's own address and the constant 8.
    EXPECT_THAT(host_.Timings(), ElementsAre(sim::TimingCall{record(), expected, 8}));
}

TEST_F(ProgramTest, TimingReportOfPal800x600) {
    ASSERT_TRUE(Initialize({.address = kAddressPal}));

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(host_.Timings(), ElementsAre(sim::TimingCall{record(), kPal800x600.report, 8}));
}

TEST_F(ProgramTest, TimingCallbackReceivesTheRecordNotTheBusHandle) {
    ASSERT_TRUE(Initialize());
    host_.SetBusHandle(0x00C0FFEE);
    record()->BusHandle = 0x00C0FFEE;
    std::vector<DeviceRecord*> seen;
    std::vector<uint32_t> eights;
    host_.SetTimingHook([&](DeviceRecord* device, TimingReport*, uint32_t eight) {
        seen.push_back(device);
        eights.push_back(eight);
    });

    EXPECT_EQ(device().ApplySettings(), TR917_TRUE);
    EXPECT_THAT(seen, ElementsAre(record()));
    EXPECT_THAT(eights, ElementsAre(8u));
}

}  // namespace
}  // namespace program_test
