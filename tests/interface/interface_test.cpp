// SPDX-License-Identifier: MIT
// The interface table, the record the host allocates, and what the module
// leaves alone: Close, the bus handle, the host's bytes 17..19.
#include "interface/device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "bus/bus.h"
#include "sim/matchers.h"

namespace {

using interface_test::Bench;
using sim::Read;
using sim::Write;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(InterfaceTableTest, EveryCallRewritesTheSameTableAtTheSameAddress) {
    InterfaceTable* first = DeviceGetInterface();
    ASSERT_NE(first, nullptr);
    // Overwriting the whole table first shows that the second call stores each word again rather
    // than filling the table once: a word it skipped would still hold the filler, so Header1 would
    // read 0xCCCCCCCC instead of 256.
    std::memset(static_cast<void*>(first), 0xCC, sizeof *first);  // the host scribbles on it
    InterfaceTable* second = DeviceGetInterface();

    EXPECT_EQ(second, first);
    EXPECT_EQ(second->Header1, 256u);
    EXPECT_EQ(second->Header2, 0u);
    EXPECT_EQ(second->Header3, 256u);
    EXPECT_EQ(second->GetStateSize, &tr917::GetStateSize);
    EXPECT_EQ(second->Initialize, &tr917::Initialize);
    EXPECT_EQ(second->Close, &tr917::Close);
    EXPECT_EQ(second->Reapply, &tr917::Reapply);
    EXPECT_EQ(second->SetOutputState, &tr917::SetOutputState);
    EXPECT_EQ(second->DetectEncoder, &tr917::DetectEncoder);
    EXPECT_EQ(second->CheckMode, &tr917::CheckMode);
    EXPECT_EQ(second->ApplySettings, &tr917::ApplySettings);
    EXPECT_EQ(second->ParameterRequest, &tr917::ParameterRequest);
}

// The size is asked for without an argument, because a host needs the number before it can
// allocate the record.
TEST(InterfaceTableTest, StateSizeIs68AndNeedsNoRecord) {
    EXPECT_EQ(DeviceGetInterface()->GetStateSize(), 68u);
}

TEST(DeviceRecordTest, HostAllocatesTheCommonPartPlusTheStateSize) {
    Bench bench;
    // Stated from the offset of State, the sum holds for either pointer width. The literal 172 is
    // checked just where pointers take 4 bytes.
    EXPECT_EQ(bench.device.size(), offsetof(DeviceRecord, State) + 68u);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(bench.device.size(), 172u);  // the product's 104 + 68
    }
}

TEST(CloseTest, SucceedsOnAFreshRecordWithoutTouchingAnything) {
    sim::DeviceSetup setup;
    setup.fill = 0xCC;  // never initialised: whatever the allocation held
    Bench bench(0x94, setup);
    // Taken after the bench is built, so the comparison at the end isolates Close, which must
    // succeed on a record of filler bytes and change none of them.
    const std::vector<uint8_t> before = bench.Bytes();

    EXPECT_EQ(bench.device.Close(), TR917_TRUE);
    EXPECT_THAT(bench.host.Steps(), IsEmpty());
    EXPECT_THAT(bench.host.Timings(), IsEmpty());
    EXPECT_EQ(bench.Bytes(), before);
}

// The parameter is the bus handle itself. The values include 0, all ones and the sign bit alone,
// so a handle treated as a null mark, a sentinel or a signed number would fail to reach its host.
class BusHandleTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BusHandleTest, ReachesTheCallbacksUnchanged) {
    // Stray calls are kept outside any one host, so those left by an earlier test must go before
    // this one expects the list to be empty.
    sim::ClearStrayCalls();
    sim::Host host(GetParam());
    host.chip().SetAddress(0x94);
    host.chip().SetWord(0x0C, 0x0018);
    sim::Device device(host, DeviceGetInterface());
    device.state().EncoderAddress = 0x94;

    // Every step of these calls reached this host, found by its handle.
    EXPECT_TRUE(tr917::WriteRegister(device.record(), 0x34, 0x8000, 2));
    EXPECT_EQ(device.DetectEncoder(), TR917_TRUE);
    // Register 0x00 was not set, so the probe saves 0 and puts 0 back. Bits 0 and 1 of 0x0018 are
    // clear, so detection needs no enable writes and no restore of 0x0C.
    EXPECT_THAT(host.Accesses(), ElementsAre(Write(0x34, 0x8000, 2), Read(0x0C, 0x0018, 2),
                                             Read(0x00, 0, 2), Write(0x00, 0x05A5, 2),
                                             Read(0x00, 0x05A5, 2), Write(0x00, 0, 2)));
    EXPECT_THAT(sim::StrayCalls(), IsEmpty());
    EXPECT_EQ(device->BusHandle, GetParam());
    EXPECT_TRUE(sim::NoViolations(host));
}

INSTANTIATE_TEST_SUITE_P(Handles, BusHandleTest,
                         ::testing::Values(0u, 1u, 0xEAu, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu,
                                           0xFFFFFFFFu));

TEST(HostBytesTest, AreNeverTouchedWhateverTheAccessesDo) {
    Bench bench;
    bench.host.chip().SetWord(0x0C, 0x001B);
    DeviceRecord* record = bench.record();
    uint32_t value = 0;

    EXPECT_TRUE(tr917::WriteRegister(record, 0x40, 0x1F7CF021u, 4));
    EXPECT_TRUE(tr917::ReadRegister(record, 0x40, &value, 4));
    EXPECT_FALSE(tr917::WriteRegister(record, 0x40, 0, 3));
    // Each injected failure must be spent by the call after it, since the final DetectEncoder has
    // to succeed. Step 3 of a 2-byte write is its first data byte, after address and register, so
    // 0x0C still holds 0x001B and detection also runs its enable and restore writes.
    bench.host.FailTake();
    EXPECT_FALSE(tr917::ReadRegister(record, 0x0C, &value, 2));
    bench.host.FailStep(3);
    EXPECT_FALSE(tr917::WriteRegister(record, 0x0C, 0x0018, 2));
    EXPECT_EQ(bench.device.DetectEncoder(), TR917_TRUE);

    const sim::DeviceSetup setup;
    EXPECT_THAT(record->HostBytes,
                ElementsAre(setup.hostBytes[0], setup.hostBytes[1], setup.hostBytes[2]));
    EXPECT_TRUE(sim::NoViolations(bench.host));
}

TEST(SideBySideTest, DevicesOnTwoBusesKeepToTheirOwnChips) {
    Bench pal(0x94);
    Bench ntsc(0xD4);
    pal.host.chip().SetWord(0x0C, 0x0018);
    ntsc.host.chip().SetWord(0x0C, 0x0018);

    EXPECT_TRUE(tr917::WriteRegister(pal.record(), 0x34, 0x1111, 2));
    EXPECT_TRUE(tr917::WriteRegister(ntsc.record(), 0x34, 0x2222, 2));
    // Detection runs in the opposite order to the writes, so a record or bus handle remembered
    // from the previous call would send accesses to the wrong chip.
    EXPECT_EQ(ntsc.device.DetectEncoder(), TR917_TRUE);
    EXPECT_EQ(pal.device.DetectEncoder(), TR917_TRUE);

    EXPECT_EQ(pal.host.chip().Word(0x34), 0x1111u);
    EXPECT_EQ(ntsc.host.chip().Word(0x34), 0x2222u);
    EXPECT_THAT(pal.host.Accesses(),
                ElementsAre(Write(0x34, 0x1111, 2), Read(0x0C, 0x0018, 2), Read(0x00, 0, 2),
                            Write(0x00, 0x05A5, 2), Read(0x00, 0x05A5, 2), Write(0x00, 0, 2)));
    EXPECT_EQ(ntsc.host.Accesses().size(), 6u);
    EXPECT_TRUE(sim::NoViolations(pal.host));
    EXPECT_TRUE(sim::NoViolations(ntsc.host));
}

}  // namespace
