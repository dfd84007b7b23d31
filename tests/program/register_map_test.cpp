// SPDX-License-Identifier: MIT
// The register map against the module's own traffic: every access that
// start-up, the output states and the programming pass make is to a
// register of the map, at the map's width; a pass's accesses are the
// steps of the map's register groups, in order; and the control word's
// setters give the words of the output states.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "bus/registers.h"

namespace program_test {
namespace {

namespace regs = tr917::regs;

TEST_F(ProgramTest, EveryAccessIsToARegisterOfTheMapAtItsWidth) {
    // Covers each state on an unrevised chip, revision 0, and on a revised one, as both decide
    // which accesses are made.
    for (uint32_t state : {TvOn, TvBlank, TvOff, TvDisabled}) {
        for (uint16_t revision : {uint16_t{0}, kRevision}) {
            SCOPED_TRACE("output state " + std::to_string(state) + ", revision " +
                         std::to_string(revision));
            // The log is cleared before the device is created and Initialize is called on the
            // device itself, so that the start-up accesses stay in the log and are checked too.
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
                // Has to end the test, since the next line reads through the pointer.
                ASSERT_NE(r, nullptr) << a;
                EXPECT_EQ(r->Width, a.width) << a << " (" << r->Name << ")";
            }
            // Keeps the loop from passing on a log that is empty or holds only failed accesses.
            EXPECT_GT(whole, 20u);
        }
    }
}

const regs::RegisterGroup& GroupNamed(const std::string& name) {
    for (const regs::RegisterGroup& g : regs::kPassGroups) {
        if (name == g.Name) return g;
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and the first group is returned just to have a valid reference.
    ADD_FAILURE() << "no group " << name;
    return regs::kPassGroups[0];
}

// The accesses from `at` on are the steps of `group` (those of a revised
// chip only when `revised`); `at` moves past them.
void ExpectSteps(const std::vector<sim::Access>& accesses, size_t& at,
                 const regs::RegisterGroup& group, bool revised) {
    for (uint8_t i = 0; i < group.StepCount; ++i) {
        const regs::GroupStep& step = group.Steps[i];
        // A skipped step must not move `at`, because an unrevised chip gets no access for it.
        if (step.RevisedOnly && !revised) continue;
        SCOPED_TRACE(std::string(group.Name) + " step " + std::to_string(i));
        ASSERT_LT(at, accesses.size());
        // `at` belongs to the caller and carries on from group to group, which is how the order of
        // the groups is checked as well as that of the steps.
        const sim::Access& a = accesses[at++];
        EXPECT_EQ(a.reg, step.Reg->Number) << a;
        EXPECT_EQ(a.op, step.Read ? sim::Access::Op::kRead : sim::Access::Op::kWrite) << a;
        // Only the bits under the mask are fixed by the map. Bits outside it may hold any value,
        // such as those that depend on the mode or standard.
        EXPECT_EQ(a.value & step.Mask, step.Bits) << a;
    }
}

TEST_F(ProgramTest, APassIsTheStepsOfItsRegisterGroupsInOrder) {
    struct Case {
        uint32_t state;
        uint16_t revision;
        tr917::ChangeFlags flags;
        std::vector<std::string> groups;  // "strobes" stands for its fifty pairs
    };
    const std::vector<std::string> full = {"scaler", "clock", "output-format", "video",
                                           "filter", "level", "strobes"};
    // With all flags set, the output state alone picks the groups: TvOff drops output-format and
    // video, and TvDisabled keeps only filter and level. With a single flag in TvOn, just the
    // group that flag belongs to may run.
    const Case cases[] = {
        {TvOn, kRevision, 0xFFFFFFFF, full},
        {TvOn, 0, 0xFFFFFFFF, full},
        {TvBlank, kRevision, 0xFFFFFFFF, full},
        {TvOff, kRevision, 0xFFFFFFFF, {"scaler", "clock", "filter", "level", "strobes"}},
        {TvDisabled, kRevision, 0xFFFFFFFF, {"filter", "level"}},
        {TvOn, kRevision, VP_FLAGS_FLICKER, {"filter"}},
        {TvOn, 0, VP_FLAGS_FLICKER, {"filter"}},
        {TvOn, kRevision, VP_FLAGS_BRIGHTNESS, {"level"}},
        {TvOn, kRevision, CHANGE_OUTPUT_FORMAT, {"output-format"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("output state " + std::to_string(c.state) + ", revision " +
                     std::to_string(c.revision) + ", flags " + std::to_string(c.flags));
        Start start;
        start.outputState = c.state;
        start.revision = c.revision;
        ASSERT_TRUE(Initialize(start));
        ASSERT_TRUE(Program(c.flags));
        const std::vector<sim::Access> accesses = host_.Accesses();
        size_t at = 0;
        for (const std::string& name : c.groups) {
            const regs::RegisterGroup& g = GroupNamed(name);
            // A repeating group is listed once in the map but run fifty times in a pass.
            const int times = g.Repeats ? 50 : 1;
            for (int k = 0; k < times; ++k) ExpectSteps(accesses, at, g, c.revision != 0);
        }
        // ExpectSteps only notices missing or wrong accesses; this catches extra ones after the
        // last group.
        EXPECT_EQ(at, accesses.size());
        // The old device is dropped before the next round calls Initialize with other start
        // values.
        device_.reset();
    }
}

TEST(ControlWordTest, OutputFormatsSetTheirBitAlone) {
    struct Case {
        uint32_t format;
        uint32_t from;
        bool ok;
        uint32_t to;
    };
    // A good format clears 0x0418 and 0x0020 before setting its own bits: format 2 turns 0x0438
    // into 0x0028. Formats 0 and 5 must return false and leave 0x0038 as it was.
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
    // Switching off clears 0x0400 as well as setting 0x0018, so 0x0420 and 0x0020 both end at
    // 0x0038.
    EXPECT_EQ(regs::ControlWord(0x0420).set_output_off().raw(), 0x0038u);
    EXPECT_EQ(regs::ControlWord(0x0020).set_output_off().raw(), 0x0038u);
    EXPECT_EQ(regs::ControlWord(0x0138).set_clock(true).raw(), 0x013Cu);
    EXPECT_EQ(regs::ControlWord(0x013C).set_clock(false).raw(), 0x0138u);
    EXPECT_EQ(regs::ControlWord(0x0020).set_lines625(true).raw(), 0x0120u);
    // The disable field is the two low bits: 0x001B holds 3 there, and setting it to 1 leaves
    // 0x0018 above it untouched.
    EXPECT_EQ(regs::ControlWord(0x001B).set_disable(1).raw(), 0x0019u);
    EXPECT_EQ(regs::ControlWord(0x001B).disable(), 3u);
    // From a source with all bits set, only 0x0418 is taken over, so 0x0020 is not part of the
    // field that set_output copies.
    EXPECT_EQ(regs::ControlWord().set_output(regs::ControlWord(0xFFFF)).raw(), 0x0418u);
}

}  // namespace
}  // namespace program_test
