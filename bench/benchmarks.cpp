// SPDX-License-Identifier: MIT
// tr917_bench: the module's CPU time, with Google Benchmark.
//
//   Compute/...          the four computations alone, on the inputs of a
//                        pass with the start-up settings; ComputeTiming for
//                        each desktop mode in both line families
//   ApplySettings/...    a full programming pass in TvOn, TvBlank, TvOff and
//                        TvDisabled, on a device whose host callbacks only
//                        set Status (support.h), so the time is the module's
//   ParameterRequest/... a brightness set (the level group) and a
//                        VIDEOPARAMETERS get
//
// After the benchmarks it prints, from the same run, the CPU time of each
// full pass against that pass's wire time (support.h's wire model, the
// steps recorded by the simulated host), with the budget of 0.1 % at
// 400 kHz.
//
// Takes Google Benchmark's flags (--benchmark_filter, --benchmark_out, ...).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/startup.h"
#include "program/program.h"
#include "setup/setup.h"
#include "support.h"
#include "tr917.h"

namespace {

using tr917::SetupParams;

// ---- The computations -----------------------------------------------------

struct ModeSize {
    uint32_t width;
    uint32_t height;
};
constexpr ModeSize kModes[] = {{640, 480}, {720, 480}, {720, 576}, {800, 600}};

// The inputs of a pass with the start-up settings, for `standardBit` and the
// desktop size `mode`: the module's start-up values, filled in as the pass
// fills them.
SetupParams Inputs(uint32_t standardBit, const ModeSize& mode) {
    DeviceRecord record{};
    tr917::WriteStartupValues(&record);
    SetupParams p{};
    p.StandardIndex = tr917::LookupStandard(standardBit);
    p.ModeIndex = tr917::LookupMode(bench::kRevision, mode.width, mode.height);
    tr917::FillSettingInputs(record, &p);
    return p;
}

using Computation = bool (*)(SetupParams*);

// Runs `compute` on inputs that the computations before it have completed.
void BM_Computation(benchmark::State& state, Computation compute, uint32_t standardBit,
                    ModeSize mode) {
    SetupParams p = Inputs(standardBit, mode);
    if (p.StandardIndex < 0 || p.ModeIndex < 0 || !tr917::ComputeTiming(&p)) {
        state.SkipWithError("inputs not supported");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(&p);
        benchmark::DoNotOptimize(compute(&p));
        benchmark::ClobberMemory();
    }
}

void BM_FourComputations(benchmark::State& state, uint32_t standardBit, ModeSize mode) {
    const SetupParams inputs = Inputs(standardBit, mode);
    for (auto _ : state) {
        SetupParams p = inputs;
        benchmark::DoNotOptimize(&p);
        const bool ok = tr917::ComputeTiming(&p) && tr917::ComputeClock(&p) &&
                        tr917::ComputeLevels(&p) && tr917::ComputeFilters(&p);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
}

// ---- Entry calls on the quiet host ----------------------------------------

// A device started in `outputState` on the simulated host, then switched to
// the quiet host; `op` must succeed on it before it is timed.
template <typename Op>
void BM_Entry(benchmark::State& state, uint32_t outputState, Op op) {
    bench::StartOptions options;
    options.outputState = outputState;
    bench::Started started(DeviceGetInterface(), options);
    DeviceRecord* record = started.record();
    const InterfaceTable* table = started.table();
    bench::UseCountingHost(record);
    bench::Counts() = {};
    if (op(table, record) != TR917_TRUE) {
        state.SkipWithError("the entry call failed on the quiet host");
        return;
    }
    const uint64_t steps = bench::Counts().transfers;
    bench::UseQuietHost(record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(table, record));
        benchmark::ClobberMemory();
    }
    state.counters["bus_steps"] = static_cast<double>(steps);
}

Tr917Bool ApplySettings(const InterfaceTable* table, DeviceRecord* record) {
    return table->ApplySettings(record);
}

Tr917Bool SetBrightness(const InterfaceTable* table, DeviceRecord* record) {
    VIDEOPARAMETERS block = sim::VideoParameters(VP_COMMAND_SET, VP_FLAGS_BRIGHTNESS);
    block.dwBrightness = 60;
    return table->ParameterRequest(record, &block);
}

Tr917Bool GetVideoParameters(const InterfaceTable* table, DeviceRecord* record) {
    VIDEOPARAMETERS block = sim::VideoParameters(VP_COMMAND_GET);
    return table->ParameterRequest(record, &block);
}

const char* StateName(uint32_t state) {
    switch (state) {
    case TvOn: return "TvOn";
    case TvBlank: return "TvBlank";
    case TvOff: return "TvOff";
    default: return "TvDisabled";
    }
}

void RegisterAll() {
    struct Named {
        const char* name;
        Computation compute;
    };
    const Named computations[] = {{"ComputeClock", tr917::ComputeClock},
                                  {"ComputeLevels", tr917::ComputeLevels},
                                  {"ComputeFilters", tr917::ComputeFilters}};
    const struct {
        const char* name;
        uint32_t bit;
    } standards[] = {{"NTSC-M", VP_TV_STANDARD_NTSC_M}, {"PAL-B", VP_TV_STANDARD_PAL_B}};

    for (const auto& standard : standards) {
        for (const ModeSize& mode : kModes) {
            const std::string name = "Compute/ComputeTiming/" + std::to_string(mode.width) +
                                     "x" + std::to_string(mode.height) + "/" + standard.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_Computation, tr917::ComputeTiming,
                                         standard.bit, mode);
        }
    }
    for (const Named& c : computations) {
        benchmark::RegisterBenchmark((std::string("Compute/") + c.name + "/800x600/NTSC-M").c_str(),
                                     BM_Computation, c.compute, VP_TV_STANDARD_NTSC_M, kModes[3]);
    }
    benchmark::RegisterBenchmark("Compute/AllFour/800x600/NTSC-M", BM_FourComputations,
                                 VP_TV_STANDARD_NTSC_M, kModes[3]);

    for (uint32_t state : {TvOn, TvBlank, TvOff, TvDisabled}) {
        benchmark::RegisterBenchmark((std::string("ApplySettings/") + StateName(state)).c_str(),
                                     BM_Entry<decltype(&ApplySettings)>, state, &ApplySettings);
    }
    benchmark::RegisterBenchmark("ParameterRequest/SetBrightness/TvOn",
                                 BM_Entry<decltype(&SetBrightness)>, TvOn, &SetBrightness);
    benchmark::RegisterBenchmark("ParameterRequest/GetVideoParameters/TvOn",
                                 BM_Entry<decltype(&GetVideoParameters)>, TvOn,
                                 &GetVideoParameters);
}

// ---- CPU time against wire time -------------------------------------------

// Shows the runs as the console reporter does and keeps each one's CPU time
// per iteration, in seconds: the median when repetitions were asked for.
class Reporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal.
    Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool median =
                run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string name = run.run_name.str();
                if (median || cpuSeconds_.count(name) == 0) {
                    cpuSeconds_[name] = run.GetAdjustedCPUTime() /
                                        benchmark::GetTimeUnitMultiplier(run.time_unit);
                }
            }
        }
    }

    const std::map<std::string, double>& cpuSeconds() const { return cpuSeconds_; }

private:
    std::map<std::string, double> cpuSeconds_;
};

// The wire cost of one ApplySettings in `outputState`, recorded on the
// simulated host.
bench::WireCost WireCostOfPass(uint32_t outputState) {
    bench::StartOptions options;
    options.outputState = outputState;
    bench::Started started(DeviceGetInterface(), options);
    started.device().ApplySettings();
    return bench::CostOf(started.host());
}

// Returns false when the budget for the pass in TvOn is missed.
bool PrintCpuAgainstWire(const std::map<std::string, double>& cpuSeconds) {
    constexpr double kBudgetPercent = 0.1;
    bool met = true;
    bool any = false;
    double onPercent = -1;
    for (uint32_t state : {TvOn, TvBlank, TvOff, TvDisabled}) {
        const auto it = cpuSeconds.find(std::string("ApplySettings/") + StateName(state));
        if (it == cpuSeconds.end()) {
            continue;
        }
        if (!any) {
            std::printf("\nModule CPU time per full pass against its wire time (this run):\n");
            std::printf("| Pass | CPU (us) | Wire 100 kHz (ms) | Wire 400 kHz (ms) | CPU / wire at 400 kHz |\n");
            std::printf("|---|---:|---:|---:|---:|\n");
            any = true;
        }
        const bench::WireCost cost = WireCostOfPass(state);
        const double wire400 = cost.Microseconds(bench::k400kHz) * 1e-6;
        const double wire100 = cost.Microseconds(bench::k100kHz) * 1e-6;
        const double percent = 100.0 * it->second / wire400;
        std::printf("| ApplySettings, %s | %.3f | %.3f | %.3f | %.4f %% |\n", StateName(state),
                    it->second * 1e6, wire100 * 1e3, wire400 * 1e3, percent);
        if (state == TvOn) {
            onPercent = percent;
        }
    }
    if (onPercent >= 0) {
        met = onPercent < kBudgetPercent;
        std::printf("CPU-to-wire budget (ApplySettings in TvOn, 400 kHz): %.4f %% < %.1f %%: %s\n",
                    onPercent, kBudgetPercent, met ? "met" : "MISSED");
    }
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RegisterAll();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return PrintCpuAgainstWire(reporter.cpuSeconds()) ? 0 : 3;
}
