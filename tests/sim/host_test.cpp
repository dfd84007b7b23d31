// SPDX-License-Identifier: MIT
// The simulated host: how it answers steps, fault injection, the recorder and
// its printers, routing by bus handle, and the timing callback.
#include "sim/host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "raw_bus.h"
#include "sim/matchers.h"

namespace {

using sim::At;
using sim::Failed;
using sim::FailedAccess;
using sim::FailedRead;
using sim::FailedWrite;
using sim::Read;
using sim::Receive;
using sim::Release;
using sim::Send;
using sim::Take;
using sim::Timing;
using sim::Write;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class HostTest : public ::testing::Test {
protected:
    // Members are initialized before this body runs, so the bus already holds its handle; changing
    // the chip address does not affect it.
    HostTest() { host.chip().SetAddress(0x94); }

    // Must stay declared above the bus, whose initializer asks this host for its handle.
    sim::Host host;
    sim_test::RawBus bus{host.busHandle()};
};

// Follows one write and one read through three views: the chip's registers, the raw steps and the
// merged accesses. Words travel low byte first, so 0x001B goes out as 0x1B, 0x00 and 0x05A5 comes
// in as 0xA5, 0x05. The register and repeated address bytes appear among the steps but are folded
// into one entry per access.
TEST_F(HostTest, WellFormedAccessesReachTheChipAndAreRecorded) {
    host.chip().SetWord(0x00, 0x05A5);
    uint32_t value = 0;
    ASSERT_TRUE(bus.Write(0x94, 0x0C, 0x001B, 2));
    ASSERT_TRUE(bus.Read(0x94, 0x00, &value, 2));

    EXPECT_EQ(value, 0x05A5u);
    EXPECT_EQ(host.chip().Word(0x0C), 0x001Bu);
    EXPECT_THAT(host.Steps(),
                ElementsAre(Take(), Send(0x94, 0x11), Send(0x0C, 0x10), Send(0x1B, 0x10),
                            Send(0x00, 0x12), Release(), Take(), Send(0x94, 0x11),
                            Send(0x00, 0x20), Send(0x95, 0x11), Receive(0xA5, 0x10),
                            Receive(0x05, 0x22), Release()));
    EXPECT_THAT(host.Accesses(), ElementsAre(AllOf(Write(0x0C, 0x001B, 2), At(0x94)),
                                             Read(0x00, 0x05A5, 2)));
    EXPECT_TRUE(sim::NoViolations(host));
}

// The address byte is the last one sent; the failed access therefore knows its chip address but no
// register, and the take is still released. Moving the chip away and removing it altogether must
// look the same to the caller.
TEST_F(HostTest, UnansweredAddressFailsTheStepAndLeavesTheChipAlone) {
    host.chip().SetAddress(0xD4);
    EXPECT_FALSE(bus.Write(0x94, 0x0C, 0x001B, 2));
    host.chip().SetAddress(std::nullopt);
    EXPECT_FALSE(bus.Write(0xD4, 0x0C, 0x001B, 2));

    EXPECT_THAT(host.Steps(), ElementsAre(Take(), Failed(Send(0x94, 0x11)), Release(), Take(),
                                          Failed(Send(0xD4, 0x11)), Release()));
    EXPECT_THAT(host.Accesses(),
                ElementsAre(AllOf(FailedAccess(), At(0x94)), AllOf(FailedAccess(), At(0xD4))));
    EXPECT_THAT(host.chip().WrittenRegisters(), IsEmpty());
    EXPECT_TRUE(sim::NoViolations(host));
}

// The write before arming is not counted. From there on, the take for 0x11 is number 1 and the one
// for 0x12 is number 2, which fails; the fault is then spent and 0x13 goes through.
TEST_F(HostTest, FailTakeCountsTakesFromWhenArmed) {
    ASSERT_TRUE(bus.Write(0x94, 0x10, 1, 1));
    host.FailTake(2);
    EXPECT_TRUE(bus.Write(0x94, 0x11, 2, 1));
    EXPECT_FALSE(bus.Write(0x94, 0x12, 3, 1));
    EXPECT_TRUE(bus.Write(0x94, 0x13, 4, 1));

    // Reads 0 because the last write succeeded; the failure of the access before it must not
    // linger in the request.
    EXPECT_EQ(bus.request().Status, 0u);
    EXPECT_THAT(host.Accesses(), ElementsAre(Write(0x10, 1, 1), Write(0x11, 2, 1), FailedAccess(),
                                             Write(0x13, 4, 1)));
    EXPECT_FALSE(host.chip().Written(0x12));
    EXPECT_TRUE(sim::NoViolations(host));
}

// Without an argument the fault hits the next take. The release after it is still recorded, as a
// failed take is released like any other.
TEST_F(HostTest, FailedTakeReportsTheFailStatus) {
    host.FailTake();
    EXPECT_EQ(bus.Take(), sim::Host::kFailStatus);
    bus.Release();
    EXPECT_THAT(host.Steps(), ElementsAre(Failed(Take()), Release()));
}

// Byte steps alone are counted, not takes or releases. From arming on, step 1 is the address, 2
// the register, 3 the data byte 0x21 and 4 the byte 0xF0, which fails. The logged access therefore
// holds the single byte 0x21 with a width of 1, out of the four requested.
TEST_F(HostTest, FailStepCountsByteStepsAcrossAccesses) {
    ASSERT_TRUE(bus.Write(0x94, 0x20, 0x11, 1));  // 3 steps before arming
    host.FailStep(4);  // steps 1..4 of the next write: address, register, two data bytes
    EXPECT_FALSE(bus.Write(0x94, 0x40, 0x1F7CF021u, 4));
    EXPECT_TRUE(bus.Write(0x94, 0x50, 0xBEEF, 2));

    EXPECT_THAT(host.Accesses(), ElementsAre(Write(0x20, 0x11, 1), FailedWrite(0x40, 0x21, 1),
                                             Write(0x50, 0xBEEF, 2)));
    // The failed byte is not stored; the byte before it is.
    EXPECT_EQ(host.chip().Register(0x40), 0x21);
    EXPECT_FALSE(host.chip().Written(0x41));
    EXPECT_EQ(host.chip().Register(0x41), 0x00);
    EXPECT_TRUE(sim::NoViolations(host));
}

// Both counts start at the same point and run on across accesses, not from the previous fault. The
// second fault hits the data byte of the second write, so neither failed access has a data byte to
// show.
TEST_F(HostTest, SeveralArmedStepFaultsAllFire) {
    host.FailStep(2);
    host.FailStep(5);
    EXPECT_FALSE(bus.Write(0x94, 0x0C, 0x1B, 1));  // steps 1, 2 (fails)
    EXPECT_FALSE(bus.Write(0x94, 0x0C, 0x1B, 1));  // steps 3, 4, 5 (fails)
    EXPECT_TRUE(bus.Write(0x94, 0x0C, 0x1B, 1));
    EXPECT_THAT(host.Accesses(),
                ElementsAre(FailedWrite(0x0C), FailedWrite(0x0C), Write(0x0C, 0x1B, 1)));
}

// Steps 1 to 3 of a read are the address, the register byte and the repeated address, so step 4 is
// the first receive.
TEST_F(HostTest, FailedReceiveTakesNothingFromTheChip) {
    host.chip().SetWord(0x30, 0x4321);
    host.FailStep(4);  // the first data byte
    uint32_t value = 0x12345678;
    EXPECT_FALSE(bus.Read(0x94, 0x30, &value, 2));

    // The caller's variable must keep its old value on failure; it starts as a non-zero pattern so
    // that an overwrite would show.
    EXPECT_EQ(value, 0x12345678u);
    // Still at the register sent: a failed receive must not advance the pointer, or a later read
    // would skip a byte.
    EXPECT_EQ(host.chip().pointer(), 0x30);
    // The host leaves a recognizable filler, seen as 0xEE in the step log, in place of real data,
    // so that code using the byte despite the failure gives itself away.
    EXPECT_EQ(bus.request().Data, sim::Host::kFailedReceiveData);
    EXPECT_THAT(host.Accesses(), ElementsAre(FailedRead(0x30)));
    EXPECT_THAT(host.Steps(), ElementsAre(Take(), Send(0x94, 0x11), Send(0x30, 0x20),
                                          Send(0x95, 0x11), Failed(Receive(0xEE, 0x10)),
                                          Release()));
}

// Sends the steps one by one, because an access made through bus.Write ends at its first failed
// step and could not show what the host does with a byte sent after that.
TEST_F(HostTest, FailedStepsEndTheChipExchange) {
    host.FailStep(2);  // the register byte
    bus.Take();
    bus.Send(0x94, 0x11);
    bus.Send(0x0C, 0x10);
    bus.Send(0x55, 0x12);  // a violation, and refused
    bus.Release();
    EXPECT_FALSE(host.chip().Written(0x0C));
    EXPECT_THAT(host.Steps(), ElementsAre(Take(), Send(0x94, 0x11), Failed(Send(0x0C, 0x10)),
                                          Failed(Send(0x55, 0x12)), Release()));
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("after the host failed")));
}

// The value read must come from the data byte alone; were the neighbouring bytes mixed in, 0x05A5
// would not come out.
TEST_F(HostTest, ReceiveGarbageFillsBytes9To11AfterEachReceive) {
    host.chip().SetWord(0x00, 0x05A5);
    host.SetReceiveGarbage({{0xDE, 0xAD, 0xBE}});
    uint32_t value = 0;
    ASSERT_TRUE(bus.Read(0x94, 0x00, &value, 2));
    EXPECT_EQ(value, 0x05A5u);
    EXPECT_THAT(bus.request().DataHigh, ElementsAre(0xDE, 0xAD, 0xBE));
    EXPECT_TRUE(sim::NoViolations(host));

    // The filler is armed until it is cleared, unlike the counted faults, which are spent once
    // they fire. The second read then finds zeros in the same bytes.
    host.ClearFaults();
    ASSERT_TRUE(bus.Read(0x94, 0x00, &value, 2));
    EXPECT_THAT(bus.request().DataHigh, ElementsAre(0, 0, 0));
}

// Both faults are set to hit the very first take and the very first step, so one survivor would be
// enough to make the write fail.
TEST_F(HostTest, ClearFaultsDisarmsEverything) {
    host.FailTake(1);
    host.FailStep(1);
    host.ClearFaults();
    EXPECT_TRUE(bus.Write(0x94, 0x0C, 0x1B, 1));
}

TEST_F(HostTest, AccessThatNeverReleasedIsLoggedAtTheEndOfTheCall) {
    bus.Take();
    bus.Send(0x94, 0x11);
    bus.Send(0x0C, 0x10);
    bus.Send(0x1B, 0x12);
    // The access log is filled when an access closes, not byte by byte, so an open access does not
    // show yet although all its bytes went through.
    EXPECT_THAT(host.Accesses(), IsEmpty());
    // Stands for the end of the driver call: it closes the open access, logs it and reports the
    // take that was never released.
    host.FinishCall();
    // All bytes went through, but without a release the access is not ok.
    EXPECT_THAT(host.Accesses(), ElementsAre(Write(0x0C, 0x1B, 1)));
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("still taken")));
}

TEST_F(HostTest, ClearLogsEmptiesTheLogsButKeepsTheChip) {
    ASSERT_TRUE(bus.Write(0x94, 0x0C, 0x1B, 1));
    // Lets a test drop the traffic of its setup and then check just what follows, with the
    // register contents that the setup produced still in place.
    host.ClearLogs();
    EXPECT_THAT(host.Steps(), IsEmpty());
    EXPECT_THAT(host.Accesses(), IsEmpty());
    EXPECT_THAT(host.Events(), IsEmpty());
    EXPECT_EQ(host.chip().Register(0x0C), 0x1B);
}

TEST_F(HostTest, StepHookSeesEveryStepAfterItIsAnswered) {
    std::vector<sim::Step> seen;
    // The hook captures a local by reference, so no step may run on this host after the test body
    // has ended.
    host.SetStepHook([&](const sim::Step& step) { seen.push_back(step); });
    host.chip().SetAddress(0xD4);
    EXPECT_FALSE(bus.Write(0x94, 0x0C, 0x1B, 1));
    // Equality with the recorded steps, among them the send that no chip answered, shows that the
    // hook gets each step with its outcome filled in, in the order of the log.
    EXPECT_EQ(seen, host.Steps());
}

// ---- Routing ---------------------------------------------------------------

TEST(HostRoutingTest, EachBusHandleReachesItsOwnChip) {
    sim::Host first;
    sim::Host second;
    ASSERT_NE(first.busHandle(), second.busHandle());
    second.chip().SetAddress(0xD4);
    sim_test::RawBus toFirst(first.busHandle());
    sim_test::RawBus toSecond(second.busHandle());

    ASSERT_TRUE(toFirst.Write(0x94, 0x0C, 0x11, 1));
    ASSERT_TRUE(toSecond.Write(0xD4, 0x0C, 0x22, 1));
    ASSERT_TRUE(toFirst.Write(0x94, 0x0D, 0x33, 1));

    // Register 0x0C holds 0x11 and 0x0D holds 0x33, low byte first. The write to the second host
    // comes between the two, so this also shows that interleaved traffic is kept apart.
    EXPECT_EQ(first.chip().Word(0x0C), 0x3311u);
    EXPECT_EQ(second.chip().Word(0x0C), 0x0022u);
    EXPECT_THAT(first.Accesses(), ElementsAre(Write(0x0C, 0x11, 1), Write(0x0D, 0x33, 1)));
    EXPECT_THAT(second.Accesses(), ElementsAre(Write(0x0C, 0x22, 1)));
}

// The extremes 0 and 0xFFFFFFFF are ordinary handles, so neither may be used as a marker for "no
// host". Moving a host frees its old handle at once.
TEST(HostRoutingTest, AnyHandleValueCanBeGivenAndMoved) {
    sim::Host host(0xFFFFFFFFu);
    EXPECT_EQ(sim::Host::ForHandle(0xFFFFFFFFu), &host);
    host.SetBusHandle(0);
    EXPECT_EQ(sim::Host::ForHandle(0), &host);
    EXPECT_EQ(sim::Host::ForHandle(0xFFFFFFFFu), nullptr);
}

TEST(HostRoutingTest, CallsToAnUnknownHandleAreStrays) {
    // The list of strays is shared by all hosts; it is cleared before the test so that earlier
    // calls do not count, and afterwards so that these expected ones do not reach other tests.
    sim::ClearStrayCalls();
    uint32_t unused;
    {
        // Lives just long enough to hand out a handle. Once it is destroyed the handle leads
        // nowhere, and calls to it must fail and be noted instead of reaching a dead object.
        sim::Host gone;
        unused = gone.busHandle();
    }
    sim_test::RawBus bus(unused);
    EXPECT_EQ(bus.Take(), sim::Host::kFailStatus);
    EXPECT_EQ(bus.Send(0x94, 0x11), sim::Host::kFailStatus);
    EXPECT_THAT(sim::StrayCalls(), ElementsAre(HasSubstr("BusLock"), HasSubstr("BusTransfer")));
    sim::ClearStrayCalls();
}

// ---- Timing callback and the event log ---------------------------------------

class TimingTest : public HostTest {
protected:
    // The base fixture is complete at this point, so the host can be used. Timing calls carry a
    // record and no bus handle, so the record has to be attached for the host to be found.
    TimingTest() {
        std::memset(&record, 0, sizeof record);
        host.Attach(&record);
        report.HorizontalTotal = 858;
        report.VerticalTotal = 525;
        report.TimingFlags = TIMING_FLAGS_DEFAULT;
    }
    // Runs while the record still exists; afterwards the host, which lives in the base and is
    // destroyed later, no longer refers to it.
    ~TimingTest() override { host.Detach(&record); }

    DeviceRecord record;
    TimingReport report{};
};

// The separate logs cannot tell whether a timing call came before or after a given write; Events
// keeps both kinds in one sequence, and the order is what matters here.
TEST_F(TimingTest, EventsInterleaveAccessesAndTimingCalls) {
    ASSERT_TRUE(bus.Write(0x94, 0x4E, 0x0047, 2));
    sim::TimingCallback(&record, &report, 8);
    ASSERT_TRUE(bus.Write(0x94, 0x34, 0x0400, 2));

    EXPECT_THAT(host.Events(),
                ElementsAre(Write(0x4E, 0x0047, 2), Timing(), Write(0x34, 0x0400, 2)));
    ASSERT_EQ(host.Timings().size(), 1u);
    EXPECT_EQ(host.Timings()[0].device, &record);
    EXPECT_EQ(host.Timings()[0].eight, 8u);
    EXPECT_EQ(host.Timings()[0].report.HorizontalTotal, 858u);
    EXPECT_TRUE(sim::NoViolations(host));
}

// The hook changes the caller's report from 858 to 1, and the logged copy must still say 858.
// Tests can thus check what was passed in even when a hook plays the part of the callback's side
// effects.
TEST_F(TimingTest, HookRunsAfterTheReportWasCopied) {
    host.SetTimingHook([](DeviceRecord* device, TimingReport* r, uint32_t) {
        device->PositionXMin = -77;
        r->HorizontalTotal = 1;
    });
    sim::TimingCallback(&record, &report, 8);
    EXPECT_EQ(record.PositionXMin, -77);
    EXPECT_EQ(report.HorizontalTotal, 1u);
    ASSERT_EQ(host.Timings().size(), 1u);
    EXPECT_EQ(host.Timings()[0].report.HorizontalTotal, 858u);
}

// The third argument has one accepted value, 8; any other is reported with the value that was
// passed, through the same list as the bus violations.
TEST_F(TimingTest, EightOtherThanEightIsAViolation) {
    sim::TimingCallback(&record, &report, 4);
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("eight = 4")));
}

// The host is chosen by the address of the record, so a record that was never attached belongs to
// none, even with a host alive. The call must land among the strays and not in this host's log.
TEST_F(TimingTest, UnattachedRecordIsAStray) {
    sim::ClearStrayCalls();
    DeviceRecord other{};
    sim::TimingCallback(&other, &report, 8);
    EXPECT_THAT(host.Timings(), IsEmpty());
    EXPECT_THAT(sim::StrayCalls(), ElementsAre(HasSubstr("TimingCallback")));
    sim::ClearStrayCalls();
}

// ---- Printers --------------------------------------------------------------

std::string Print(const auto& record) {
    // Goes through operator<< into a fresh stream, so formatting state left by one record cannot
    // affect the next.
    std::ostringstream out;
    out << record;
    return out.str();
}

TEST(PrinterTest, StepsAndAccessesReadAsRegisterTraffic) {
    EXPECT_EQ(Print(Send(0xD4, 0x11)), "send 0xD4 [0x11]");
    EXPECT_EQ(Print(Failed(Receive(0xEE, 0x22))), "receive 0xEE [0x22] failed");
    EXPECT_EQ(Print(Failed(Take())), "take failed");
    EXPECT_EQ(Print(Release()), "release");

    // The fields are operation, chip address, register, value, width in bytes and success. The
    // width sets the number of hex digits: 0x0019 for 2 bytes, 0x1F7CF021 for 4, 0x21 for 1. The
    // chip address is printed for the failed accesses and left out of the successful ones.
    sim::Access write{sim::Access::Op::kWrite, 0x94, 0x0C, 0x0019, 2, true};
    sim::Access read{sim::Access::Op::kRead, 0x94, 0x00, 0x05A5, 2, true};
    sim::Access wide{sim::Access::Op::kWrite, 0xD4, 0x40, 0x1F7CF021u, 4, true};
    sim::Access partial{sim::Access::Op::kWrite, 0xD4, 0x40, 0x21, 1, false};
    // With the operation unknown, the zeros for register and value mean nothing and must not be
    // printed.
    sim::Access nack{sim::Access::Op::kUnknown, 0x94, 0, 0, 0, false};
    EXPECT_EQ(Print(write), "W 0x0C <- 0x0019 (2)");
    EXPECT_EQ(Print(read), "R 0x00 -> 0x05A5 (2)");
    EXPECT_EQ(Print(wide), "W 0x40 <- 0x1F7CF021 (4)");
    EXPECT_EQ(Print(partial), "W 0x40 <- 0x21 (1) failed at 0xD4");
    EXPECT_EQ(Print(nack), "access failed before its register byte at 0x94");

    const auto matcher = ::testing::Matcher<const sim::Access&>(Write(0x0C, 0x0019, 2));
    // The matcher describes itself in the printer's notation, so the expected and the actual
    // access in a failure message can be compared character by character.
    EXPECT_EQ(::testing::DescribeMatcher<const sim::Access&>(matcher), "is W 0x0C <- 0x0019 (2)");
}

}  // namespace
