// SPDX-License-Identifier: MIT
// DetectEncoder through the simulated host: the register accesses for each
// starting control word, a probe register that does not read back, and
// failures on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bench.h"
#include "sim/matchers.h"

namespace {

using interface_test::Bench;
using interface_test::kBusAddressOffset;
using sim::FailedAccess;
using sim::FailedRead;
using sim::FailedWrite;
using sim::Read;
using sim::Write;
using ::testing::ElementsAreArray;

using AccessList = std::vector<::testing::Matcher<const sim::Access&>>;

constexpr uint16_t kSavedProbe = 0x1234;

// The probe of register 0x00 when it reads back, saving and restoring 0x1234.
AccessList Probe() {
    return {Read(0x00, kSavedProbe, 2), Write(0x00, 0x05A5, 2), Read(0x00, 0x05A5, 2),
            Write(0x00, kSavedProbe, 2)};
}
// The probe of a register 0x00 that always reads `stuck`.
AccessList StuckProbe(uint16_t stuck) {
    return {Read(0x00, stuck, 2), Write(0x00, 0x05A5, 2), Read(0x00, stuck, 2),
            Write(0x00, stuck, 2)};
}
AccessList Join(AccessList a, const AccessList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DetectCase {
    const char* name;
    uint16_t control;  // register 0x0C at the start
    std::optional<uint16_t> stuckProbe;
    uint32_t failTake;  // 0: none
    uint32_t failStep;  // 0: none
    uint8_t chipAddress;
    AccessList accesses;
    bool detected;
    uint16_t controlAfter;
    uint16_t probeAfter;  // what register 0x00 stores afterwards

    friend void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }
};

class DetectEncoderTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectEncoderTest, MakesTheseAccessesAndLeavesTheRecordAlone) {
    const DetectCase& c = GetParam();
    Bench bench;  // EncoderAddress 0x94
    sim::Chip& chip = bench.host.chip();
    chip.SetAddress(c.chipAddress);
    chip.SetWord(0x0C, c.control);
    chip.SetWord(0x00, kSavedProbe);
    chip.SetProbeStuck(c.stuckProbe);
    if (c.failTake != 0) {
        bench.host.FailTake(c.failTake);
    }
    if (c.failStep != 0) {
        bench.host.FailStep(c.failStep);
    }
    std::vector<uint8_t> expectedRecord = bench.Bytes();
    expectedRecord[kBusAddressOffset] = BUS_ADDRESS_IDLE;

    EXPECT_EQ(bench.device.DetectEncoder(), c.detected ? TR917_TRUE : TR917_FALSE);
    EXPECT_THAT(bench.host.Accesses(), ElementsAreArray(c.accesses));
    EXPECT_EQ(chip.Word(0x0C), c.controlAfter);
    EXPECT_EQ(chip.Word(0x00), c.probeAfter);
    EXPECT_EQ(bench.Bytes(), expectedRecord);
    EXPECT_TRUE(sim::NoViolations(bench.host));
}

INSTANTIATE_TEST_SUITE_P(
    ControlWords, DetectEncoderTest,
    ::testing::Values(
        DetectCase{"Disabled001B", 0x001B, std::nullopt, 0, 0, 0x94,
                   Join(Join({Read(0x0C, 0x001B, 2), Write(0x0C, 0x0019, 2),
                              Write(0x0C, 0x0018, 2)},
                             Probe()),
                        {Write(0x0C, 0x001B, 2)}),
                   true, 0x001B, kSavedProbe},
        DetectCase{"OnlyBit0Set0019", 0x0019, std::nullopt, 0, 0, 0x94,
                   Join(Join({Read(0x0C, 0x0019, 2), Write(0x0C, 0x001B, 2),
                              Write(0x0C, 0x0019, 2), Write(0x0C, 0x0018, 2)},
                             Probe()),
                        {Write(0x0C, 0x0019, 2)}),
                   true, 0x0019, kSavedProbe},
        DetectCase{"OnlyBit1Set001A", 0x001A, std::nullopt, 0, 0, 0x94,
                   Join(Join({Read(0x0C, 0x001A, 2), Write(0x0C, 0x001B, 2),
                              Write(0x0C, 0x0019, 2), Write(0x0C, 0x0018, 2)},
                             Probe()),
                        {Write(0x0C, 0x001A, 2)}),
                   true, 0x001A, kSavedProbe},
        DetectCase{"Enabled0018", 0x0018, std::nullopt, 0, 0, 0x94,
                   Join({Read(0x0C, 0x0018, 2)}, Probe()), true, 0x0018, kSavedProbe},
        // Only bits 0 and 1 decide.
        DetectCase{"EnabledWithOtherBits0538", 0x0538, std::nullopt, 0, 0, 0x94,
                   Join({Read(0x0C, 0x0538, 2)}, Probe()), true, 0x0538, kSavedProbe},
        DetectCase{"DisabledWithOtherBits013B", 0x013B, std::nullopt, 0, 0, 0x94,
                   Join(Join({Read(0x0C, 0x013B, 2), Write(0x0C, 0x0019, 2),
                              Write(0x0C, 0x0018, 2)},
                             Probe()),
                        {Write(0x0C, 0x013B, 2)}),
                   true, 0x013B, kSavedProbe}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ProbeNotReadingBack, DetectEncoderTest,
    ::testing::Values(
        // Register 0x00 is restored before the comparison.
        DetectCase{"Enabled", 0x0018, 0xFFFF, 0, 0, 0x94,
                   Join({Read(0x0C, 0x0018, 2)}, StuckProbe(0xFFFF)), false, 0x0018, 0xFFFF},
        // The control word is then not restored: it stays enabled.
        DetectCase{"Disabled", 0x001B, 0x05A4, 0, 0, 0x94,
                   Join({Read(0x0C, 0x001B, 2), Write(0x0C, 0x0019, 2), Write(0x0C, 0x0018, 2)},
                        StuckProbe(0x05A4)),
                   false, 0x0018, 0x05A4}),
    [](const auto& info) { return std::string(info.param.name); });

// Step numbers count every byte step: a 2-byte read is 5 steps, a 2-byte
// write 4.
INSTANTIATE_TEST_SUITE_P(
    Failures, DetectEncoderTest,
    ::testing::Values(
        DetectCase{"FirstTakeFails", 0x001B, std::nullopt, 1, 0, 0x94, {FailedAccess()}, false,
                   0x001B, kSavedProbe},
        DetectCase{"NoChipAtTheAddress", 0x001B, std::nullopt, 0, 0, 0xD4, {FailedAccess()},
                   false, 0x001B, kSavedProbe},
        // Step 6: the address byte of the write that disables a half-disabled
        // control word before the enable sequence.
        DetectCase{"HalfDisabledWriteFails", 0x0019, std::nullopt, 0, 6, 0x94,
                   {Read(0x0C, 0x0019, 2), FailedAccess()}, false, 0x0019, kSavedProbe},
        // Step 10: the address byte of the second enable write.
        DetectCase{"EnableSequenceFails", 0x001B, std::nullopt, 0, 10, 0x94,
                   {Read(0x0C, 0x001B, 2), Write(0x0C, 0x0019, 2), FailedAccess()}, false, 0x0019,
                   kSavedProbe},
        // Step 18: the first data byte of the read-back; 0x00 keeps 0x05A5.
        DetectCase{"ReadBackFails", 0x0018, std::nullopt, 0, 18, 0x94,
                   {Read(0x0C, 0x0018, 2), Read(0x00, kSavedProbe, 2), Write(0x00, 0x05A5, 2),
                    FailedRead(0x00)},
                   false, 0x0018, 0x05A5},
        // Step 34: the first data byte of the final restore of 0x0C.
        DetectCase{"ControlRestoreFails", 0x001B, std::nullopt, 0, 34, 0x94,
                   Join(Join({Read(0x0C, 0x001B, 2), Write(0x0C, 0x0019, 2),
                              Write(0x0C, 0x0018, 2)},
                             Probe()),
                        {FailedWrite(0x0C)}),
                   false, 0x0018, kSavedProbe}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
