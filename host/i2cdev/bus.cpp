// SPDX-License-Identifier: MIT
#include "i2cdev/bus.h"

#include <fmt/format.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace i2cdev {
namespace {

// The least the module reads; a read asks the kernel for this many bytes at
// a time.
constexpr size_t kReadChunk = 2;

// Maps the integer handles that the callbacks receive to live Bus objects. The pointers are not
// owned: a Bus enters itself in its constructor and leaves in its destructor, and both take the
// mutex.
struct Registry {
    std::mutex mutex;
    std::map<uint32_t, Bus*> buses;
    uint32_t next = 0x12C00001u;
};

// Built on first use, so a Bus constructed during static initialization already finds it.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The lock covers only the lookup. The caller uses the pointer afterwards, so a Bus has to stay
// alive while a callback runs on it.
Bus* ForHandle(uint32_t handle) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.buses.find(handle);
    return it == r.buses.end() ? nullptr : it->second;
}

std::string Bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes) text += fmt::format("{}{:02x}", text.empty() ? "" : " ", b);
    return text;
}

std::string Outcome(int result) { return result < 0 ? ErrorText(result) : "ok"; }

sim::Step::Kind KindOf(uint32_t command) {
    switch (command) {
        case BUS_COMMAND_SEND:
            return sim::Step::Kind::kSend;
        case BUS_COMMAND_RECEIVE:
            return sim::Step::Kind::kReceive;
        default:
            return sim::Step::Kind::kOther;
    }
}

}  // namespace

Functions DecodeFunctions(unsigned long bits) {
    return Functions{(bits & kFuncI2c) != 0, (bits & kFuncSmbusReadI2cBlock) != 0,
                     (bits & kFuncSmbusWriteI2cBlock) != 0};
}

// Plain I2C wins whenever it is offered; the SMBus path needs both block directions. *path is
// written only on success and *missing only on failure.
bool ChoosePath(const Functions& f, Path* path, std::string* missing) {
    if (f.plainI2c) {
        *path = Path::kPlainI2c;
        return true;
    }
    if (f.blockRead && f.blockWrite) {
        *path = Path::kSmbusBlock;
        return true;
    }
    std::string lacks;
    if (!f.blockRead) lacks = "I2C_FUNC_SMBUS_READ_I2C_BLOCK";
    if (!f.blockWrite) lacks += std::string(lacks.empty() ? "" : " and ") +
                                "I2C_FUNC_SMBUS_WRITE_I2C_BLOCK";
    *missing = "the adapter offers neither I2C_FUNC_I2C (plain I2C transfers) nor SMBus "
               "I2C-block transfers (it lacks " + lacks + ")";
    return false;
}

std::string PathName(Path path) {
    return path == Path::kPlainI2c ? "plain I2C (I2C_RDWR)" : "SMBus I2C-block transfers";
}

// Sent and received bytes are kept apart: a read message shows its length in the request part, and
// its bytes go after the arrow.
std::string KernelCall::Text() const {
    switch (kind) {
        case Kind::kSetAddress:
            return fmt::format("{} 0x{:02x} -> {}", force ? "I2C_SLAVE_FORCE" : "I2C_SLAVE",
                               address, Outcome(result));
        case Kind::kBlockWrite:
            return fmt::format("I2C-block write 0x{:02x} reg 0x{:02X}: {} -> {}", address, reg,
                               Bytes(data), Outcome(result));
        case Kind::kBlockRead:
            return fmt::format("I2C-block read 0x{:02x} reg 0x{:02X} ({} bytes) -> {}", address,
                               reg, data.size(), result < 0 ? Outcome(result) : Bytes(data));
        case Kind::kTransfer: {
            std::string text = "I2C_RDWR";
            std::string answer;
            for (const Message& m : messages) {
                if (m.read) {
                    // Doubled braces are fmt's escape for one literal brace; the inner {} pairs
                    // are the arguments.
                    text += fmt::format(" {{r 0x{:02x}: {}}}", m.address, m.bytes.size());
                    answer += (answer.empty() ? "" : " ") + Bytes(m.bytes);
                } else {
                    text += fmt::format(" {{w 0x{:02x}: {}}}", m.address, Bytes(m.bytes));
                }
            }
            // A transfer without read messages has no answer to show, so success reads "ok".
            return text + " -> " + (result < 0 ? Outcome(result) : answer.empty() ? "ok" : answer);
        }
    }
    return {};
}

Bus::Bus(Adapter& adapter, Path path, bool force) : adapter_(adapter), path_(path), force_(force) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    while (r.buses.count(r.next) != 0) ++r.next;
    // The counter moves on after each Bus, so a released handle is not handed out again until the
    // counter wraps.
    handle_ = r.next++;
    r.buses[handle_] = this;
}

Bus::~Bus() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.buses.erase(handle_);
}

// Clears the records only. An access in progress and the selected address stay, so an access that
// is open now is still logged when it closes.
void Bus::ClearLogs() {
    lastError_ = 0;
    steps_.clear();
    accesses_.clear();
    events_.clear();
    calls_.clear();
    problems_.clear();
}

// take 1 opens an access and any other value releases it. A take while one is open closes the old
// one first, so its record and kernel calls are not lost.
void Bus::OnBusLock(uint32_t take, BusRequest* request) {
    if (take == 1) {
        if (pending_.open) Close();
        pending_ = Pending{};
        pending_.open = true;
        if (request != nullptr) request->Status = 0;
        steps_.push_back(sim::Take());
        return;
    }
    steps_.push_back(sim::Release());
    if (pending_.open) Close();
}

void Bus::OnBusTransfer(BusRequest* request) {
    if (request == nullptr) return;
    bool ok = false;
    // After the first failed step the rest of the access fails here without reaching Step, so no
    // further kernel request is made for it.
    if (pending_.open && !pending_.failed) {
        ok = Step(request);
        if (!ok) pending_.failed = true;
    }
    if (!ok && request->Command == BUS_COMMAND_RECEIVE) request->Data = kFailedReceiveData;
    request->Status = ok ? 0 : kFailStatus;
    const sim::Step::Kind kind = KindOf(request->Command);
    // Logged after Step has run, so a receive is recorded with the byte handed back, or with the
    // fill value if it failed.
    steps_.push_back(sim::Step{kind, request->Data, request->Flags,
                               kind == sim::Step::Kind::kOther ? request->Command : 0, ok});
}

// Checks one byte step against the order address, register, then data bytes or a read-form address
// and receives. It calls the kernel only at the last data byte of a write or when a receive finds
// no buffered byte. False makes OnBusTransfer mark the access failed.
bool Bus::Step(BusRequest* request) {
    Pending& p = pending_;
    const uint32_t flags = request->Flags;
    const bool last = (flags & BUS_FLAG_LAST) != 0;
    if (p.done) {
        problems_.push_back("a step after the last byte of the access");
        return false;
    }
    if (request->Command == BUS_COMMAND_SEND && (flags & BUS_FLAG_ADDRESS)) {
        const uint8_t byte = request->Data;
        if (!p.sawAddress) {
            // Bit 0 of an address byte is the direction. Address 0x4A is sent as 0x94 to write and
            // 0x95 to read, and an access has to start with the write form.
            if (byte & 1) {
                problems_.push_back(fmt::format("an access that starts with the read form 0x{:02X}",
                                                byte));
                return false;
            }
            p.sawAddress = true;
            p.address = byte;
            p.access.address = byte;
            return true;
        }
        if (!p.sawRegister || p.op != sim::Access::Op::kRead || byte != (p.address | 1)) {
            problems_.push_back(fmt::format("a repeated address 0x{:02X} that is not the read form "
                                            "after the register byte of a read",
                                            byte));
            return false;
        }
        p.reading = true;
        return true;
    }
    if (request->Command == BUS_COMMAND_SEND) {
        if (!p.sawAddress) {
            problems_.push_back("a byte before the address byte");
            return false;
        }
        if (!p.sawRegister) {
            p.sawRegister = true;
            p.reg = request->Data;
            p.access.reg = request->Data;
            // The flag on the register byte settles the direction for the whole access; the later
            // checks on data bytes and the repeated address rely on it.
            p.op = (flags & BUS_FLAG_READ) ? sim::Access::Op::kRead : sim::Access::Op::kWrite;
            p.access.op = p.op;
            if (last) {
                problems_.push_back("an access that ends at its register byte");
                return false;
            }
            return true;
        }
        // 32 is the largest SMBus I2C block, and the limit holds on the plain I2C path too.
        if (p.op != sim::Access::Op::kWrite || p.out.size() >= 32) {
            problems_.push_back("a data byte sent in a read, or more than 32");
            return false;
        }
        p.out.push_back(request->Data);
        if (!last) return true;
        if (!WriteNow()) return false;
        // The logged value is little-endian and holds at most the first four bytes, while width
        // counts them all: 1b 00 gives value 0x001B, width 2.
        for (size_t i = 0; i < p.out.size() && i < 4; ++i) {
            p.access.value |= static_cast<uint32_t>(p.out[i]) << (8 * i);
        }
        p.access.width = static_cast<uint32_t>(p.out.size());
        p.done = true;
        return true;
    }
    if (request->Command == BUS_COMMAND_RECEIVE) {
        if (!p.reading) {
            problems_.push_back("a receive step before the read-form address");
            return false;
        }
        // Refills only when the buffer is empty. In a 4-byte read with full answers, the first
        // receive fetches two bytes, the second uses the buffer, and the third fetches two more
        // with received at 2.
        if (p.in.empty() && !ReadMore()) return false;
        const uint8_t byte = p.in.front();
        p.in.erase(p.in.begin());
        request->Data = byte;
        if (p.received < 4) p.access.value |= static_cast<uint32_t>(byte) << (8 * p.received);
        ++p.received;
        // Kept current after each byte, so an access that breaks off still shows how many bytes
        // were handed back.
        p.access.width = p.received;
        if (last) p.done = true;
        return true;
    }
    problems_.push_back(fmt::format("a step with Command {}", request->Command));
    return false;
}

// The kernel remembers the address per open file, so a repeated one needs no new request. A
// refusal resets the cache to -1, and the next SMBus transfer asks again.
bool Bus::Select(uint8_t address7) {
    if (selected_ == address7) return true;
    KernelCall call;
    call.kind = KernelCall::Kind::kSetAddress;
    call.address = address7;
    call.force = force_;
    call.result = adapter_.SetAddress(address7, force_);
    const bool ok = Record(std::move(call)) >= 0;
    selected_ = ok ? address7 : -1;
    return ok;
}

// Sends the collected bytes as one transfer. The wire record is in message form on both paths,
// register byte first, so the hook sees the same shape whichever path ran.
bool Bus::WriteNow() {
    Pending& p = pending_;
    const uint8_t address7 = p.address >> 1;
    KernelCall call;
    call.address = address7;
    call.reg = p.reg;
    WireTransfer wire;
    std::vector<uint8_t> all{p.reg};
    all.insert(all.end(), p.out.begin(), p.out.end());
    wire.messages.push_back(Message{address7, false, all});
    if (path_ == Path::kPlainI2c) {
        call.kind = KernelCall::Kind::kTransfer;
        call.messages = wire.messages;
        call.result = adapter_.Transfer(call.messages);
    } else {
        // When the address is refused, no transfer takes place and the wire hook is not called.
        if (!Select(address7)) return false;
        call.kind = KernelCall::Kind::kBlockWrite;
        call.data = p.out;
        call.result = adapter_.BlockWrite(p.reg, call.data);
    }
    // Read before Record takes the call by move; the hook then also runs for a refused transfer.
    wire.error = call.result < 0 ? -call.result : 0;
    const int result = Record(std::move(call));
    if (wireHook_) wireHook_(wire);
    return result >= 0;
}

bool Bus::ReadMore() {
    Pending& p = pending_;
    const uint8_t address7 = p.address >> 1;
    // The cast keeps the register address in 8 bits: reg 0x10 with two bytes already handed back
    // gives 0x12.
    const uint8_t from = static_cast<uint8_t>(p.reg + p.received);
    KernelCall call;
    call.address = address7;
    call.reg = from;
    WireTransfer wire;
    // The read message is filled with zeros up to the length to ask for; the adapter takes the
    // length from the vector's size.
    wire.messages = {Message{address7, false, {from}},
                     Message{address7, true, std::vector<uint8_t>(kReadChunk, 0)}};
    if (path_ == Path::kPlainI2c) {
        call.kind = KernelCall::Kind::kTransfer;
        call.messages = wire.messages;
        call.result = adapter_.Transfer(call.messages);
        if (call.result >= 0) p.in = call.messages[1].bytes;
    } else {
        if (!Select(address7)) return false;
        call.kind = KernelCall::Kind::kBlockRead;
        call.data.assign(kReadChunk, 0);
        call.result = adapter_.BlockRead(from, call.data);
        if (call.result >= 0 && static_cast<size_t>(call.result) < kReadChunk) {
            // A short block read: what came in counts, the missing bytes fail.
            call.data.resize(static_cast<size_t>(call.result));
            // An empty answer has to become an error, since Step takes the front byte of the
            // buffer right after a successful return.
            if (call.data.empty()) call.result = -EIO;
        }
        if (call.result >= 0) p.in = call.data;
    }
    if (call.result >= 0) wire.messages[1].bytes = p.in;
    wire.error = call.result < 0 ? -call.result : 0;
    const int result = Record(std::move(call));
    if (wireHook_) wireHook_(wire);
    return result >= 0;
}

// Keeps the call with the open access and passes its result through. A success leaves lastError_
// alone, so an earlier refusal stays visible until ClearLogs.
int Bus::Record(KernelCall call) {
    const int result = call.result;
    if (result < 0) lastError_ = -result;
    pending_.calls.push_back(std::move(call));
    return result;
}

// An access counts as ok only if its last byte went through and no step failed, so one released
// halfway is logged as not ok.
void Bus::Close() {
    Pending& p = pending_;
    p.access.ok = !p.failed && p.done;
    accesses_.push_back(p.access);
    events_.push_back(sim::Event{sim::Event::Kind::kAccess, p.access, {}});
    // Pushed even when the access made no kernel call, which keeps the indexes of calls_ and
    // accesses_ in step.
    calls_.push_back(std::move(p.calls));
    pending_ = Pending{};
}

// With an unknown handle only the request's Status is set; no Bus exists to log the step.
void TR917_CALL BusLock(uint32_t busHandle, uint32_t take, BusRequest* request) {
    if (Bus* bus = ForHandle(busHandle)) {
        bus->OnBusLock(take, request);
    } else if (request != nullptr) {
        request->Status = Bus::kFailStatus;
    }
}

void TR917_CALL BusTransfer(uint32_t busHandle, BusRequest* request) {
    if (Bus* bus = ForHandle(busHandle)) {
        bus->OnBusTransfer(request);
    } else if (request != nullptr) {
        request->Status = Bus::kFailStatus;
    }
}

}  // namespace i2cdev
