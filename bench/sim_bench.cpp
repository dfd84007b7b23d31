// SPDX-License-Identifier: MIT
// tr917_sim_bench: the simulated host's speed, with Google Benchmark.
//
//   SimHost/FullPass/<what is recorded>
//       a full programming pass in TvOn (ApplySettings, 586 byte steps and
//       151 takes and releases) on the simulated host with its protocol
//       checker on; the module linked in. Reported as simulated bus steps a
//       second (takes, byte steps and releases: every callback of the bus),
//       with nothing recorded (a fuzz target), with the steps only (a tracer
//       such as a waveform writer), and with every log (a test).
//   SimHost/QuietPass
//       the same pass on the quiet host of support.h, whose callbacks only
//       set Status: the module's own share of the figures above.
//
// The logs are emptied after every pass, as a test or a fuzz run starts
// afresh; the pass's checks (no violation) are made after the timed loop.
//
// Takes Google Benchmark's flags (--benchmark_filter, --benchmark_out, ...).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "support.h"
#include "tr917.h"

namespace {

void BM_FullPass(benchmark::State& state, unsigned recording) {
    bench::Started started(DeviceGetInterface());
    sim::Host& host = started.host();
    sim::Device& device = started.device();
    host.SetRecording(recording);
    const uint64_t before = host.StepCount();
    if (device.ApplySettings() != TR917_TRUE) {
        state.SkipWithError("the pass failed on the simulated host");
        return;
    }
    const uint64_t steps = host.StepCount() - before;
    host.ClearLogs();
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.ApplySettings());
        host.ClearLogs();
    }
    if (!host.Clean()) {
        state.SkipWithError("the protocol checker found a violation");
        return;
    }
    state.counters["bus_steps"] = static_cast<double>(steps);
    state.counters["steps_per_second"] = benchmark::Counter(
        static_cast<double>(steps) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_QuietPass(benchmark::State& state) {
    bench::Started started(DeviceGetInterface());
    DeviceRecord* record = started.record();
    const InterfaceTable* table = started.table();
    bench::UseCountingHost(record);
    bench::Counts() = {};
    if (table->ApplySettings(record) != TR917_TRUE) {
        state.SkipWithError("the pass failed on the quiet host");
        return;
    }
    const bench::BusCounts counts = bench::Counts();
    const uint64_t steps = counts.takes + counts.releases + counts.transfers;
    bench::UseQuietHost(record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table->ApplySettings(record));
        benchmark::ClobberMemory();
    }
    state.counters["bus_steps"] = static_cast<double>(steps);
    state.counters["steps_per_second"] = benchmark::Counter(
        static_cast<double>(steps) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::TempHive hive;  // the passes save nothing, but start-up loads
    benchmark::RegisterBenchmark("SimHost/FullPass/RecordNothing", BM_FullPass,
                                 sim::Host::kRecordNothing);
    benchmark::RegisterBenchmark("SimHost/FullPass/RecordSteps", BM_FullPass,
                                 sim::Host::kRecordSteps);
    benchmark::RegisterBenchmark("SimHost/FullPass/RecordAll", BM_FullPass,
                                 sim::Host::kRecordAll);
    benchmark::RegisterBenchmark("SimHost/QuietPass", BM_QuietPass);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
