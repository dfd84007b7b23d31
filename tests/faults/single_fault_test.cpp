// SPDX-License-Identifier: MIT
// Exhaustive single-fault injection: for every entry point, in start
// situations that cover each output state, both line standards, both chip
// addresses, a disabled and an enabled control word and chip revisions 0
// and not 0 (fault_bench.h), each take and each byte step of the call's bus
// sequence is failed in turn, one per run, and every run is checked for what
// must always hold:
//
//   - every take is released, no byte moves outside a take, and after a
//     failed take or step no further byte of that access is sent (checked on
//     the steps themselves and by the simulated host's protocol checker);
//   - BusAddress reads 0xEA after the call;
//   - the result is FALSE, except for a fault on an access that fails in the
//     fault-free run as well (the probe of an address where no chip
//     answers), which changes nothing at all;
//   - a failed change of output state (SetOutputState, Reapply, a new
//     standard or mode through VIDEOPARAMETERS) ends in TvDisabled:
//     OutputState 3, TvStandard 0, and its last access is the write of
//     0x001B to register 0x0C;
//   - the record changes only in the fields the call may change: a field
//     that the call stores before it reaches the bus holds what the
//     fault-free run stored, a field that the call's bus work may change
//     holds either its old value or what the fault-free run left there,
//     every other field and every byte of the host's is unchanged;
//   - Initialize leaves the record as start-up says for the step that
//     failed (detection, revision read, disabling the control word, the
//     switch into the output state);
//   - DetectEncoder changes nothing and stops at the failed access;
//   - the call comes back, having made at most one access more than the
//     fault-free run.
//
// The length of a call's bus sequence is that of the same call, fault-free,
// in the same situation. The device is put back into its prepared situation
// (record and chip) before every run. The registry is kept out: the hive
// lies in a folder that does not exist, so start-up keeps its start-up
// values and a save writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "fault_bench.h"
#include "sim/blocks.h"

namespace faults {
namespace {

// ---------------------------------------------------------------------------
// Parameter blocks, each in an allocation of exactly the length of its record
// ---------------------------------------------------------------------------

template <typename Block>
Tr917Bool Request(sim::Device& device, const Block& block, size_t size = sizeof(Block)) {
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    std::memcpy(bytes.get(), &block, size);
    return device.ParameterRequest(bytes.get());
}

Tr917Bool Video(sim::Device& device, uint32_t command, uint32_t flags,
                const std::function<void(VIDEOPARAMETERS&)>& fill = {}) {
    VIDEOPARAMETERS vp = sim::VideoParameters(command, flags);
    if (fill) fill(vp);
    return Request(device, vp, VIDEOPARAMETERS_USED_SIZE);
}

Tr917Bool Controls(sim::Device& device, uint32_t operation, uint32_t mask,
                   std::initializer_list<std::pair<int, uint32_t>> values) {
    ControlRangeBlock block = sim::ControlRanges(operation, mask);
    for (auto [k, value] : values) block.Controls[k].Value = value;
    return Request(device, block);
}

Tr917Bool Settings(sim::Device& device, uint32_t operation, uint32_t mask,
                   const std::function<void(EncoderSettingBlock&)>& fill = {}) {
    EncoderSettingBlock block = sim::EncoderSettings(operation, mask);
    if (fill) fill(block);
    return Request(device, block);
}

// ---------------------------------------------------------------------------
// The entries
// ---------------------------------------------------------------------------

enum class Kind {
    kStartUp,      // Initialize
    kDetect,       // DetectEncoder
    kOutputState,  // ends in TvDisabled when it fails
    kOther,
};

struct Entry {
    const char* name;
    Kind kind;
    Tr917Bool (*call)(sim::Device&, const Situation&);
    Tr917Bool faultFreeResult;
    FieldSet stores;  // stored before the bus is reached
    FieldSet may;     // may be changed by the bus work
};

const FieldSet kPass = PassFields();
const FieldSet kOutputPass = PassFields() | OutputFields();

const Entry kEntries[] = {
    {"Initialize",
     Kind::kStartUp,
     [](sim::Device& d, const Situation&) { return d.Initialize(); },
     TR917_TRUE,
     ~FieldSet{},
     {}},
    {"SetOutputState_TvOn",
     Kind::kOutputState,
     [](sim::Device& d, const Situation&) { return d.SetOutputState(TvOn); },
     TR917_TRUE,
     {},
     kOutputPass},
    {"SetOutputState_TvBlank",
     Kind::kOutputState,
     [](sim::Device& d, const Situation&) { return d.SetOutputState(TvBlank); },
     TR917_TRUE,
     {},
     kOutputPass},
    {"SetOutputState_TvOff",
     Kind::kOutputState,
     [](sim::Device& d, const Situation&) { return d.SetOutputState(TvOff); },
     TR917_TRUE,
     {},
     kOutputPass},
    {"SetOutputState_TvDisabled",
     Kind::kOutputState,
     [](sim::Device& d, const Situation&) { return d.SetOutputState(TvDisabled); },
     TR917_TRUE,
     {},
     kOutputPass},
    {"SetOutputState_4",
     Kind::kOutputState,
     [](sim::Device& d, const Situation&) { return d.SetOutputState(4); },
     TR917_FALSE,
     {},
     kOutputPass},
    {"Reapply",
     Kind::kOutputState,
     [](sim::Device& d, const Situation&) { return d.Reapply(); },
     TR917_TRUE,
     {},
     kOutputPass},
    {"DetectEncoder",
     Kind::kDetect,
     [](sim::Device& d, const Situation&) { return d.DetectEncoder(); },
     TR917_TRUE,
     {},
     {}},
    {"ApplySettings",
     Kind::kOther,
     [](sim::Device& d, const Situation&) { return d.ApplySettings(); },
     TR917_TRUE,
     {},
     kPass},
    {"VideoParameters_Get",
     Kind::kOther,
     [](sim::Device& d, const Situation&) { return Video(d, VP_COMMAND_GET, 0); },
     TR917_TRUE,
     {},
     {}},
    {"VideoParameters_SetOtherStandard", Kind::kOutputState,
     [](sim::Device& d, const Situation& s) {
         const uint32_t other = s.lines625 ? VP_TV_STANDARD_NTSC_M : VP_TV_STANDARD_PAL_B;
         return Video(d, VP_COMMAND_SET, VP_FLAGS_TV_STANDARD,
                      [other](VIDEOPARAMETERS& vp) { vp.dwTVStandard = other; });
     },
     TR917_TRUE, Fields({kLastStandard}), kOutputPass},
    {"VideoParameters_SetNoStandard",
     Kind::kOutputState,
     [](sim::Device& d, const Situation&) {
         return Video(d, VP_COMMAND_SET, VP_FLAGS_TV_STANDARD,
                      [](VIDEOPARAMETERS& vp) { vp.dwTVStandard = 0; });
     },
     TR917_TRUE,
     {},
     kOutputPass},
    {"VideoParameters_SetMode", Kind::kOutputState,
     [](sim::Device& d, const Situation&) {
         return Video(d, VP_COMMAND_SET, VP_FLAGS_TV_MODE,
                      [](VIDEOPARAMETERS& vp) { vp.dwMode = 0x1234; });
     },
     TR917_TRUE, Fields({kVideoMode}), kOutputPass},
    {"VideoParameters_SetFlicker", Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Video(d, VP_COMMAND_SET, VP_FLAGS_FLICKER,
                      [](VIDEOPARAMETERS& vp) { vp.dwFlickerFilter = 400; });
     },
     TR917_TRUE, Fields({kFlickerFilter, kVideoMode}), kPass},
    {"VideoParameters_SetOverscan", Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Video(d, VP_COMMAND_SET, VP_FLAGS_OVERSCAN, [](VIDEOPARAMETERS& vp) {
             vp.dwOverScanX = 100;
             vp.dwOverScanY = 50;
         });
     },
     TR917_TRUE, Fields({kOverscanX, kOverscanY, kVideoMode}), kPass},
    {"VideoParameters_SetPosition", Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Video(d, VP_COMMAND_SET, VP_FLAGS_POSITION, [](VIDEOPARAMETERS& vp) {
             vp.dwPositionX = 20;
             vp.dwPositionY = 30;
         });
     },
     TR917_TRUE, Fields({kPositionX, kPositionY, kVideoMode}), kPass},
    {"VideoParameters_SetLevels", Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Video(d, VP_COMMAND_SET, VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST,
                      [](VIDEOPARAMETERS& vp) {
                          vp.dwBrightness = 70;
                          vp.dwContrast = 30;
                      });
     },
     TR917_TRUE, Fields({kBrightness, kContrast, kVideoMode}), kPass},
    {"VideoParameters_SetOutputFormatFlag",
     Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Video(d, VP_COMMAND_SET, CHANGE_OUTPUT_FORMAT);
     },
     TR917_TRUE,
     {},
     kPass},
    {"ControlRangeSet_Get",
     Kind::kOther,
     [](sim::Device& d, const Situation&) { return Controls(d, CONTROL_RANGE_GET, 0, {}); },
     TR917_TRUE,
     {},
     {}},
    {"ControlRangeSet_SetFilters", Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Controls(d, CONTROL_RANGE_SET, 0x0C9,
                         {{CONTROL_SHARPNESS, 500},
                          {CONTROL_COLOR, 30},
                          {CONTROL_CHROMA_FILTER, 0},
                          {CONTROL_LUMA_FILTER, 0}});
     },
     TR917_TRUE, Fields({kSharpness, kColor, kChromaFilter, kLumaFilter, kVideoMode}), kPass},
    {"ControlRangeSet_SetOutputBits", Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Controls(
             d, CONTROL_RANGE_SET, 0x700,
             {{CONTROL_OUTPUT_BIT4, 1}, {CONTROL_OUTPUT_BIT2, 0}, {CONTROL_OUTPUT_BIT1, 0}});
     },
     TR917_TRUE, Fields({kOutputFormat, kVideoMode}), kPass},
    {"EncoderSettingSet_Get",
     Kind::kOther,
     [](sim::Device& d, const Situation&) { return Settings(d, ENCODER_SETTING_GET, 0); },
     TR917_TRUE,
     {},
     {}},
    {"EncoderSettingSet_SetAll", Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Settings(d, ENCODER_SETTING_SET, SETTING_MASK_ALL, [](EncoderSettingBlock& b) {
             b.Color = 60;
             b.Sharpness = 800;
             b.ChromaFilter = 1;
             b.LumaFilter = 0;
             b.OutputFormat = 2;
             b.EncoderOption = 1;
             b.ScanSizeX = -100;
             b.ScanSizeY = 200;
         });
     },
     TR917_TRUE,
     Fields({kColor, kSharpness, kChromaFilter, kLumaFilter, kOutputFormat, kEncoderOption,
             kScanSizeX, kScanSizeY, kOverscanX, kOverscanY, kVideoMode}),
     kPass},
    {"EncoderSettingSet_SetRefused",
     Kind::kOther,
     [](sim::Device& d, const Situation&) {
         return Settings(d, ENCODER_SETTING_SET, SETTING_OUTPUT_FORMAT,
                         [](EncoderSettingBlock& b) { b.OutputFormat = 5; });
     },
     TR917_FALSE,
     {},
     {}},
    {"UnknownGuid",
     Kind::kOther,
     [](sim::Device& d, const Situation&) {
         Tr917Guid guid = GUID_VIDEOPARAMETERS_INIT;
         guid.Data4[7] ^= 0x01;
         return Request(d, guid);
     },
     TR917_FALSE,
     {},
     {}},
};

// ---------------------------------------------------------------------------
// One run and its checks
// ---------------------------------------------------------------------------

struct CallResult {
    Tr917Bool result = TR917_FALSE;
    std::vector<uint8_t> after;
    std::vector<sim::Step> steps;
    std::vector<sim::Access> accesses;
};

CallResult Call(Bench& bench, const Entry& entry, const Situation& situation) {
    CallResult run;
    run.result = entry.call(bench.device, situation);
    run.after = bench.Bytes();
    run.steps = bench.host.Steps();
    run.accesses = bench.host.Accesses();
    return run;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Per field, the values it may hold after a run; nullopt: as the rules of
// the entry say.
using Overrides = std::array<std::optional<std::vector<uint32_t>>, kFieldCount>;

class Checker {
public:
    explicit Checker(std::vector<std::string>* problems) : problems_(problems) {}

    void Context(std::string context) { context_ = std::move(context); }
    void Fail(const std::string& what) { problems_->push_back(context_ + ": " + what); }
    void Expect(bool holds, const std::string& what) {
        if (!holds) Fail(what);
    }

    // Bus protocol, BusAddress, the host's bytes.
    void Common(const Bench& bench, const CallResult& run, const std::vector<uint8_t>& before) {
        for (const std::string& p : StepProblems(run.steps)) Fail(p);
        for (const std::string& v : bench.host.Violations()) Fail("protocol: " + v);
        Expect(FieldValue(run.after, kBusAddress) == BUS_ADDRESS_IDLE,
               "BusAddress " + Hex(FieldValue(run.after, kBusAddress)) + " after the call");
        for (size_t i = 0; i < before.size(); ++i) {
            if (IsHostByte(i) && run.after[i] != before[i]) {
                Fail("host byte " + std::to_string(i) + " changed");
            }
        }
    }

    // Every field outside `changes` as it was.
    void Unchanged(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                   const FieldSet& changes) {
        for (size_t i = 0; i < kFieldCount; ++i) {
            const Field f = static_cast<Field>(i);
            if (f == kBusAddress || changes[f]) continue;
            Expect(FieldValue(after, f) == FieldValue(before, f),
                   std::string(FieldName(f)) + " changed to " + Hex(FieldValue(after, f)));
        }
    }

    // A failed change of output state: OutputState 3, TvStandard 0, and the
    // write of the disabled control word last.
    void EndsDisabled(const Situation& s, const CallResult& run) {
        Expect(FieldValue(run.after, kOutputState) == TvDisabled, "OutputState is not TvDisabled");
        Expect(FieldValue(run.after, kTvStandard) == 0, "TvStandard is not 0");
        Expect(LastAccessIsWrite(run.steps, s.address, 0x0C, 0x001B),
               "the last access is not the write of 0x001B to 0x0C");
    }

    void FieldsHold(const std::vector<uint8_t>& before, const std::vector<uint8_t>& faultFree,
                    const std::vector<uint8_t>& after, const FieldSet& stores, const FieldSet& may,
                    const Overrides& overrides) {
        for (size_t i = 0; i < kFieldCount; ++i) {
            const Field f = static_cast<Field>(i);
            if (f == kBusAddress) continue;
            std::vector<uint32_t> allowed;
            if (overrides[f]) {
                allowed = *overrides[f];
            } else if (stores[f]) {
                allowed = {FieldValue(faultFree, f)};
            } else if (may[f]) {
                allowed = {FieldValue(before, f), FieldValue(faultFree, f)};
            } else {
                allowed = {FieldValue(before, f)};
            }
            const uint32_t value = FieldValue(after, f);
            if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
                std::string list;
                for (uint32_t a : allowed) list += (list.empty() ? "" : " or ") + Hex(a);
                Fail(std::string(FieldName(f)) + " is " + Hex(value) + ", expected " + list);
            }
        }
    }

private:
    std::vector<std::string>* problems_;
    std::string context_;
};

uint32_t StandardAt(uint8_t address) {
    return address == 0x94 ? VP_TV_STANDARD_PAL_B : VP_TV_STANDARD_NTSC_M;
}

// What Initialize leaves when the access `k` of its fault-free sequence
// fails, by the step of start-up it belongs to.
Overrides StartUpFailure(const Situation& s, const CallResult& faultFree, size_t k, Checker& check,
                         const CallResult& run) {
    size_t revision = faultFree.accesses.size();
    for (size_t i = 0; i < faultFree.accesses.size(); ++i) {
        const sim::Access& a = faultFree.accesses[i];
        if (a.op == sim::Access::Op::kRead && a.reg == 0x32) {
            revision = i;
            break;
        }
    }
    const uint32_t hostStandard = s.Standard();
    const uint32_t minusOne = 0xFFFFFFFFu;
    Overrides o;
    auto notStarted = [&](uint32_t standard) {
        o[kOutputState] = {s.outputState};
        o[kTvStandard] = {s.outputState == TvOn ? standard : hostStandard};
        o[kPositionX] = o[kPositionY] = {100};
        o[kPositionXMin] = o[kPositionYMin] = {1};
        o[kPositionXMax] = o[kPositionYMax] = {200};
        o[kLastPositionX] = o[kLastPositionY] = {minusOne};
    };
    if (k < revision) {  // detection: no encoder found
        notStarted(VP_TV_STANDARD_NTSC_M);
        o[kEncoderAddress] = {0xD4};
        o[kDefaultStandard] = o[kLastStandard] = {VP_TV_STANDARD_NTSC_M};
        o[kChipRevision] = o[kMaxUnscaledX] = o[kMaxUnscaledY] = {0};
        const bool onlyProbes =
            std::none_of(run.accesses.begin(), run.accesses.end(),
                         [](const sim::Access& a) { return a.reg == 0x32 || a.reg == 0x34; });
        check.Expect(onlyProbes, "an access after detection failed");
    } else if (k == revision) {
        notStarted(StandardAt(s.address));
        o[kChipRevision] = o[kMaxUnscaledX] = o[kMaxUnscaledY] = {0};
        check.Expect(run.accesses.size() == k + 1, "an access after the revision read failed");
    } else if (k <= revision + 2) {  // 0x0C <- 0x001B, 0x34 <- 0x8000
        notStarted(StandardAt(s.address));
        check.Expect(run.accesses.size() == revision + 3,
                     "both start-up writes, and nothing after them, are made");
    } else {  // the switch into the output state
        o[kOutputState] = {TvDisabled};
        o[kTvStandard] = {0};
        o[kPositionX] = o[kPositionY] = {100};  // not centred
        o[kLastPositionX] = o[kLastPositionY] = {minusOne, 100};
        for (Field f : {kPositionXMin, kPositionXMax, kPositionYMin, kPositionYMax}) {
            o[f] = {f == kPositionXMin || f == kPositionYMin ? 1u : 200u,
                    FieldValue(faultFree.after, f)};
        }
        check.Expect(LastAccessIsWrite(run.steps, s.address, 0x0C, 0x001B),
                     "the last access is not the write of 0x001B to 0x0C");
    }
    return o;
}

std::atomic<size_t> g_runs{0};

class RunCount : public ::testing::Environment {
public:
    void TearDown() override { std::printf("single-fault runs: %zu\n", g_runs.load()); }
};
[[maybe_unused]] ::testing::Environment* const kRunCount =
    ::testing::AddGlobalTestEnvironment(new RunCount);

constexpr size_t kMaxProblems = 25;

class SingleFaultTest : public ::testing::TestWithParam<std::tuple<size_t, uint32_t>> {
protected:
    NoHive noHive_;
};

TEST_P(SingleFaultTest, EveryTakeAndEveryByteStepFailedInTurn) {
    const Entry& entry = kEntries[std::get<0>(GetParam())];
    std::vector<std::string> problems;
    Checker check(&problems);
    size_t runs = 0;

    for (const Situation& s : SituationsIn(std::get<1>(GetParam()))) {
        Bench bench(s, entry.kind == Kind::kStartUp);
        ASSERT_EQ(bench.preparationError(), "") << s.Name();
        const std::vector<uint8_t> before = bench.Bytes();

        // The fault-free run gives the sequence to fail and the fields'
        // values to compare with.
        check.Context(s.Name() + ", fault-free");
        const CallResult faultFree = Call(bench, entry, s);
        check.Common(bench, faultFree, before);
        check.Expect(faultFree.result == entry.faultFreeResult,
                     "result " + std::to_string(faultFree.result));
        check.Unchanged(before, faultFree.after, entry.stores | entry.may);
        if (entry.kind == Kind::kOutputState && faultFree.result == TR917_FALSE) {
            check.EndsDisabled(s, faultFree);
        }
        const StepCounts counts = CountSteps(faultFree.steps);
        const std::vector<size_t> accessOfTransfer = AccessOfEachTransfer(faultFree.steps);

        for (size_t i = 0; i < counts.takes + counts.transfers; ++i) {
            const bool take = i < counts.takes;
            const size_t n = take ? i + 1 : i + 1 - counts.takes;
            const size_t k = take ? n - 1 : accessOfTransfer[n - 1];
            check.Context(s.Name() + ", " + (take ? "take " : "byte step ") + std::to_string(n) +
                          " failed (access " + std::to_string(k + 1) + ", " +
                          sim::ToString(faultFree.accesses[k]) + ")");
            bench.Restore();
            take ? bench.host.FailTake(static_cast<uint32_t>(n))
                 : bench.host.FailStep(static_cast<uint32_t>(n));
            const CallResult run = Call(bench, entry, s);
            ++runs;

            check.Common(bench, run, before);
            check.Expect(CountSteps(run.steps).takes <= counts.takes + 1,
                         "more accesses than the fault-free run and one");
            if (run.accesses.size() <= k || run.accesses[k].ok) {
                check.Fail("the fault did not reach the access");
                continue;
            }

            if (!faultFree.accesses[k].ok) {
                // An access that fails anyway: the fault changes nothing.
                check.Expect(run.result == faultFree.result, "the result changed");
                check.Expect(run.after == faultFree.after,
                             "the record differs from the fault-free run");
                check.Expect(run.accesses.size() == faultFree.accesses.size(),
                             "the accesses differ from the fault-free run");
                for (size_t a = 0; a < run.accesses.size() && a < faultFree.accesses.size(); ++a) {
                    if (a != k && !(run.accesses[a] == faultFree.accesses[a])) {
                        check.Fail("access " + std::to_string(a + 1) +
                                   " differs: " + sim::ToString(run.accesses[a]));
                        break;
                    }
                }
                continue;
            }

            check.Expect(run.result == TR917_FALSE, "the call returned TRUE");
            Overrides overrides;
            switch (entry.kind) {
                case Kind::kStartUp: overrides = StartUpFailure(s, faultFree, k, check, run); break;
                case Kind::kDetect:
                    check.Expect(run.accesses.size() == k + 1, "accesses after the failed one");
                    break;
                case Kind::kOutputState:
                    check.Expect(LastAccessIsWrite(run.steps, s.address, 0x0C, 0x001B),
                                 "the last access is not the write of 0x001B to 0x0C");
                    overrides[kOutputState] = {TvDisabled};
                    overrides[kTvStandard] = {0};
                    break;
                case Kind::kOther: break;
            }
            check.FieldsHold(before, faultFree.after, run.after, entry.stores, entry.may,
                             overrides);
            if (problems.size() >= kMaxProblems) break;
        }
        if (problems.size() >= kMaxProblems) break;
    }
    g_runs += runs;
    RecordProperty("fault_runs", static_cast<int>(runs));
    if (!problems.empty()) {
        std::string list;
        for (const std::string& p : problems) list += "\n  " + p;
        ADD_FAILURE() << problems.size() << " problems (the first " << kMaxProblems
                      << " at most) in " << runs << " runs:" << list;
    }
}

std::string ParamName(const ::testing::TestParamInfo<std::tuple<size_t, uint32_t>>& info) {
    return std::string(kEntries[std::get<0>(info.param)].name) + "_From" +
           StateName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllEntries, SingleFaultTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kEntries)),
                                            ::testing::Values(uint32_t{TvOn}, uint32_t{TvBlank},
                                                              uint32_t{TvOff},
                                                              uint32_t{TvDisabled})),
                         ParamName);

}  // namespace
}  // namespace faults
