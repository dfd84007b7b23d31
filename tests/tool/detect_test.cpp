// SPDX-License-Identifier: MIT
// tr917 detect on the simulated chip: the module's presence test at both
// addresses, what answered, and the exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using tool_test::RunTool;

// Runs detect through RunTool against the simulated chip, placed at 0x94, at 0xD4 or nowhere, and
// checks the exit status together with the JSON and text output. The table rows pair a chip
// position with the answer expected at both addresses, so a hit at the wrong address fails as well
// as a miss. The two later tests pin the text of a failed run and of a traced probe.
struct DetectCase {
    const char* chip;  // --chip-address
    int status;
    nlohmann::json found;
    bool answered94;
    bool answeredD4;
};

TEST(DetectTest, SaysWhatAnsweredAtEachAddress) {
    // The JSON gives the address in decimal: 0x94 is 148 and 0xD4 is 212. The nullptr becomes a
    // JSON null, which differs from a missing hit reported as 0.
    const DetectCase cases[] = {
        {"0x94", 0, 148, true, false},
        {"0xD4", 0, 212, false, true},
        {"none", 1, nullptr, false, false},
    };
    for (const DetectCase& c : cases) {
        const auto r = RunTool({"detect", "--chip-address", c.chip, "--json"});
        EXPECT_EQ(r.status, c.status) << c.chip;
        const nlohmann::json doc = r.Json();
        EXPECT_EQ(doc["found"], c.found) << c.chip;
        ASSERT_EQ(doc["addresses"].size(), 2u) << c.chip;
        EXPECT_EQ(doc["addresses"][0]["answered"], c.answered94) << c.chip;
        EXPECT_EQ(doc["addresses"][1]["answered"], c.answeredD4) << c.chip;
        EXPECT_EQ(doc["addresses"][0]["tr917"], c.answered94) << c.chip;
        EXPECT_EQ(doc["addresses"][1]["tr917"], c.answeredD4) << c.chip;
    }
}

TEST(DetectTest, NoAnswerIsOneErrorLine) {
    const auto r = RunTool({"detect", "--chip-address", "none"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.ErrLines(), ::testing::ElementsAre(::testing::HasSubstr(
                                  "tr917 detect: no TR917 answered at 0x94 or 0xD4")));
    EXPECT_THAT(r.out, ::testing::HasSubstr("0x94 (7-bit 0x4a): nothing answered"));
}

TEST(DetectTest, TraceListsTheProbe) {
    const auto r = RunTool({"detect", "--trace"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One unbroken string, so no other access may come between the three: write 0x05A5 (1445),
    // read it back, restore the 0x0000 that was there.
    EXPECT_THAT(r.out, ::testing::HasSubstr("W 0x00 <- 0x05A5 (2), was 0x0000  scaler-00=1445\n"
                                            "       R 0x00 -> 0x05A5 (2)  scaler-00=1445\n"
                                            "       W 0x00 <- 0x0000 (2), was 0x05A5  scaler-00=0\n"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("Initialize would use 0x94, with the default "
                                            "standard PAL-B"));
}

}  // namespace
