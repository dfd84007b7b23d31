// The register map against the module's own traffic: every access that
// start-up, the output states and the programming pass make is to a
// register of the map, at the map's width; and the control word's setters
// give the words of the output states.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "bench.h"
#include "bus/registers.h"

namespace program_test {
namespace {

namespace regs = tr917::regs;

TEST_F(ProgramTest, EveryAccessIsToARegisterOfTheMapAtItsWidth) {
    for (uint32_t state : {TvOn, TvBlank, TvOff, TvDisabled}) {
        for (uint16_t revision : {uint16_t{0}, kRevision}) {
            SCOPED_TRACE("output state " + std::to_string(state) + ", revision " +
                         std::to_string(revision));
            host_.ClearLogs();
            Start start;
            start.outputState = state;
            start.revision = revision;
            CreateDevice(start);
            ASSERT_EQ(device().Initialize(), TR917_TRUE);
            ASSERT_EQ(device().ApplySettings(), TR917_TRUE);
            size_t whole = 0;
            for (const sim::Access& a : host_.Accesses()) {
                if (!a.ok) {
                    continue;  // the probe at 0x94, where no chip answers
                }
                ++whole;
                const regs::Register* r = regs::Find(a.reg);
                ASSERT_NE(r, nullptr) << a;
                EXPECT_EQ(r->Width, a.width) << a << " (" << r->Name << ")";
            }
            EXPECT_GT(whole, 20u);
        }
    }
}

TEST(ControlWordTest, OutputFormatsSetTheirBitAlone) {
    struct Case {
        uint32_t format;
        uint32_t from;
        bool ok;
        uint32_t to;
    };
    const Case cases[] = {
        {1, 0x0438, true, 0x0030}, {2, 0x0438, true, 0x0028}, {3, 0x0438, true, 0x0020},
        {4, 0x0038, true, 0x0420}, {0, 0x0038, false, 0x0038}, {5, 0x0038, false, 0x0038},
    };
    for (const Case& c : cases) {
        regs::ControlWord word(c.from);
        EXPECT_EQ(word.set_output_format(c.format), c.ok) << "format " << c.format;
        EXPECT_EQ(word.raw(), c.to) << "format " << c.format;
    }
}

TEST(ControlWordTest, SettersChangeTheirFieldOnly) {
    EXPECT_EQ(regs::ControlWord(0x0420).set_output_off().raw(), 0x0038u);
    EXPECT_EQ(regs::ControlWord(0x0020).set_output_off().raw(), 0x0038u);
    EXPECT_EQ(regs::ControlWord(0x0138).set_clock(true).raw(), 0x013Cu);
    EXPECT_EQ(regs::ControlWord(0x013C).set_clock(false).raw(), 0x0138u);
    EXPECT_EQ(regs::ControlWord(0x0020).set_lines625(true).raw(), 0x0120u);
    EXPECT_EQ(regs::ControlWord(0x001B).set_disable(1).raw(), 0x0019u);
    EXPECT_EQ(regs::ControlWord(0x001B).disable(), 3u);
    EXPECT_EQ(regs::ControlWord().set_output(regs::ControlWord(0xFFFF)).raw(), 0x0418u);
}

}  // namespace
}  // namespace program_test
