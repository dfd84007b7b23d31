// SPDX-License-Identifier: MIT
// ReadRegister and WriteRegister through the simulated host: the exact bus
// steps of each access, refused widths, and every way an access can fail.
#include "bus/bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bench.h"
#include "sim/matchers.h"

namespace {

using interface_test::Bench;
using sim::Failed;
using sim::Receive;
using sim::Release;
using sim::Send;
using sim::Step;
using sim::Take;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Start value for read results. No case here reads this pattern from the chip, so finding it
// afterwards means that the access stored nothing.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

// Adds the take and the release that enclose a successful access, so the cases list just the byte
// steps.
std::vector<Step> Framed(const std::vector<Step>& steps) {
    std::vector<Step> all = {Take()};
    all.insert(all.end(), steps.begin(), steps.end());
    all.push_back(Release());
    return all;
}

// Keeps the low `width` bytes: 2 gives 0xFFFF. Widths from 4 up are handled apart, since shifting
// a 32-bit one by 32 or more is undefined.
uint32_t Mask(uint32_t width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// ---- The steps of successful accesses ----------------------------------------

struct AccessCase {
    const char* name;
    bool write;
    // Kept at 32 bits so that a case can set bits that the module must ignore, such as those in
    // 0xFFFFFF94.
    uint32_t encoderAddress;
    uint8_t reg;
    uint32_t value;  // the value written, or the chip's content to be read
    uint32_t width;
    std::vector<Step> steps;  // between the take and the release

    // GoogleTest finds this by argument lookup and prints the case name in failure messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }
};

class BusAccessStepsTest : public ::testing::TestWithParam<AccessCase> {};

// Compares the whole step list, so an extra, missing or reordered step fails as surely as a wrong
// byte, and then checks the effect on the chip or the result.
TEST_P(BusAccessStepsTest, MakesExactlyTheseStepsAndSucceeds) {
    const AccessCase& c = GetParam();
    // The chip sits at the write-form address, so 0x95 and 0xFFFFFF94 both place it at 0x94. The
    // raw word is then stored over the clean one that Bench had set.
    Bench bench(static_cast<uint8_t>(c.encoderAddress & 0xFEu));
    bench.device.state().EncoderAddress = c.encoderAddress;
    uint32_t result = kUntouched;
    bool ok;
    if (c.write) {
        ok = tr917::WriteRegister(bench.record(), c.reg, c.value, c.width);
    } else {
        bench.host.chip().SetWord(c.reg, c.value, c.width);
        ok = tr917::ReadRegister(bench.record(), c.reg, &result, c.width);
    }

    EXPECT_TRUE(ok);
    EXPECT_THAT(bench.host.Steps(), ElementsAreArray(Framed(c.steps)));
    if (c.write) {
        EXPECT_EQ(bench.host.chip().Word(c.reg, c.width), c.value & Mask(c.width));
        // The register just past the value must stay unwritten: one byte at 0x40 may not reach
        // 0x41.
        EXPECT_FALSE(bench.host.chip().Written(static_cast<uint8_t>(c.reg + c.width)));
    } else {
        EXPECT_EQ(result, c.value);
    }
    EXPECT_EQ(bench.record()->BusAddress, BUS_ADDRESS_IDLE);
    EXPECT_TRUE(sim::NoViolations(bench.host));
}

// Data goes low byte first, so 0x001B is sent as 0x1B and then 0x00. A write marks its last byte
// with flags 0x12. A read sends the register with 0x20, addresses the chip again in read form, and
// marks its last receive with 0x22.
INSTANTIATE_TEST_SUITE_P(
    Accesses, BusAccessStepsTest,
    ::testing::Values(
        AccessCase{"WriteControlWordAtD4", true, 0xD4, 0x0C, 0x001B, 2,
                   {Send(0xD4, 0x11), Send(0x0C, 0x10), Send(0x1B, 0x10), Send(0x00, 0x12)}},
        AccessCase{"WriteOneByteAt94", true, 0x94, 0x7E, 1, 1,
                   {Send(0x94, 0x11), Send(0x7E, 0x10), Send(0x01, 0x12)}},
        AccessCase{"WriteFourBytesAtD4", true, 0xD4, 0x40, 0x1F7CF021u, 4,
                   {Send(0xD4, 0x11), Send(0x40, 0x10), Send(0x21, 0x10), Send(0xF0, 0x10),
                    Send(0x7C, 0x10), Send(0x1F, 0x12)}},
        // Bits above the width are never sent.
        AccessCase{"WriteOneByteOfAWideValue", true, 0xD4, 0x40, 0x1F7CF021u, 1,
                   {Send(0xD4, 0x11), Send(0x40, 0x10), Send(0x21, 0x12)}},
        AccessCase{"WriteTwoBytesOfAWideValue", true, 0x94, 0x40, 0x1F7CF021u, 2,
                   {Send(0x94, 0x11), Send(0x40, 0x10), Send(0x21, 0x10), Send(0xF0, 0x12)}},
        // Only the low byte of EncoderAddress is used.
        AccessCase{"WriteWithHighBitsInTheAddressWord", true, 0xFFFFFF94u, 0x34, 0x8000, 2,
                   {Send(0x94, 0x11), Send(0x34, 0x10), Send(0x00, 0x10), Send(0x80, 0x12)}},
        AccessCase{"ReadProbeAt94", false, 0x94, 0x00, 0x05A5, 2,
                   {Send(0x94, 0x11), Send(0x00, 0x20), Send(0x95, 0x11), Receive(0xA5, 0x10),
                    Receive(0x05, 0x22)}},
        // b0 + b1 * 0x100 + b2 * 0x10000 + b3 * 0x1000000, high bits set to
        // catch sign extension.
        AccessCase{"ReadFourBytesAtD4", false, 0xD4, 0x10, 0xF4A39281u, 4,
                   {Send(0xD4, 0x11), Send(0x10, 0x20), Send(0xD5, 0x11), Receive(0x81, 0x10),
                    Receive(0x92, 0x10), Receive(0xA3, 0x10), Receive(0xF4, 0x22)}},
        // Address bytes are BusAddress with bit 0 cleared and set.
        AccessCase{"ReadWithBit0SetInTheAddress", false, 0x95, 0x32, 0x0102, 2,
                   {Send(0x94, 0x11), Send(0x32, 0x20), Send(0x95, 0x11), Receive(0x02, 0x10),
                    Receive(0x01, 0x22)}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Widths that are refused ---------------------------------------------------

struct WidthCase {
    bool write;
    uint32_t width;

    friend void PrintTo(const WidthCase& c, std::ostream* os) {
        *os << (c.write ? "write" : "read") << " of width " << c.width;
    }
};

class RefusedWidthTest : public ::testing::TestWithParam<WidthCase> {};

// A refused width must be caught before the bus is taken: no step is recorded, and neither the
// result nor BusAddress changes.
TEST_P(RefusedWidthTest, FailsWithoutAnyCallbackAndLeavesBusAddress) {
    const WidthCase& c = GetParam();
    Bench bench;
    // Neither the idle value nor the encoder address, so setting or resetting BusAddress would
    // show.
    bench.record()->BusAddress = 0x77;
    uint32_t result = kUntouched;
    const bool ok = c.write ? tr917::WriteRegister(bench.record(), 0x0C, 0x001B, c.width)
                            : tr917::ReadRegister(bench.record(), 0x0C, &result, c.width);
    EXPECT_FALSE(ok);
    EXPECT_THAT(bench.host.Steps(), IsEmpty());
    EXPECT_EQ(bench.record()->BusAddress, 0x77);
    EXPECT_EQ(result, kUntouched);
}

// The two directions differ: a single byte can be written, as WriteOneByteAt94 shows, but a read
// of width 1 is refused.
INSTANTIATE_TEST_SUITE_P(Widths, RefusedWidthTest,
                         ::testing::Values(WidthCase{true, 0}, WidthCase{true, 3},
                                           WidthCase{true, 8}, WidthCase{false, 1},
                                           WidthCase{false, 3}));

// ---- Failures ------------------------------------------------------------------

struct FailureCase {
    const char* name;
    bool write;
    uint8_t reg;
    uint32_t value;  // written, or the chip's content
    uint32_t width;
    // Counted from 1, separately from the byte steps.
    uint32_t failTake;  // the take that fails, 0 for none
    // Counted from 1 without the take. In a read, step 1 is the write-form address, 2 the
    // register, 3 the read-form address, and the data starts at 4; in a write, the data starts at
    // 3.
    uint32_t failStep;  // the byte step that fails, 0 for none
    uint8_t chipAddress;
    // Here the take and the release are listed in full, because the take itself may be the step
    // that fails.
    std::vector<Step> steps;
    std::vector<uint8_t> written;  // registers that the chip stored

    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class BusFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Whichever step fails, the access must make no further byte step, still release the bus, and
// leave the caller's result alone.
TEST_P(BusFailureTest, StopsAtTheFailureReleasesAndReportsFalse) {
    const FailureCase& c = GetParam();
    Bench bench;  // EncoderAddress 0x94
    // Moves only the chip; EncoderAddress stays at 0x94. A case that puts the chip at 0xD4
    // therefore gets no answer to its address byte.
    bench.host.chip().SetAddress(c.chipAddress);
    // Presetting the content does not count as a write by the module, so `written` can be empty
    // even for registers filled here.
    bench.host.chip().SetWord(c.reg, c.value, c.width);
    if (c.failTake != 0) {
        bench.host.FailTake(c.failTake);
    }
    if (c.failStep != 0) {
        bench.host.FailStep(c.failStep);
    }
    uint32_t result = kUntouched;
    const bool ok = c.write ? tr917::WriteRegister(bench.record(), c.reg, c.value, c.width)
                            : tr917::ReadRegister(bench.record(), c.reg, &result, c.width);

    EXPECT_FALSE(ok);
    // The release is expected even after a failed take.
    EXPECT_THAT(bench.host.Steps(), ElementsAreArray(c.steps));
    // A read stores its result only when complete: ReadFailsAtTheLastByte has already received
    // 0xA5, yet none of it may show up here.
    EXPECT_EQ(result, kUntouched);
    EXPECT_THAT(bench.host.chip().WrittenRegisters(), ElementsAreArray(c.written));
    EXPECT_EQ(bench.record()->BusAddress, BUS_ADDRESS_IDLE);
    EXPECT_TRUE(sim::NoViolations(bench.host));
}

// FourByteWriteFailsAtTheSecondDataByte sends 0x94, 0x40 and 0x21 as steps 1 to 3, and step 4,
// 0xF0, fails. The byte 0x21 is already in register 0x40 and is not undone, so a failed write can
// leave a value partly stored.
INSTANTIATE_TEST_SUITE_P(
    Failures, BusFailureTest,
    ::testing::Values(
        FailureCase{"TakeFailsOnWrite", true, 0x0C, 0x001B, 2, 1, 0, 0x94,
                    {Failed(Take()), Release()}, {}},
        FailureCase{"TakeFailsOnRead", false, 0x0C, 0x001B, 2, 1, 0, 0x94,
                    {Failed(Take()), Release()}, {}},
        FailureCase{"NoChipAtTheAddress", true, 0x0C, 0x001B, 2, 0, 0, 0xD4,
                    {Take(), Failed(Send(0x94, 0x11)), Release()}, {}},
        FailureCase{"ReadFailsAtTheRegisterByte", false, 0x00, 0x05A5, 2, 0, 2, 0x94,
                    {Take(), Send(0x94, 0x11), Failed(Send(0x00, 0x20)), Release()}, {}},
        FailureCase{"ReadFailsAtTheReadFormAddress", false, 0x00, 0x05A5, 2, 0, 3, 0x94,
                    {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Failed(Send(0x95, 0x11)),
                     Release()},
                    {}},
        FailureCase{"ReadFailsAtTheLastByte", false, 0x00, 0x05A5, 2, 0, 5, 0x94,
                    {Take(), Send(0x94, 0x11), Send(0x00, 0x20), Send(0x95, 0x11),
                     Receive(0xA5, 0x10), Failed(Receive(sim::Host::kFailedReceiveData, 0x22)),
                     Release()},
                    {}},
        FailureCase{"FourByteWriteFailsAtTheSecondDataByte", true, 0x40, 0x1F7CF021u, 4, 0, 4,
                    0x94,
                    {Take(), Send(0x94, 0x11), Send(0x40, 0x10), Send(0x21, 0x10),
                     Failed(Send(0xF0, 0x10)), Release()},
                    {0x40}},
        FailureCase{"WriteFailsAtTheRegisterByte", true, 0x0C, 0x001B, 2, 0, 2, 0x94,
                    {Take(), Send(0x94, 0x11), Failed(Send(0x0C, 0x10)), Release()}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What the host may do to the request ----------------------------------------

TEST(BusAccessTest, OnlyByte8OfAReceiveCounts) {
    Bench bench;
    bench.host.chip().SetWord(0x10, 0x8192A3B4u, 4);
    // Makes the simulated host put 0xFF bytes into the request on a receive. If the module used
    // more than the one data byte, they would turn up in the values below.
    bench.host.SetReceiveGarbage({{0xFF, 0xFF, 0xFF}});
    uint32_t two = kUntouched;
    uint32_t four = kUntouched;
    EXPECT_TRUE(tr917::ReadRegister(bench.record(), 0x10, &two, 2));
    EXPECT_TRUE(tr917::ReadRegister(bench.record(), 0x10, &four, 4));
    EXPECT_EQ(two, 0xA3B4u);
    EXPECT_EQ(four, 0x8192A3B4u);
    EXPECT_TRUE(sim::NoViolations(bench.host));
}

TEST(BusAccessTest, BusAddressHoldsTheEncoderAddressDuringTheAccess) {
    Bench bench(0xD4);
    // Bit 8 lies above what BusAddress can hold; only 0xD4 may be seen there.
    bench.device.state().EncoderAddress = 0x1D4;
    std::vector<uint8_t> seen;
    bench.host.SetStepHook([&](const Step&) { seen.push_back(bench.record()->BusAddress); });
    uint32_t result = 0;
    ASSERT_TRUE(tr917::ReadRegister(bench.record(), 0x0C, &result, 2));
    // Seven entries: the take, three sends, two receives and the release. BusAddress is thus set
    // before the take and goes back to idle only after the release.
    EXPECT_THAT(seen, ElementsAre(0xD4, 0xD4, 0xD4, 0xD4, 0xD4, 0xD4, 0xD4));
    EXPECT_EQ(bench.record()->BusAddress, BUS_ADDRESS_IDLE);
}

TEST(BusAccessTest, AddressBytesComeFromBusAddressWhenSent) {
    // A host that moves BusAddress during the take redirects the access.
    Bench bench(0xD4);
    // No chip answers at 0x94, so the read can succeed only if the address set during the take is
    // the one that is sent.
    bench.device.state().EncoderAddress = 0x94;
    bench.host.SetStepHook([&](const Step& step) {
        if (step.kind == Step::Kind::kTake) {
            bench.record()->BusAddress = 0xD4;
        }
    });
    uint32_t result = 0;
    EXPECT_TRUE(tr917::ReadRegister(bench.record(), 0x0C, &result, 2));
    // Both address bytes follow the moved value: 0xD4 in write form, then 0xD5 with bit 0 set. The
    // data is zero because nothing was stored in these registers.
    EXPECT_THAT(bench.host.Steps(),
                ElementsAreArray(Framed({Send(0xD4, 0x11), Send(0x0C, 0x20), Send(0xD5, 0x11),
                                         Receive(0x00, 0x10), Receive(0x00, 0x22)})));
}

}  // namespace
