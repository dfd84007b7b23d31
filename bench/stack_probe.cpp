// SPDX-License-Identifier: MIT
// tr917_stack_probe [MODULE]: the stack that the product's entry calls use,
// measured by a host that paints its stack.
//
// Each call runs on a stack of its own (makecontext), painted with a pattern
// beforehand; afterwards the deepest byte that no longer holds the pattern
// gives the depth. The depth of a call to an empty host function on the same
// stack, made the same way, is subtracted, so what remains is the entry
// call's own: its return address, the module's frames and the frames of the
// quiet host's callbacks (support.h), which are a few bytes each.
//
// The entries that reach the registry (Initialize, the settings sets) are not
// measured here: on Linux the registry services are the platform stand-in,
// ordinary C++ whose frames would swamp the module's. Their module frames are
// in the call-graph figure of tests/budgets/check-stack.
#include <ucontext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace {

constexpr size_t kStackSize = 64 * 1024;
constexpr uint8_t kPaint = 0xA5;

alignas(16) uint8_t g_stack[kStackSize];
ucontext_t g_caller;
ucontext_t g_callee;
const std::function<void()>* g_call = nullptr;

void Trampoline() { (*g_call)(); }

// Bytes of g_stack that `call` overwrote, counted from the top.
size_t Depth(const std::function<void()>& call) {
    std::memset(g_stack, kPaint, sizeof g_stack);
    g_call = &call;
    if (getcontext(&g_callee) != 0) {
        std::perror("getcontext");
        std::exit(2);
    }
    g_callee.uc_stack.ss_sp = g_stack;
    g_callee.uc_stack.ss_size = sizeof g_stack;
    g_callee.uc_link = &g_caller;
    makecontext(&g_callee, Trampoline, 0);
    if (swapcontext(&g_caller, &g_callee) != 0) {
        std::perror("swapcontext");
        std::exit(2);
    }
    size_t lowest = 0;
    while (lowest < sizeof g_stack && g_stack[lowest] == kPaint) {
        ++lowest;
    }
    return sizeof g_stack - lowest;
}

// The parameter blocks, which belong to the host, live outside the painted
// stack and are filled before it is painted.
VIDEOPARAMETERS g_brightness;
VIDEOPARAMETERS g_get;
ControlRangeBlock g_ranges;
uint32_t g_size[2];

void FillBlocks() {
    g_brightness = sim::VideoParameters(VP_COMMAND_SET, VP_FLAGS_BRIGHTNESS);
    g_brightness.dwBrightness = 60;
    g_get = sim::VideoParameters(VP_COMMAND_GET);
    g_ranges = sim::ControlRanges(CONTROL_RANGE_GET, CONTROL_MASK_SUPPORTED);
}

extern "C" __attribute__((noinline)) Tr917Bool EmptyHostCall(DeviceRecord* record,
                                                               uint32_t* size) {
    __asm__ volatile("" : : "r"(record), "r"(size) : "memory");
    return TR917_TRUE;
}

struct Probe {
    std::string entry;
    uint32_t outputState;
    std::function<Tr917Bool(const InterfaceTable*, DeviceRecord*)> call;
    Tr917Bool expected = TR917_TRUE;
};

}  // namespace

int main(int argc, char** argv) {
    auto module = bench::OpenProduct(argc > 1 ? argv[1] : nullptr);
    const InterfaceTable* table = module->GetInterface();

    const std::vector<Probe> probes = {
        {"ApplySettings, TvOn", TvOn, [](auto* t, auto* r) { return t->ApplySettings(r); }},
        {"ApplySettings, TvBlank", TvBlank, [](auto* t, auto* r) { return t->ApplySettings(r); }},
        {"ApplySettings, TvOff", TvOff, [](auto* t, auto* r) { return t->ApplySettings(r); }},
        {"ApplySettings, TvDisabled", TvDisabled,
         [](auto* t, auto* r) { return t->ApplySettings(r); }},
        {"SetOutputState TvBlank", TvOn,
         [](auto* t, auto* r) { return t->SetOutputState(r, TvBlank); }},
        {"Reapply, TvOn", TvOn, [](auto* t, auto* r) { return t->Reapply(r); }},
        // The probe value does not read back from the quiet host: the probe
        // fails after its last access, with every access made.
        {"DetectEncoder", TvOn, [](auto* t, auto* r) { return t->DetectEncoder(r); },
         TR917_FALSE},
        {"CheckMode", TvOn,
         [](auto* t, auto* r) {
             t->CheckMode(r, g_size);
             return Tr917Bool{TR917_TRUE};
         }},
        {"ParameterRequest, brightness set", TvOn,
         [](auto* t, auto* r) { return t->ParameterRequest(r, &g_brightness); }},
        {"ParameterRequest, VIDEOPARAMETERS get", TvOn,
         [](auto* t, auto* r) { return t->ParameterRequest(r, &g_get); }},
        {"ParameterRequest, ControlRangeSet get", TvOn,
         [](auto* t, auto* r) { return t->ParameterRequest(r, &g_ranges); }},
    };

    // The same way of calling, to an empty host function instead of an entry.
    const Probe empty{"empty host call", TvOn,
                      [](auto*, auto* r) { return EmptyHostCall(r, g_size); }};
    auto measure = [&](const Probe& probe, Tr917Bool* result, DeviceRecord* record) {
        return Depth([&] { *result = probe.call(table, record); });
    };
    Tr917Bool emptyResult = TR917_FALSE;
    const size_t baseline = measure(empty, &emptyResult, nullptr);

    std::printf("| Entry call (quiet host) | Stack (bytes) |\n|---|---:|\n");
    size_t peak = 0;
    for (const Probe& probe : probes) {
        bench::StartOptions options;
        options.outputState = probe.outputState;
        bench::Started started(table, options);
        DeviceRecord* record = started.record();
        bench::UseQuietHost(record);
        Tr917Bool result = TR917_FALSE;
        FillBlocks();
        g_size[0] = 1024;
        g_size[1] = 768;
        const size_t depth = measure(probe, &result, record);
        if (result != probe.expected) {
            std::fprintf(stderr, "tr917_stack_probe: %s: unexpected result\n",
                         probe.entry.c_str());
            return 1;
        }
        const size_t own = depth > baseline ? depth - baseline : 0;
        peak = own > peak ? own : peak;
        std::printf("| %s | %zu |\n", probe.entry.c_str(), own);
    }
    std::printf("| deepest | %zu |\n", peak);
    return 0;
}
