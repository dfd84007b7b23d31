// SPDX-License-Identifier: MIT
// The scaler words and the timing report of a full pass at a spread of scan
// sizes, for every mode and standard, against the literal model of the
// timing (tests/setup/timing_model.h): what the chip receives in 0x00 to
// 0x38, 0x10 and 0x14, and what the host is told to generate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../setup/timing_model.h"
#include "bench.h"

namespace program_test {
namespace {

using tr917::test::ModelInputs;
using tr917::test::ModelTiming;

struct ModeSize {
    uint32_t Width, Height;
};
constexpr ModeSize kDesktops[] = {{640, 480}, {720, 480}, {720, 576}, {800, 600}};
// One TV-standard bit of each StandardIndex.
constexpr uint32_t kStandardBits[] = {VP_TV_STANDARD_NTSC_M, VP_TV_STANDARD_PAL_B,
                                      VP_TV_STANDARD_NTSC_M_J, VP_TV_STANDARD_PAL_M,
                                      VP_TV_STANDARD_PAL_N};

// Reg08 as the chip receives it: a stretch in the high byte, a shrink (or 0)
// as the low byte of its two's complement.
uint32_t SignedScaleWord(int32_t reg08) {
    return reg08 > 0 ? static_cast<uint32_t>(reg08) << 8 : static_cast<uint32_t>(reg08) & 0xFF;
}

class ScanSizePassTest : public ProgramTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ScanSizePassTest, WritesTheScalerWordsAndReportsTheTimingOfTheModel) {
    const int32_t mode = GetParam();
    ASSERT_TRUE(Initialize({.desktopWidth = kDesktops[mode].Width,
                            .desktopHeight = kDesktops[mode].Height}));
    for (int32_t standard = 0; standard < 5; ++standard) {
        for (int32_t size : tr917::test::kScanSizeSpread) {
            // The horizontal size runs the spread the other way round, so
            // that both axes meet every size but not always together.
            const ModelInputs in{mode, standard, 100, 54, -size, size};
            SCOPED_TRACE(tr917::test::Describe(in));
            record()->TvStandard = kStandardBits[standard];
            record()->PositionX = in.PositionX;
            record()->PositionY = in.PositionY;
            state().ScanSizeX = in.ScanSizeX;
            state().ScanSizeY = in.ScanSizeY;
            host_.ClearLogs();
            ASSERT_EQ(device().ApplySettings(), TR917_TRUE);

            const ModelTiming m = tr917::test::ModelTimingOf(in);
            EXPECT_EQ(chip().Word(0x00), static_cast<uint32_t>(m.Reg00));
            EXPECT_EQ(chip().Word(0x02), static_cast<uint32_t>(m.Reg02));
            EXPECT_EQ(chip().Word(0x04), static_cast<uint32_t>(m.Reg04));
            EXPECT_EQ(chip().Word(0x06), static_cast<uint32_t>(m.Reg06) & 0xFFFF);
            EXPECT_EQ(chip().Word(0x08), SignedScaleWord(m.Reg08));
            EXPECT_EQ(chip().Word(0x38), static_cast<uint32_t>(m.Reg38));
            EXPECT_EQ(chip().Word(0x10, 4), m.FramePixels);
            EXPECT_EQ(chip().Word(0x14, 4), m.FrameClocks);
            EXPECT_EQ(record()->PositionXMax, m.PositionXMax);
            EXPECT_EQ(record()->PositionYMax, m.PositionYMax);

            ASSERT_EQ(host_.Timings().size(), 1u);
            const TimingReport& r = host_.Timings()[0].report;
            const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
            const TimingReport want{u(m.HTotal),        u(m.Width),          u(m.Width),
                                    u(m.HTotal),        u(m.HSyncStart),     u(m.HSyncStart + 64),
                                    u(m.VTotal),        u(m.Height),         u(m.Height),
                                    u(m.VTotal),        u(m.VSyncStart),     u(m.VSyncStart + 2),
                                    0x85};
            EXPECT_EQ(std::memcmp(&r, &want, sizeof(r)), 0)
                << "VerticalTotal " << r.VerticalTotal << " (model " << want.VerticalTotal
                << "), VerticalSyncStart " << r.VerticalSyncStart << " (model "
                << want.VerticalSyncStart << "), HorizontalSyncStart " << r.HorizontalSyncStart
                << " (model " << want.HorizontalSyncStart << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ScanSizePassTest, ::testing::Range(0, 4),
                         [](const auto& info) { return "Mode" + std::to_string(info.param); });

}  // namespace
}  // namespace program_test
