// SPDX-License-Identifier: MIT
// tr917 detect: the module's presence test at its two encoder addresses, on
// the simulated chip or on a real bus, and what answered.
#include <fmt/format.h>

#include <iterator>
#include <memory>

#include "commands.h"
#include "interface/device.h"
#include "report.h"

namespace tool {
namespace {

constexpr const char* kDetectDescription =
    "Loads libtr917.so and calls its DetectEncoder at 0x94 and then at 0xD4 (7-bit 0x4a and "
    "0x6a), the two addresses at which Initialize looks for the encoder, and says what answered "
    "at each: a TR917 that passed the probe (register 0x00 written with 0x05A5, read back and "
    "restored), a device that answered but failed the probe, or nothing. The probe writes: on a "
    "real bus it asks first unless -y is given. Exit status 0 when a TR917 answered, 1 when none "
    "did.";

// Appended as it stands, without going through Wrap, so the examples keep their line breaks; the
// newline that opens the raw string separates them from the wrapped description.
constexpr const char* kDetectFooter = R"(
Examples:
  tr917 detect
  tr917 detect --bus 0 -y
  tr917 detect --bus /dev/i2c-1 --json)";

// CLI11 writes into these fields through the references bound in AddDetectCommand; RunDetect only
// reads them.
struct DetectOptions {
    ChipOptions chip;
    BusOptions bus;
    std::optional<std::string> module;
    bool json = false;
    bool trace = false;
};

// What one probe showed. The two flags give three outcomes: passed, answered without passing, and
// neither.
struct Answer {
    uint8_t address;
    bool passed;
    bool answered;
    std::string text;
    size_t call;  // index into the session's calls
};

// Probes both candidate addresses, then builds the report from the collected answers and the
// session's call records. Setup errors are thrown as RunError; a bus without a TR917 is an
// ordinary result that ends in kExitFailed.
int RunDetect(const DetectOptions& o) {
    std::string error;
    const std::string modulePath = FindModule(o.module, &error);
    if (modulePath.empty()) throw RunError(error);
    // The order of these three declarations matters: locals are destroyed in reverse, so the
    // session goes first, then the bus whose pointer it was given, and the lock last.
    std::unique_ptr<DeviceLock> lock;  // with --bus, for the whole run
    std::unique_ptr<RealBus> real;
    std::unique_ptr<Session> session = Session::Load(modulePath, &error);
    if (!session) throw RunError(error);
    if (o.bus.bus) {
        real = OpenRealBus(o.bus, "tr917 detect", true);
        // Both addresses are locked because the loop below probes both.
        lock = LockDevice(*real, {kCandidates[0], kCandidates[1]}, "tr917 detect");
        // Passes a raw pointer: `real` keeps ownership and has to outlive the session's use of the
        // bus. Without --bus this is skipped and the probes run on the simulated chip.
        session->UseRealBus(real->bus.get());
    }
    StartConfig config;
    config.chip = o.chip;
    std::vector<Answer> answers;
    // A pass at the first address does not end the loop, so the report has a line for each
    // address.
    for (uint8_t address : kCandidates) {
        const CallRecord& call = session->Detect(config, address);
        // Call indexes count from 1, so the call with index 1 is calls()[0]. Keeping a position
        // rather than a reference leaves the answer independent of where the records lie once the
        // next probe adds its own.
        Answer a{address, call.result, false, "", call.index - 1};
        // The first event decides: if it is a register access that succeeded, something is at the
        // address, even when a later step of the probe fails. A call without events counts as no
        // answer.
        a.answered = !call.events.empty() && call.events.front().kind == TraceEvent::Kind::kAccess &&
                     call.events.front().access.access.ok;
        if (a.passed) {
            a.text = "a TR917 answered and passed the probe";
        } else if (a.answered) {
            a.text = "a device answered but failed the probe (it is not a TR917, or not one "
                     "that works)";
        } else {
            a.text = "nothing answered";
            if (real && !call.hint.empty()) a.text += " (" + call.hint + ")";
        }
        answers.push_back(a);
    }
    // Points into `answers`, which must not grow from here on. The first pass in candidate order
    // wins, so 0x94 is chosen when both addresses pass.
    const Answer* found = nullptr;
    for (const Answer& a : answers) {
        if (a.passed) {
            found = &a;
            break;
        }
    }
    const std::string where = real ? "on " + real->Text() : ChipText(o.chip);
    if (o.json) {
        nlohmann::ordered_json doc = Envelope("detect");
        doc["module"] = session->modulePath();
        doc["bus"] = real ? nlohmann::ordered_json(real->device) : nlohmann::ordered_json(nullptr);
        doc["where"] = where;
        doc["addresses"] = nlohmann::ordered_json::array();
        for (const Answer& a : answers) {
            // JSON carries both forms as plain numbers: 0x94 becomes address 148 and address_7bit
            // 74, since the lowest bit of the write form is not part of the 7-bit address.
            doc["addresses"].push_back({{"address", a.address},
                                        {"address_7bit", a.address >> 1},
                                        {"answered", a.answered},
                                        {"tr917", a.passed},
                                        {"text", a.text},
                                        {"call", CallJson(session->calls()[a.call], o.trace, false)}});
        }
        doc["found"] = found ? nlohmann::ordered_json(found->address) : nlohmann::ordered_json(nullptr);
        doc["violations"] = session->Violations();
        PrintJson(doc);
    } else {
        std::string out;
        // The iterator appends at the current end of `out`, so format_to and `out +=` can
        // alternate freely.
        auto it = std::back_inserter(out);
        fmt::format_to(it, "tr917 detect: {}\n  {}\n\n", DisplayPath(session->modulePath()), where);
        for (const Answer& a : answers) {
            fmt::format_to(it, "  0x{:02X} (7-bit 0x{:02x}): {}\n", a.address, a.address >> 1, a.text);
            if (o.trace) {
                std::string call;
                AppendCall(call, session->calls()[a.call], true, false);
                out += call;
            }
        }
        if (found) {
            fmt::format_to(it, "\nInitialize would use 0x{:02X}, with the default standard {}\n",
                           found->address, found->address == tr917::kAddressPal ? "PAL-B" : "NTSC-M");
        }
        AppendList(out, "Bus protocol violations", session->Violations());
        Print(out);
    }
    // Comes after the report is printed, so a run that finds nothing still gives the full text or
    // JSON document.
    if (!found) {
        ReportError("tr917 detect", fmt::format("no TR917 answered at 0x94 or 0xD4 ({})", where));
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

Runner AddDetectCommand(CLI::App& app) {
    // The options registered below hold references into this object. After the return the closure
    // is its only owner, so the Runner has to be kept alive until the command line has been parsed
    // and the command has run.
    auto o = std::make_shared<DetectOptions>();
    CLI::App* sub = app.add_subcommand(
        "detect", "look for the encoder at 0x94 and 0xD4 as the module does, and say what answered");
    sub->footer(Wrap(kDetectDescription) + kDetectFooter);
    AddChipOptions(*sub, o->chip);
    AddBusOptions(*sub, o->bus);
    sub->add_option("--module", o->module, ModuleOptionHelp())
        ->type_name("PATH")
        ->group("Module and hive");
    sub->add_flag("--json", o->json, "print one JSON document instead of text")->group("Output");
    sub->add_flag("--trace", o->trace,
                  "list the register accesses of each probe (on a real bus with the kernel's "
                  "requests and answers)")
        ->group("Output");
    return [o] { return RunDetect(*o); };
}

}  // namespace tool
