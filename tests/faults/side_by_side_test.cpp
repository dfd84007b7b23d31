// SPDX-License-Identifier: MIT
// Two devices side by side, each on a bus of its own, driven by one
// interleaved series of calls while faults are injected on the first bus
// only. Nothing of one device reaches the other: during a call for one
// device the other's record, bus and chip stay untouched, and the second
// device's bus steps, record after each call, results, timing reports and
// registers are exactly those of the same series run without any fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault_bench.h"
#include "sim/blocks.h"

namespace faults {
namespace {

using ::testing::IsEmpty;

constexpr size_t kA = 0;  // the device whose bus fails
constexpr size_t kB = 1;

// Fixed bus handles, so that the records of two runs of a series compare
// byte for byte.
constexpr uint32_t kHandleA = 0xA0A0A0A1;
constexpr uint32_t kHandleB = 0xB0B0B0B1;

struct Pair {
    Pair()
        : hosts{std::make_unique<sim::Host>(kHandleA), std::make_unique<sim::Host>(kHandleB)},
          devices{std::make_unique<sim::Device>(*hosts[kA], DeviceGetInterface(),
                                                sim::DeviceSetup{.outputState = TvOn}),
                  std::make_unique<sim::Device>(*hosts[kB], DeviceGetInterface(),
                                                sim::DeviceSetup{.outputState = TvBlank})} {
        // Different addresses, revisions and control words, so that the two
        // devices' traffic differs.
        hosts[kA]->chip().SetAddress(0x94);
        hosts[kA]->chip().SetWord(0x0C, 0x001B);
        hosts[kB]->chip().SetAddress(0xD4);
        hosts[kB]->chip().SetRevision(0x0102);
        hosts[kB]->chip().SetWord(0x0C, 0x0018);
    }

    std::array<std::unique_ptr<sim::Host>, 2> hosts;
    std::array<std::unique_ptr<sim::Device>, 2> devices;
};

template <typename Block>
Tr917Bool Request(sim::Device& device, const Block& block, size_t size = sizeof(Block)) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    std::memcpy(bytes.get(), &block, size);
    return device.ParameterRequest(bytes.get());
}

VIDEOPARAMETERS VideoSet(uint32_t flags) { return sim::VideoParameters(VP_COMMAND_SET, flags); }

struct Call {
    size_t device;
    const char* name;
    std::function<Tr917Bool(sim::Device&)> run;
};

// Both devices go through start-up, standards, output states, every kind of
// parameter request and detection, turn by turn.
std::vector<Call> Series() {
    std::vector<Call> calls;
    auto both = [&](const char* name, std::function<Tr917Bool(sim::Device&)> run) {
        calls.push_back({kA, name, run});
        calls.push_back({kB, name, run});
    };
    both("Initialize", [](sim::Device& d) { return d.Initialize(); });
    both("VIDEOPARAMETERS standard PAL-B", [](sim::Device& d) {
        VIDEOPARAMETERS vp = VideoSet(VP_FLAGS_TV_STANDARD);
        vp.dwTVStandard = VP_TV_STANDARD_PAL_B;
        return Request(d, vp, VIDEOPARAMETERS_USED_SIZE);
    });
    calls.push_back(
        {kA, "SetOutputState TvBlank", [](sim::Device& d) { return d.SetOutputState(TvBlank); }});
    calls.push_back(
        {kB, "SetOutputState TvOff", [](sim::Device& d) { return d.SetOutputState(TvOff); }});
    both("VIDEOPARAMETERS position and levels", [](sim::Device& d) {
        VIDEOPARAMETERS vp = VideoSet(VP_FLAGS_POSITION | VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST);
        vp.dwPositionX = 40;
        vp.dwPositionY = 12;
        vp.dwBrightness = 65;
        vp.dwContrast = 45;
        return Request(d, vp, VIDEOPARAMETERS_USED_SIZE);
    });
    both("ControlRangeSet filters", [](sim::Device& d) {
        ControlRangeBlock block = sim::ControlRanges(CONTROL_RANGE_SET, 0x0C9);
        block.Controls[CONTROL_SHARPNESS].Value = 600;
        block.Controls[CONTROL_COLOR].Value = 80;
        return Request(d, block);
    });
    both("DetectEncoder", [](sim::Device& d) { return d.DetectEncoder(); });
    both("EncoderSettingSet scan size", [](sim::Device& d) {
        EncoderSettingBlock block = sim::EncoderSettings(ENCODER_SETTING_SET, SETTING_SCAN_SIZE);
        block.ScanSizeX = 300;
        block.ScanSizeY = -200;
        return Request(d, block);
    });
    both("SetOutputState TvOn", [](sim::Device& d) { return d.SetOutputState(TvOn); });
    both("ApplySettings", [](sim::Device& d) { return d.ApplySettings(); });
    both("Reapply", [](sim::Device& d) { return d.Reapply(); });
    both("SetOutputState TvDisabled", [](sim::Device& d) { return d.SetOutputState(TvDisabled); });
    both("VIDEOPARAMETERS standard NTSC-M", [](sim::Device& d) {
        VIDEOPARAMETERS vp = VideoSet(VP_FLAGS_TV_STANDARD);
        vp.dwTVStandard = VP_TV_STANDARD_NTSC_M;
        return Request(d, vp, VIDEOPARAMETERS_USED_SIZE);
    });
    return calls;
}

// What one device saw in the whole series.
struct Trace {
    std::vector<Tr917Bool> results;
    std::vector<std::vector<uint8_t>> records;  // after each of its calls
    std::vector<sim::Step> steps;
    std::vector<sim::TimingCall> timings;
    std::vector<uint8_t> registers;
};

struct SeriesRun {
    std::array<Trace, 2> traces;
    std::vector<std::string> problems;
};

// Runs the series on a fresh pair; `arm` injects faults before it starts.
SeriesRun RunSeries(const std::function<void(Pair&)>& arm) {
    Pair pair;
    arm(pair);
    SeriesRun run;
    for (const Call& call : Series()) {
        const size_t self = call.device;
        const size_t other = 1 - self;
        sim::Device& device = *pair.devices[self];
        const sim::Host& otherHost = *pair.hosts[other];
        const std::vector<uint8_t> otherRecord(
            pair.devices[other]->bytes(),
            pair.devices[other]->bytes() + pair.devices[other]->size());
        const size_t otherSteps = otherHost.Steps().size();
        const size_t otherTimings = otherHost.Timings().size();
        const std::vector<uint8_t> otherChip = [&] {
            std::vector<uint8_t> r(256);
            for (size_t i = 0; i < r.size(); ++i)
                r[i] = otherHost.chip().Register(static_cast<uint8_t>(i));
            return r;
        }();

        Trace& trace = run.traces[self];
        trace.results.push_back(call.run(device));
        trace.records.emplace_back(device.bytes(), device.bytes() + device.size());

        const std::string at = std::string(self == kA ? "A: " : "B: ") + call.name + ": ";
        if (!std::equal(otherRecord.begin(), otherRecord.end(), pair.devices[other]->bytes())) {
            run.problems.push_back(at + "the other device's record changed");
        }
        if (otherHost.Steps().size() != otherSteps) {
            run.problems.push_back(at + "the other device's bus was used");
        }
        if (otherHost.Timings().size() != otherTimings) {
            run.problems.push_back(at + "a timing report reached the other device's host");
        }
        for (size_t i = 0; i < otherChip.size(); ++i) {
            if (otherHost.chip().Register(static_cast<uint8_t>(i)) != otherChip[i]) {
                run.problems.push_back(at + "the other device's chip changed");
                break;
            }
        }
    }
    for (size_t d : {kA, kB}) {
        Trace& trace = run.traces[d];
        const sim::Host& host = *pair.hosts[d];
        trace.steps = host.Steps();
        trace.timings = host.Timings();
        for (size_t i = 0; i < 256; ++i)
            trace.registers.push_back(host.chip().Register(static_cast<uint8_t>(i)));
        for (const sim::TimingCall& t : trace.timings) {
            if (t.device != pair.devices[d]->record()) {
                run.problems.push_back("a timing report for another record reached this host");
            }
        }
        for (const std::string& v : host.Violations()) {
            run.problems.push_back(std::string(d == kA ? "A: " : "B: ") + v);
        }
        for (const std::string& p : StepProblems(host.Steps())) {
            run.problems.push_back(std::string(d == kA ? "A: " : "B: ") + p);
        }
    }
    for (const std::string& stray : sim::StrayCalls()) run.problems.push_back("stray: " + stray);
    // The timing calls point into a pair that is gone; only their number and
    // reports are compared.
    for (Trace& trace : run.traces) {
        for (sim::TimingCall& t : trace.timings) t.device = nullptr;
    }
    return run;
}

bool SameAsReference(const Trace& trace, const Trace& reference) {
    return trace.results == reference.results && trace.records == reference.records &&
           trace.steps == reference.steps && trace.timings == reference.timings &&
           trace.registers == reference.registers;
}

bool AnyFailedStep(const Trace& trace) {
    return std::any_of(trace.steps.begin(), trace.steps.end(),
                       [](const sim::Step& s) { return !s.ok; });
}

class SideBySideTest : public ::testing::Test {
protected:
    void SetUp() override { sim::ClearStrayCalls(); }

    NoHive noHive_;
};

TEST_F(SideBySideTest, FaultFreeSeriesProgramsBothDevices) {
    const SeriesRun run = RunSeries([](Pair&) {});
    EXPECT_THAT(run.problems, IsEmpty());
    for (size_t d : {kA, kB}) {
        EXPECT_THAT(run.traces[d].results, ::testing::Each(TR917_TRUE)) << "device " << d;
        EXPECT_FALSE(run.traces[d].timings.empty());
    }
    // The two series differ (address, revision, states), so a report
    // reaching the wrong host would show.
    EXPECT_NE(run.traces[kA].steps, run.traces[kB].steps);
}

// Single faults on the first bus, at every 13th take and every 41st byte step
// of its whole series, and two faults at once.
TEST_F(SideBySideTest, FaultsOnOneBusNeverReachTheOther) {
    const SeriesRun reference = RunSeries([](Pair&) {});
    ASSERT_THAT(reference.problems, IsEmpty());
    const StepCounts counts = CountSteps(reference.traces[kA].steps);

    struct Fault {
        std::string name;
        std::function<void(sim::Host&)> arm;
    };
    std::vector<Fault> faults;
    for (uint32_t n = 1; n <= counts.takes; n += 13) {
        faults.push_back({"take " + std::to_string(n), [n](sim::Host& h) { h.FailTake(n); }});
    }
    for (uint32_t n = 1; n <= counts.transfers; n += 41) {
        faults.push_back({"byte step " + std::to_string(n), [n](sim::Host& h) { h.FailStep(n); }});
    }
    for (uint32_t n = 5; n + 400 <= counts.transfers; n += 997) {
        faults.push_back({"byte steps " + std::to_string(n) + " and " + std::to_string(n + 400),
                          [n](sim::Host& h) {
                              h.FailStep(n);
                              h.FailStep(n + 400);
                          }});
    }

    size_t failures = 0;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name + " failed on the first bus");
        sim::ClearStrayCalls();
        const SeriesRun run = RunSeries([&](Pair& p) { fault.arm(*p.hosts[kA]); });
        EXPECT_THAT(run.problems, IsEmpty());
        EXPECT_TRUE(AnyFailedStep(run.traces[kA])) << "the fault was not injected";
        EXPECT_TRUE(SameAsReference(run.traces[kB], reference.traces[kB]))
            << "the second device saw something else";
        if (::testing::Test::HasFailure() && ++failures > 5) break;
    }
    RecordProperty("series_runs", static_cast<int>(faults.size()));
}

// A first bus that is dead from the start (every take fails) or whose chip
// goes away half-way: the second device does not notice.
TEST_F(SideBySideTest, ADeadBusOrAVanishedChipOnOneSideOnly) {
    const SeriesRun reference = RunSeries([](Pair&) {});
    ASSERT_THAT(reference.problems, IsEmpty());

    const SeriesRun dead = RunSeries([](Pair& p) {
        for (uint32_t n = 1; n <= 5000; ++n) p.hosts[kA]->FailTake(n);
    });
    EXPECT_THAT(dead.problems, IsEmpty());
    EXPECT_THAT(dead.traces[kA].results, ::testing::Each(TR917_FALSE));
    EXPECT_TRUE(SameAsReference(dead.traces[kB], reference.traces[kB]));

    const SeriesRun vanished = RunSeries([](Pair& p) {
        // After start-up the chip no longer answers at any address.
        sim::Host& a = *p.hosts[kA];
        a.SetStepHook([&a, seen = size_t{0}](const sim::Step& s) mutable {
            if (s.kind == sim::Step::Kind::kTake && ++seen == 400)
                a.chip().SetAddress(std::nullopt);
        });
    });
    EXPECT_THAT(vanished.problems, IsEmpty());
    EXPECT_EQ(vanished.traces[kA].results.back(), TR917_FALSE);
    EXPECT_TRUE(SameAsReference(vanished.traces[kB], reference.traces[kB]));
}

}  // namespace
}  // namespace faults
