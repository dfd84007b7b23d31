// SPDX-License-Identifier: MIT
// tr917_bus_cost [MODULE]: what each operation of the module costs on the
// serial bus, from the byte steps that the simulated host records while the
// product (libtr917.so, or the image at MODULE) runs it.
//
// For each operation: the register accesses (of them reads), the bytes on
// the wire, the bit times of the wire model (support.h: 9 bit times a byte,
// 1 each for a start, a repeated start and a stop) and the wire time at
// 100 kHz and 400 kHz. Printed as a Markdown table.
//
// The chip has revision 1 (register 0x8D is programmed) and starts with the
// disabled control word 0x001B; the settings are the start-up values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct Row {
    std::string operation;
    bench::WireCost cost;
};

[[noreturn]] void Fail(const std::string& operation, const char* why) {
    std::fprintf(stderr, "tr917_bus_cost: %s: %s\n", operation.c_str(), why);
    std::exit(1);
}

// Runs `op` on a device started with `options` and records what it put on
// the bus. The operation must give `expected`.
Row Measure(const InterfaceTable* table, const std::string& operation,
            const bench::StartOptions& options,
            const std::function<Tr917Bool(sim::Device&)>& op,
            Tr917Bool expected = TR917_TRUE) {
    bench::Started started(table, options);
    if (op(started.device()) != expected) {
        Fail(operation, "unexpected result");
    }
    if (!started.host().Violations().empty()) {
        Fail(operation, "protocol violation on the simulated bus");
    }
    return Row{operation, bench::CostOf(started.host())};
}

// Initialize itself, on a fresh device: the probes, the revision, the
// control word and the switch into the starting state.
Row MeasureInitialize(const InterfaceTable* table, const std::string& operation,
                      const bench::StartOptions& options) {
    const bench::TempHive hive;
    sim::Host host;
    host.chip().SetAddress(options.address);
    host.chip().SetRevision(options.revision);
    host.chip().SetWord(0x0C, options.controlWord, 2);
    sim::DeviceSetup setup;
    setup.outputState = options.outputState;
    sim::Device device(host, table, setup);
    if (device.Initialize() != TR917_TRUE) {
        Fail(operation, "Initialize failed");
    }
    if (!host.Violations().empty()) {
        Fail(operation, "protocol violation on the simulated bus");
    }
    return Row{operation, bench::CostOf(host)};
}

bench::StartOptions In(uint32_t state) {
    bench::StartOptions options;
    options.outputState = state;
    return options;
}

// A VIDEOPARAMETERS set of `flags`; the position sent is the last
// programmed one, moved right by `moveX`.
Tr917Bool Set(sim::Device& device, uint32_t flags, int32_t moveX = 0) {
    VIDEOPARAMETERS block = sim::VideoParameters(VP_COMMAND_SET, flags);
    block.dwBrightness = 60;
    block.dwContrast = 40;
    block.dwFlickerFilter = 500;
    block.dwPositionX = static_cast<uint32_t>(device->State.LastPositionX + moveX);
    block.dwPositionY = static_cast<uint32_t>(device->State.LastPositionY);
    block.dwTVStandard = VP_TV_STANDARD_PAL_B;
    return device.ParameterRequest(&block);
}

std::vector<Row> AllRows(const InterfaceTable* table) {
    std::vector<Row> rows;
    auto apply = [](sim::Device& d) { return d.ApplySettings(); };

    rows.push_back(Measure(table, "full pass (ApplySettings), TvOn", In(TvOn), apply));
    rows.push_back(Measure(table, "full pass (ApplySettings), TvBlank", In(TvBlank), apply));
    rows.push_back(Measure(table, "full pass (ApplySettings), TvOff", In(TvOff), apply));
    rows.push_back(Measure(table, "full pass (ApplySettings), TvDisabled", In(TvDisabled), apply));

    rows.push_back(Measure(table, "filter group (flicker set), any state", In(TvOn),
                           [](sim::Device& d) { return Set(d, VP_FLAGS_FLICKER); }));
    rows.push_back(Measure(table, "level group (brightness set), any state", In(TvOn),
                           [](sim::Device& d) { return Set(d, VP_FLAGS_BRIGHTNESS); }));
    rows.push_back(Measure(table, "output-format group (0x80000000 set), TvOn or TvBlank",
                           In(TvOn),
                           [](sim::Device& d) { return Set(d, CHANGE_OUTPUT_FORMAT); }));
    rows.push_back(Measure(table, "position set, position unchanged", In(TvOn),
                           [](sim::Device& d) { return Set(d, VP_FLAGS_POSITION); }));
    rows.push_back(Measure(table, "position set, position moved (full pass), TvOn", In(TvOn),
                           [](sim::Device& d) { return Set(d, VP_FLAGS_POSITION, 1); }));
    rows.push_back(Measure(table, "VIDEOPARAMETERS get", In(TvOn), [](sim::Device& d) {
        VIDEOPARAMETERS block = sim::VideoParameters(VP_COMMAND_GET);
        return d.ParameterRequest(&block);
    }));
    rows.push_back(Measure(table, "TV standard set (Reapply in TvOn)", In(TvOn),
                           [](sim::Device& d) { return Set(d, VP_FLAGS_TV_STANDARD); }));

    rows.push_back(Measure(table, "SetOutputState TvOn, from TvDisabled", In(TvDisabled),
                           [](sim::Device& d) { return d.SetOutputState(TvOn); }));
    rows.push_back(Measure(table, "SetOutputState TvDisabled, from TvOn", In(TvOn),
                           [](sim::Device& d) { return d.SetOutputState(TvDisabled); }));

    {
        bench::StartOptions at94 = In(TvOn);
        at94.address = bench::kAddressPal;
        rows.push_back(MeasureInitialize(table, "Initialize, TvOn, encoder at 0x94", at94));
    }
    rows.push_back(MeasureInitialize(table, "Initialize, TvOn, encoder at 0xD4", In(TvOn)));
    rows.push_back(MeasureInitialize(table, "Initialize, TvDisabled, encoder at 0xD4",
                                     In(TvDisabled)));

    rows.push_back(Measure(table, "DetectEncoder, encoder enabled", In(TvOn),
                           [](sim::Device& d) { return d.DetectEncoder(); }));
    rows.push_back(Measure(table, "DetectEncoder, encoder disabled", In(TvDisabled),
                           [](sim::Device& d) { return d.DetectEncoder(); }));
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    auto module = bench::OpenProduct(argc > 1 ? argv[1] : nullptr);
    const std::vector<Row> rows = AllRows(module->GetInterface());

    std::printf("| Operation | Accesses (reads) | Bytes | Bit times | 100 kHz (ms) | 400 kHz (ms) |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Row& row : rows) {
        const bench::WireCost& c = row.cost;
        std::printf("| %s | %llu (%llu) | %llu | %llu | %.3f | %.3f |\n", row.operation.c_str(),
                    static_cast<unsigned long long>(c.accesses),
                    static_cast<unsigned long long>(c.reads),
                    static_cast<unsigned long long>(c.bytes),
                    static_cast<unsigned long long>(c.BitTimes()),
                    c.Microseconds(bench::k100kHz) / 1000.0,
                    c.Microseconds(bench::k400kHz) / 1000.0);
    }
    return 0;
}
