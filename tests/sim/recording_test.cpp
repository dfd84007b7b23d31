// SPDX-License-Identifier: MIT
// What the simulated host records is chosen per run (Host::SetRecording);
// what it answers is not: the chip, the Status of every step and the
// checker's findings are those of a host that records everything. Also the
// counts kept whatever is recorded, armed faults that can no longer come,
// and a bus handle taken over by a new host after the look-up was cached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "raw_bus.h"
#include "sim/host.h"
#include "sim/matchers.h"

namespace {

using ::testing::IsEmpty;
using ::testing::Not;

// What a run of the script below left behind.
struct Outcome {
    std::vector<uint32_t> statuses;  // of every take and step, in order
    std::string registers;           // the chip, as a dump of its values
    std::vector<std::string> violations;
    uint64_t steps = 0;
    uint64_t accesses = 0;
    uint64_t timings = 0;
};

// Accesses that exercise every path of the host's answer: clean ones, a
// step after a failed step in the same access (which must not reach the
// chip), a failed address byte after the last byte followed by another
// address and data (the access is complete, the later bytes belong to no
// access but still reach the chip), an access left open at the end of a
// call, and a timing call.
Outcome RunScript(unsigned recording) {
    sim::Host host;
    host.SetRecording(recording);
    host.chip().SetAddress(0x94);
    host.chip().SetWord(0x00, 0x05A5);
    DeviceRecord record{};
    host.Attach(&record);
    sim_test::RawBus bus(host.busHandle());
    Outcome out;
    auto step = [&](uint32_t status) { out.statuses.push_back(status); };

    uint32_t value = 0;
    bus.Write(0x94, 0x10, 0x1234, 2);
    bus.Read(0x94, 0x00, &value, 2);
    step(value);

    host.FailStep(3);  // the first data byte of the next write
    step(bus.Take());
    step(bus.Send(0x94, 0x11));
    step(bus.Send(0x20, 0x10));
    step(bus.Send(0xAA, 0x10));  // fails
    step(bus.Send(0xBB, 0x12));  // after the failure: must not be stored
    bus.Release();

    host.FailStep(4);  // the repeated address after the last byte
    step(bus.Take());
    step(bus.Send(0x94, 0x11));
    step(bus.Send(0x30, 0x10));
    step(bus.Send(0x01, 0x12));
    step(bus.Send(0x94, 0x11));  // fails
    step(bus.Send(0x94, 0x11));
    step(bus.Send(0x31, 0x10));
    step(bus.Send(0x02, 0x10));
    bus.Release();

    step(bus.Take());
    step(bus.Send(0x94, 0x11));
    step(bus.Send(0x40, 0x10));
    host.FinishCall();  // taken at the end of the call

    TimingReport report{};
    sim::TimingCallback(&record, &report, 8);
    host.Detach(&record);

    out.registers = host.chip().Dump();
    out.violations = host.Violations();
    out.steps = host.StepCount();
    out.accesses = host.AccessCount();
    out.timings = host.TimingCount();
    return out;
}

struct RecordingCase {
    const char* name;
    unsigned recording;
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

class RecordingTest : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(RecordingTest, AnswersAndFindingsDoNotDependOnWhatIsRecorded) {
    const Outcome all = RunScript(sim::Host::kRecordAll);
    const Outcome some = RunScript(GetParam().recording);
    EXPECT_EQ(some.statuses, all.statuses);
    EXPECT_EQ(some.registers, all.registers);
    EXPECT_EQ(some.violations, all.violations);
    EXPECT_EQ(some.steps, all.steps);
    EXPECT_EQ(some.accesses, all.accesses);
    EXPECT_EQ(some.timings, all.timings);
    // The script does break the protocol (the bytes after the last byte and
    // the open take), so equal findings are not two empty lists.
    EXPECT_THAT(all.violations, Not(IsEmpty()));
}

TEST_P(RecordingTest, KeepsExactlyTheLogsAskedFor) {
    const unsigned recording = GetParam().recording;
    sim::Host full;
    sim::Host host;
    host.SetRecording(recording);
    DeviceRecord record{};
    TimingReport report{};
    for (sim::Host* h : {&full, &host}) {
        h->Attach(&record);
        sim_test::RawBus bus(h->busHandle());
        bus.Write(0x94, 0x0C, 0x001B, 2);
        sim::TimingCallback(&record, &report, 8);
        h->Detach(&record);
    }
    auto kept = [&](unsigned bit, size_t size, size_t fullSize) {
        return (recording & bit) != 0 ? size == fullSize : size == 0;
    };
    EXPECT_TRUE(kept(sim::Host::kRecordSteps, host.Steps().size(), full.Steps().size()));
    EXPECT_TRUE(kept(sim::Host::kRecordAccesses, host.Accesses().size(), full.Accesses().size()));
    EXPECT_TRUE(kept(sim::Host::kRecordTimings, host.Timings().size(), full.Timings().size()));
    EXPECT_TRUE(kept(sim::Host::kRecordEvents, host.Events().size(), full.Events().size()));
    if (recording & sim::Host::kRecordSteps) EXPECT_EQ(host.Steps(), full.Steps());
    if (recording & sim::Host::kRecordAccesses) EXPECT_EQ(host.Accesses(), full.Accesses());
    if (recording & sim::Host::kRecordEvents) EXPECT_EQ(host.Events(), full.Events());
    EXPECT_EQ(host.StepCount(), full.Steps().size());
    EXPECT_EQ(host.AccessCount(), full.Accesses().size());
    EXPECT_EQ(host.TimingCount(), full.Timings().size());
}

const RecordingCase kRecordingCases[] = {
    {"Nothing", sim::Host::kRecordNothing},
    {"StepsOnly", sim::Host::kRecordSteps},
    {"AccessesOnly", sim::Host::kRecordAccesses},
    {"TimingsOnly", sim::Host::kRecordTimings},
    {"EventsOnly", sim::Host::kRecordEvents},
    {"AccessesAndEvents", sim::Host::kRecordAccesses | sim::Host::kRecordEvents},
    {"All", sim::Host::kRecordAll},
};

INSTANTIATE_TEST_SUITE_P(Choices, RecordingTest, ::testing::ValuesIn(kRecordingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingSwitchTest, StepHookSeesEveryStepWithNothingRecorded) {
    sim::Host host;
    host.SetRecording(sim::Host::kRecordNothing);
    std::vector<sim::Step> seen;
    host.SetStepHook([&](const sim::Step& s) { seen.push_back(s); });
    sim_test::RawBus bus(host.busHandle());
    bus.Write(0x94, 0x7E, 0x01, 1);
    EXPECT_THAT(seen, ::testing::ElementsAre(sim::Take(), sim::Send(0x94, 0x11),
                                             sim::Send(0x7E, 0x10), sim::Send(0x01, 0x12),
                                             sim::Release()));
    EXPECT_THAT(host.Steps(), IsEmpty());
}

// A fault armed for a count already behind (n = 0) can never fire; it must
// not hold back one armed after it.
struct ArmCase {
    const char* name;
    bool takes;
    std::vector<uint32_t> armed;  // FailTake / FailStep arguments, in order
    uint32_t failingAccess;       // 1-based; 0: none fails
};

void PrintTo(const ArmCase& c, std::ostream* os) { *os << c.name; }

class StaleFaultTest : public ::testing::TestWithParam<ArmCase> {};

TEST_P(StaleFaultTest, LaterFaultsStillFire) {
    const ArmCase& c = GetParam();
    sim::Host host;
    sim_test::RawBus bus(host.busHandle());
    bus.Write(0x94, 0x0C, 0x001B, 2);  // counts move on before arming
    for (uint32_t n : c.armed) {
        c.takes ? host.FailTake(n) : host.FailStep(n);
    }
    host.ClearLogs();
    std::vector<bool> ok;
    for (int i = 0; i < 3; ++i) {
        ok.push_back(bus.Write(0x94, 0x0C, 0x001B, 1));  // 1 take, 3 byte steps each
    }
    for (size_t i = 0; i < ok.size(); ++i) {
        EXPECT_EQ(ok[i], i + 1 != c.failingAccess) << "access " << i + 1;
    }
}

const ArmCase kArmCases[] = {
    {"TakeZeroThenSecondTake", true, {0, 2}, 2},
    {"StepZeroThenFifthStep", false, {0, 5}, 2},
    {"StepZeroAlone", false, {0}, 0},
    {"SameStepTwice", false, {7, 7}, 3},
};

INSTANTIATE_TEST_SUITE_P(Arms, StaleFaultTest, ::testing::ValuesIn(kArmCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandleCacheTest, AHandleTakenOverByANewHostReachesTheNewHost) {
    constexpr uint32_t kHandle = 0x0CAC4E01u;
    sim::ClearStrayCalls();
    {
        sim::Host first(kHandle);
        sim_test::RawBus bus(kHandle);
        ASSERT_TRUE(bus.Write(0x94, 0x0C, 0x11, 1));  // the look-up is cached now
    }
    sim::Host second(kHandle);
    sim_test::RawBus bus(kHandle);
    ASSERT_TRUE(bus.Write(0x94, 0x0C, 0x22, 1));
    EXPECT_EQ(second.chip().Register(0x0C), 0x22);
    EXPECT_THAT(sim::StrayCalls(), IsEmpty());

    second.SetBusHandle(kHandle + 1);
    EXPECT_FALSE(bus.Write(0x94, 0x0C, 0x33, 1));
    EXPECT_EQ(second.chip().Register(0x0C), 0x22);
    EXPECT_THAT(sim::StrayCalls(), Not(IsEmpty()));
    sim::ClearStrayCalls();
}

}  // namespace
