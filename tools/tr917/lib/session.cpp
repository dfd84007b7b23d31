// SPDX-License-Identifier: MIT
#include "session.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "module_paths.h"
#include "os.h"
#include "setup/defaults.h"

namespace tool {
namespace {

// Both ends of the range are valid.
bool ValidOutputFormat(uint32_t format) {
    return format >= tr917::kOutputFormatMin && format <= tr917::kOutputFormatMax;
}

// "NAME VALUE was refused (valid MIN..MAX)", with the module's range.
template <typename T>
std::string Refused(const char* name, int32_t value, T min, T max) {
    // The value is signed although the blocks hold unsigned words, so a sent 0xFFFFFFFF is shown
    // as -1.
    return fmt::format("{} {} was refused (valid {}..{})", name, value, min, max);
}

// What the record and the bus tell about a call that returned FALSE.
std::string Explain(const CallRecord& call, const Request* request) {
    // Looks for the cause in order: failed bus accesses first, then values that the state did not
    // take over, then an output format that cannot be programmed. A bus failure ends the search,
    // because it accounts for the FALSE by itself. The result is empty when none of them fits.
    const DeviceRecord& after = call.after;
    const EncoderState& state = after.State;
    size_t ok = 0;
    for (const TraceEvent& e : call.events) {
        if (e.kind == TraceEvent::Kind::kAccess && e.access.access.ok) ++ok;
    }
    // A call without any access must not land here, as zero successes out of zero say nothing
    // about the bus. For Initialize, no success at all means that neither probed address answered.
    if (call.accesses > 0 && ok == 0) {
        return call.entry == "Initialize"
                   ? "no TR917 answered at 0x94 or 0xD4, the two addresses the module probes"
                   : "no register access went through";
    }
    // With 12 accesses of which 10 went through, the text reads "2 of 12 register accesses failed
    // on the bus".
    if (ok < call.accesses) {
        return fmt::format("{} of {} register accesses failed on the bus", call.accesses - ok,
                           call.accesses);
    }
    std::vector<std::string> reasons;
    if (request != nullptr && request->kind == Request::Kind::kEncoderSetting) {
        const EncoderSettingBlock& b = request->settings;
        const uint32_t m = b.SettingMask;
        // A value counts as refused when its mask bit was set and the state after the call does
        // not hold it. If Color 300 was sent and the state still holds 50, Color 300 is named.
        // Fields without their mask bit are ignored, since the block's other words mean nothing.
        auto check = [&](uint32_t bit, bool taken, const std::string& what) {
            if ((m & bit) && !taken) reasons.push_back(what);
        };
        check(SETTING_COLOR, static_cast<uint32_t>(state.Color) == b.Color,
              Refused("Color", static_cast<int32_t>(b.Color), tr917::kColorMin,
                      tr917::kColorMax));
        check(SETTING_SHARPNESS, static_cast<uint32_t>(state.Sharpness) == b.Sharpness,
              Refused("Sharpness", static_cast<int32_t>(b.Sharpness), tr917::kSharpnessMin,
                      tr917::kSharpnessMax));
        check(SETTING_OUTPUT_FORMAT, state.OutputFormat == b.OutputFormat,
              Refused("OutputFormat", static_cast<int32_t>(b.OutputFormat),
                      tr917::kOutputFormatMin, tr917::kOutputFormatMax));
        // One mask bit covers both axes, but they are compared separately, so one request can give
        // a reason for X, for Y or for both.
        check(SETTING_SCAN_SIZE, state.ScanSizeX == b.ScanSizeX,
              Refused("ScanSizeX", b.ScanSizeX, tr917::kScanSizeMin, tr917::kScanSizeMax));
        check(SETTING_SCAN_SIZE, state.ScanSizeY == b.ScanSizeY,
              Refused("ScanSizeY", b.ScanSizeY, tr917::kScanSizeMin, tr917::kScanSizeMax));
        // Added only behind a refusal, since it explains what became of the other values in the
        // same block.
        if (!reasons.empty()) reasons.push_back("the accepted values are stored; no pass ran");
    }
    if (request != nullptr && request->kind == Request::Kind::kControlRange) {
        const ControlRangeBlock& b = request->controls;
        // In this block the mask bit is 1 shifted by the control's index, and the same index finds
        // the value.
        auto value = [&](int control) { return b.Controls[control].Value; };
        if ((b.ControlMask & (1u << CONTROL_COLOR)) &&
            static_cast<uint32_t>(state.Color) != value(CONTROL_COLOR)) {
            reasons.push_back(Refused("Color", static_cast<int32_t>(value(CONTROL_COLOR)),
                                      tr917::kColorMin, tr917::kColorMax));
        }
        if ((b.ControlMask & (1u << CONTROL_SHARPNESS)) &&
            static_cast<uint32_t>(state.Sharpness) != value(CONTROL_SHARPNESS)) {
            reasons.push_back(Refused("Sharpness",
                                      static_cast<int32_t>(value(CONTROL_SHARPNESS)),
                                      tr917::kSharpnessMin, tr917::kSharpnessMax));
        }
        if (!reasons.empty()) reasons.push_back("the accepted values are stored; no pass ran");
    }
    // Used only when no refused value was found. The format in the state may come from an earlier
    // call or from the hive, so it is tested whatever the request was. The states limit this to
    // calls that began with the output on or blank, or that ended with it disabled.
    if (reasons.empty() && !ValidOutputFormat(state.OutputFormat) &&
        (call.before.OutputState == TvOn || call.before.OutputState == TvBlank ||
         after.OutputState == TvDisabled)) {
        reasons.push_back(
            fmt::format("OutputFormat is {}, which the module cannot program "
                        "(valid {}..{})",
                        state.OutputFormat, tr917::kOutputFormatMin, tr917::kOutputFormatMax));
    }
    std::string text;
    for (const std::string& r : reasons) {
        if (!text.empty()) text += "; ";
        text += r;
    }
    return text;
}

}  // namespace

// Tries the option, then the TR917_MODULE variable, then the two places relative to the tool. A
// path given by option or variable that is not a file is an error and does not fall through, so a
// mistyped path cannot load a different module. Failure returns an empty string and sets *error,
// which must not be null; source may be null.
std::string FindModule(const std::optional<std::string>& given, std::string* error,
                       std::string* source) {
    std::error_code ec;
    auto found = [&](const std::string& path, const char* how) {
        if (source != nullptr) *source = how;
        return path;
    };
    if (given) {
        if (!std::filesystem::is_regular_file(*given, ec)) {
            *error =
                fmt::format("--module: '{}' is not a file; give the path of {}", *given,
                            TR917_MODULE_NAME);
            return std::string();
        }
        return found(*given, "option");
    }
    const char* variable = std::getenv("TR917_MODULE");
    // A variable that is set but empty counts as unset.
    if (variable != nullptr && *variable != '\0') {
        if (!std::filesystem::is_regular_file(variable, ec)) {
            *error = fmt::format(
                "TR917_MODULE: '{}' is not a file; give the path of {}, or unset it", variable,
                TR917_MODULE_NAME);
            return std::string();
        }
        return found(variable, "environment");
    }
    const std::string folder = os::ExecutableFolder();
    if (!folder.empty()) {
        // The installed place is tried before the build tree, so it wins when both exist.
        for (const auto& [relative, how] : {std::pair{TR917_MODULE_INSTALLED, "installed"},
                                            std::pair{TR917_MODULE_RELATIVE, "build-tree"}}) {
            // Removes ".." parts by text alone, which gives a short path for messages and does not
            // need the file to exist.
            const std::filesystem::path path =
                (std::filesystem::path(folder) / relative).lexically_normal();
            if (std::filesystem::is_regular_file(path, ec)) return found(path.string(), how);
        }
    }
    *error = fmt::format(
        "{} was found neither at {} nor at {} from the tool's folder; install it "
        "there, build the target tr917, or give --module PATH or TR917_MODULE",
        TR917_MODULE_NAME, TR917_MODULE_INSTALLED, TR917_MODULE_RELATIVE);
    return std::string();
}

const char* ModuleFileName() { return TR917_MODULE_NAME; }

std::string ModuleOptionHelp() {
    return fmt::format(
        "the {} to load; default $TR917_MODULE, else the installed one beside this tool, else the "
        "build tree's (tr917 --version shows which)",
        TR917_MODULE_NAME);
}

// The hook sees the simulated chip's steps while a call runs. The wire recorder gets each of them.
// At a take, where an access begins, all 256 registers are copied, so that Run can later tell what
// the i-th access found from the i-th copy.
Session::Session(std::unique_ptr<sim::ModuleLibrary> module, const InterfaceTable* table,
                 std::string modulePath)
    : module_(std::move(module)), table_(table), modulePath_(std::move(modulePath)) {
    host_.SetStepHook([this](const sim::Step& step) {
        if (wire_) wire_->OnStep(step);
        if (step.kind != sim::Step::Kind::kTake) return;
        std::array<uint8_t, 256> registers{};
        for (unsigned reg = 0; reg < 256; ++reg) {
            registers[reg] = host_.chip().Register(static_cast<uint8_t>(reg));
        }
        snapshots_.push_back(registers);
    });
}

// The hook captures this object, so it is removed first. The device was built on host_ and table_,
// so it is destroyed here, while both are still there.
Session::~Session() {
    host_.SetStepHook(nullptr);
    device_.reset();
}

// The steps depend on each other: the library is opened, DriverEntry must exist and return 0, and
// then the interface table is fetched. The session takes over the library together with the table,
// which keeps the library loaded while the table is in use.
std::unique_ptr<Session> Session::Load(const std::string& modulePath, std::string* error) {
    std::string loadError;
    auto module = sim::ModuleLibrary::Open(modulePath, &loadError);
    if (!module) {
        *error = fmt::format("the module {} cannot be loaded: {}", modulePath, loadError);
        return nullptr;
    }
    const std::optional<int32_t> entry = module->CallDriverEntry();
    if (!entry || *entry != 0) {
        *error = entry ? fmt::format("the module {}: DriverEntry returned 0x{:08X}", modulePath,
                                     static_cast<uint32_t>(*entry))
                       : fmt::format("the module {} exports no DriverEntry", modulePath);
        return nullptr;
    }
    const InterfaceTable* table = module->GetInterface();
    if (table == nullptr) {
        *error = fmt::format("the module {} exports no DeviceGetInterface", modulePath);
        return nullptr;
    }
    return std::unique_ptr<Session>(new Session(std::move(module), table, modulePath));
}

// Puts the configuration into the chip model, then builds a fresh device in place of any earlier
// one. UseRealBus must come before this, because the bus callbacks are chosen here.
void Session::MakeDevice(const StartConfig& config) {
    config_ = config;
    host_.chip().SetAddress(real_ ? std::nullopt : config.chip.address);
    // The limit of 256 matters because the register number is cut to 8 bits: entry 256 would land
    // on register 0.
    for (size_t reg = 0; reg < config.chip.registers.size() && reg < 256; ++reg) {
        host_.chip().SetRegister(static_cast<uint8_t>(reg), config.chip.registers[reg]);
    }
    host_.chip().SetRevision(config.chip.revision);
    sim::DeviceSetup setup;
    setup.outputState = config.outputState;
    setup.desktopWidth = config.desktop.width;
    setup.desktopHeight = config.desktop.height;
    device_.emplace(host_, table_, setup);
    // Written into the finished record, so the standard is already there when Initialize runs.
    if (config.recordStandard) (*device_)->TvStandard = *config.recordStandard;
    if (real_) {
        // The bus callbacks go to the kernel; the timing reports still reach
        // host_, which hands them on in order with the accesses.
        (*device_)->BusHandle = real_->busHandle();
        (*device_)->BusLock = i2cdev::BusLock;
        (*device_)->BusTransfer = i2cdev::BusTransfer;
        host_.SetTimingHook([this](DeviceRecord* device, TimingReport* report, uint32_t eight) {
            real_->AddEvent(sim::Event{sim::Event::Kind::kTiming, {}, {device, *report, eight}});
        });
    }
}

const CallRecord& Session::Detect(const StartConfig& config, uint8_t address) {
    // Makes the device only once, so that probing 0x94 and then 0xD4 works on the same device. On
    // later calls the configuration is not looked at.
    if (!device_) MakeDevice(config);
    device_->state().EncoderAddress = address;
    return Run(
        "DetectEncoder", fmt::format("at 0x{:02X}", address), nullptr,
        [this] { return device_->DetectEncoder(); }, nullptr);
}

const CallRecord& Session::Start(const StartConfig& config) {
    // Always a new device, so nothing from an earlier Detect or Start remains in the record.
    MakeDevice(config);
    return Run(
        "Initialize",
        fmt::format("Initialize (output state {}, desktop {}x{})",
                    OutputStateName(config.outputState), config.desktop.width,
                    config.desktop.height),
        nullptr, [this] { return device_->Initialize(); }, nullptr);
}

// The request is not const because the module gets a pointer to the block inside it, not to a
// copy. It has to stay alive until the call returns.
const CallRecord& Session::Send(Request& request) {
    if (request.kind == Request::Kind::kSetOutputState) {
        return Run(
            request.Entry(), request.description, request.Json(),
            [this, &request] { return device_->SetOutputState(request.state); }, &request);
    }
    // Done before Run takes its snapshot, so the record's "before" state already shows the new
    // desktop size.
    if (request.desktop) {
        (*device_)->DesktopWidth = request.desktop->width;
        (*device_)->DesktopHeight = request.desktop->height;
    }
    void* block = nullptr;
    switch (request.kind) {
        case Request::Kind::kVideoParameters:
            block = &request.video;
            break;
        case Request::Kind::kControlRange:
            block = &request.controls;
            break;
        case Request::Kind::kEncoderSetting:
            block = &request.settings;
            break;
        // Not reached, since this kind returned above. The block is therefore set whenever
        // ParameterRequest is called.
        case Request::Kind::kSetOutputState:
            break;
    }
    return Run(
        request.Entry(), request.description, request.Json(),
        [this, block] { return device_->ParameterRequest(block); }, &request);
}

// Keeps shadow_ in step with the real chip and returns what it held before the access. Bytes are
// joined lowest register first: 0x34 followed by 0x12 gives 0x1234. At most four registers fit the
// 32-bit value, and the register number wraps from 0xFF to 0x00.
uint32_t Session::FollowRealBus(const sim::Access& a) {
    uint32_t before = 0;
    for (uint32_t k = 0; k < a.width && k < 4; ++k) {
        const uint8_t reg = static_cast<uint8_t>(a.reg + k);
        before |= static_cast<uint32_t>(shadow_.Register(reg)) << (8 * k);
    }
    // A failed access leaves the copy as it was, since its value cannot be relied on.
    if (!a.ok) return before;
    if (a.op == sim::Access::Op::kWrite) {
        // Through the chip model's bus side, so that the register counts as
        // written by the module.
        shadow_.SetAddress(a.address);
        // Plays the write as a bus transfer: the register number goes first, then the data bytes,
        // lowest first.
        shadow_.Start(a.address);
        shadow_.Write(a.reg);
        for (uint32_t k = 0; k < a.width && k < 4; ++k) {
            shadow_.Write(static_cast<uint8_t>(a.value >> (8 * k)));
        }
        shadow_.Stop();
    } else if (a.op == sim::Access::Op::kRead) {
        // A read shows what the real chip holds, so it is stored directly and does not count as a
        // write by the module.
        for (uint32_t k = 0; k < a.width && k < 4; ++k) {
            shadow_.SetRegister(static_cast<uint8_t>(a.reg + k),
                                static_cast<uint8_t>(a.value >> (8 * k)));
        }
    }
    return before;
}

// The one path through which the session calls the device. It clears the logs, makes the call
// between two snapshots of the record, and then joins steps, events and register contents into one
// CallRecord.
const CallRecord& Session::Run(std::string entry, std::string description,
                               nlohmann::ordered_json block, const std::function<Tr917Bool()>& call,
                               const Request* request) {
    CallRecord record;
    // Numbers start at 1 and go on after ForgetCalls: with 3 calls forgotten and 2 kept, the next
    // one is 6.
    record.index = forgotten_ + calls_.size() + 1;
    record.entry = std::move(entry);
    record.description = std::move(description);
    record.block = std::move(block);
    record.before = device_->Snapshot();
    // The logs hold whatever came before, so they are emptied here. Otherwise earlier steps would
    // shift the pairing of takes and accesses below.
    host_.ClearLogs();
    host_.ClearViolations();
    if (real_) real_->ClearLogs();
    sim::ClearStrayCalls();
    snapshots_.clear();

    if (wire_) wire_->BeginCall();
    // Any value other than TR917_TRUE counts as a failure.
    record.result = call() == TR917_TRUE;
    if (wire_) wire_->EndCall();

    record.after = device_->Snapshot();
    const std::vector<sim::Step>& steps = real_ ? real_->Steps() : host_.Steps();
    // Access i began with the i-th take: its steps run from that take to the
    // next one.
    std::vector<size_t> takes;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == sim::Step::Kind::kTake) takes.push_back(i);
    }
    // Counts accesses only; timing reports share the event list but have no take. With takes at
    // steps 0, 7 and 15 out of 20, the accesses get steps 0 to 6, 7 to 14 and 15 to 19.
    size_t access = 0;
    for (const sim::Event& event : real_ ? real_->Events() : host_.Events()) {
        TraceEvent traced;
        if (event.kind == sim::Event::Kind::kTiming) {
            traced.kind = TraceEvent::Kind::kTiming;
            traced.report = event.timing.report;
            ++record.timings;
        } else {
            traced.access.access = event.access;
            if (access < takes.size()) {
                const size_t first = takes[access];
                const size_t last = access + 1 < takes.size() ? takes[access + 1] : steps.size();
                traced.access.steps.assign(steps.begin() + static_cast<std::ptrdiff_t>(first),
                                           steps.begin() + static_cast<std::ptrdiff_t>(last));
            }
            if (real_) {
                // Must run for each access in order, because it also updates the copy that the
                // next access is compared with.
                traced.access.before = FollowRealBus(traced.access.access);
                if (access < real_->Calls().size()) {
                    for (const i2cdev::KernelCall& k : real_->Calls()[access]) {
                        traced.access.kernel.push_back(k.Text());
                    }
                }
            } else if (access < snapshots_.size()) {
                // On the simulated chip the earlier contents come from the copy made at this
                // access's take, joined lowest byte first.
                const auto& registers = snapshots_[access];
                for (uint32_t k = 0; k < event.access.width && k < 4; ++k) {
                    traced.access.before |=
                        static_cast<uint32_t>(registers[(event.access.reg + k) & 0xFF]) << (8 * k);
                }
            }
            ++access;
            ++record.accesses;
        }
        record.events.push_back(std::move(traced));
    }
    record.violations = host_.Violations();
    if (real_) {
        for (const std::string& p : real_->Problems()) record.violations.push_back(p);
    }
    for (const std::string& stray : sim::StrayCalls()) record.violations.push_back(stray);
    // The session's own list names the call and is not emptied by ForgetCalls, so violations of
    // forgotten calls stay visible.
    for (const std::string& v : record.violations) {
        violations_.push_back(fmt::format("call {} ({}): {}", record.index, record.entry, v));
    }
    if (!record.result) record.hint = Explain(record, request);
    // The kernel's error is added behind the hint, or stands alone when Explain found no cause.
    if (!record.result && real_ && real_->lastError() != 0) {
        record.hint += fmt::format("{}the kernel answered {}", record.hint.empty() ? "" : "; ",
                                   i2cdev::ErrorText(real_->lastError()));
    }
    calls_.push_back(std::move(record));
    // The reference points into calls_, so use it before the next call or ForgetCalls.
    return calls_.back();
}

// Searches calls and their events from the newest backwards. If the kept calls have no timing
// report, the one saved by ForgetCalls is returned, which may be empty too.
std::optional<Session::Timing> Session::LastTiming() const {
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call) {
        for (auto e = call->events.rbegin(); e != call->events.rend(); ++e) {
            if (e->kind == TraceEvent::Kind::kTiming) return Timing{e->report, call->index};
        }
    }
    return forgottenTiming_;
}

void Session::ForgetCalls() {
    // Must come before the clear, which removes the reports. As LastTiming falls back to the saved
    // one, forgetting twice in a row does not lose it.
    forgottenTiming_ = LastTiming();
    forgotten_ += calls_.size();
    calls_.clear();
}

std::vector<std::string> Session::Violations() const { return violations_; }

void Session::UseRealBus(i2cdev::Bus* bus) {
    real_ = bus;
    // The hook looks at wire_ when a transfer happens, so RecordWire may be called before or after
    // this.
    real_->SetWireHook([this](const i2cdev::WireTransfer& transfer) {
        if (wire_) wire_->OnTransfer(transfer);
    });
}

void Session::RecordWire() {
    // A second call keeps the recorder and the events it already holds.
    if (!wire_) wire_ = std::make_unique<WireRecorder>();
}

std::string DisplayPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return path;
    const std::filesystem::path relative =
        std::filesystem::absolute(path, ec).lexically_normal().lexically_relative(cwd);
    // Only a path below the current folder is shortened. In /work, /work/out/a.vcd becomes
    // out/a.vcd, while /tmp/a.vcd would begin with ".." and is returned as given.
    if (ec || relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
}

std::string DescribeStandard(const DeviceRecord& record) {
    // A TvStandard of 0 means that none was set, and the text then names the default that the pass
    // uses.
    if (record.TvStandard != 0) {
        return fmt::format("{} (0x{:08X})", StandardDisplay(record.TvStandard), record.TvStandard);
    }
    return fmt::format("none (the pass programs the DefaultStandard {})",
                       StandardDisplay(record.DefaultStandard));
}

}  // namespace tool
