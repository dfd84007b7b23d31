// SPDX-License-Identifier: MIT
// tr917_callgrind_pass [--module PATH] [OPERATION]: one entry call of the
// product, for callgrind.
//
// Loads libtr917.so (or the image at PATH) as a host does, starts a device on
// the simulated host, switches it to the counting quiet host (support.h),
// makes the call once unmeasured and then once more inside MeasuredEntryCall,
// the function that callgrind's --toggle-collect names. Prints what the
// measured call did on the bus:
//
//   operation=apply-on result=1 bus_steps=586 takes=151 releases=151 timings=1
//
// OPERATION: apply-on (the default), apply-blank, apply-off, apply-disabled
// (ApplySettings in that output state), set-brightness (a VIDEOPARAMETERS
// set of the brightness, in TvOn), get-parameters (a VIDEOPARAMETERS get).
//
// tests/budgets/check-instructions runs it under callgrind and separates the
// module's instructions from the host's.
#include <cstdio>
#include <cstring>
#include <string>

#include "support.h"

namespace {

enum class Operation { kApply, kSetBrightness, kGetParameters };

struct Choice {
    const char* name;
    Operation operation;
    uint32_t outputState;
};

constexpr Choice kChoices[] = {
    {"apply-on", Operation::kApply, TvOn},
    {"apply-blank", Operation::kApply, TvBlank},
    {"apply-off", Operation::kApply, TvOff},
    {"apply-disabled", Operation::kApply, TvDisabled},
    {"set-brightness", Operation::kSetBrightness, TvOn},
    {"get-parameters", Operation::kGetParameters, TvOn},
};

int Usage() {
    std::fprintf(stderr, "usage: tr917_callgrind_pass [--module PATH] [OPERATION]\noperations:");
    for (const Choice& c : kChoices) {
        std::fprintf(stderr, " %s", c.name);
    }
    std::fprintf(stderr, "\n");
    return 2;
}

Tr917Bool Call(Operation operation, const InterfaceTable* table, DeviceRecord* record) {
    switch (operation) {
    case Operation::kApply:
        return table->ApplySettings(record);
    case Operation::kSetBrightness: {
        VIDEOPARAMETERS block = sim::VideoParameters(VP_COMMAND_SET, VP_FLAGS_BRIGHTNESS);
        block.dwBrightness = 60;
        return table->ParameterRequest(record, &block);
    }
    case Operation::kGetParameters: {
        VIDEOPARAMETERS block = sim::VideoParameters(VP_COMMAND_GET);
        return table->ParameterRequest(record, &block);
    }
    }
    return TR917_FALSE;
}

}  // namespace

// The measured region: everything executed from its entry to its return.
extern "C" __attribute__((noinline)) Tr917Bool MeasuredEntryCall(int operation,
                                                                   const InterfaceTable* table,
                                                                   DeviceRecord* record) {
    return Call(static_cast<Operation>(operation), table, record);
}

int main(int argc, char** argv) {
    const char* modulePath = nullptr;
    const Choice* choice = &kChoices[0];
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
            modulePath = argv[++i];
            continue;
        }
        const Choice* found = nullptr;
        for (const Choice& c : kChoices) {
            if (std::strcmp(argv[i], c.name) == 0) {
                found = &c;
            }
        }
        if (found == nullptr) {
            return Usage();
        }
        choice = found;
    }

    auto module = bench::OpenProduct(modulePath);
    bench::StartOptions options;
    options.outputState = choice->outputState;
    bench::Started started(module->GetInterface(), options);
    DeviceRecord* record = started.record();
    const InterfaceTable* table = started.table();

    bench::UseCountingHost(record);
    const int operation = static_cast<int>(choice->operation);
    if (Call(choice->operation, table, record) != TR917_TRUE) {
        std::fprintf(stderr, "tr917_callgrind_pass: %s failed on the quiet host\n", choice->name);
        return 1;
    }
    bench::Counts() = {};
    const Tr917Bool result = MeasuredEntryCall(operation, table, record);
    const bench::BusCounts counts = bench::Counts();
    std::printf("operation=%s result=%u bus_steps=%llu takes=%llu releases=%llu timings=%llu\n",
                choice->name, static_cast<unsigned>(result),
                static_cast<unsigned long long>(counts.transfers),
                static_cast<unsigned long long>(counts.takes),
                static_cast<unsigned long long>(counts.releases),
                static_cast<unsigned long long>(counts.timings));
    return result == TR917_TRUE ? 0 : 1;
}
