// SPDX-License-Identifier: MIT
// The module's byte steps on a real I2C bus: the host callbacks BusLock and
// BusTransfer, served by kernel transfers through an Adapter.
//
// An access (take ... release) is one kernel transfer, made by the step that
// needs the chip's answer:
//
//   write, plain I2C      the last data byte (flag 0x02): one I2C_RDWR
//                         message {write addr: reg, data...}
//   write, SMBus          the last data byte: one I2C-block write of the data
//                         from reg
//   read, plain I2C       the first receive step: I2C_RDWR {write addr: reg}
//                         {read addr: 2 bytes}, a repeated START between
//   read, SMBus           the first receive step: an I2C-block read of 2
//                         bytes from reg
//
// The steps before that (the address bytes, the register byte, the earlier
// data bytes of a write) only collect what the transfer carries and succeed;
// a transfer that the kernel refuses (no acknowledge, a time-out, arbitration
// lost) fails the step that made it, so the module ends the access there, as
// on any bus that fails a byte. A read does not know its width until its last
// receive step, so it asks for the least the module reads, 2 bytes, at the
// first one; a 4-byte read asks for the next 2 (from reg + 2, the chip's
// auto-increment) at its third receive step. The bus then carries exactly
// the bytes the module reads.
//
// Records what crossed the bus in the simulated host's record types
// (sim::Step, sim::Access, sim::Event) and, per access, what the kernel was
// asked and what it answered (KernelCall). The wire hook sees each transfer
// as the messages the bus carried, with its outcome.
#ifndef TR917_I2CDEV_BUS_H
#define TR917_I2CDEV_BUS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "i2cdev/adapter.h"
#include "sim/records.h"
#include "tr917.h"

namespace i2cdev {

enum class Path {
    kPlainI2c,    // I2C_FUNC_I2C: I2C_RDWR messages
    kSmbusBlock,  // I2C_FUNC_SMBUS_READ_I2C_BLOCK and _WRITE_I2C_BLOCK
};

// The adapter's functionality bits as this backend needs them.
struct Functions {
    bool plainI2c = false;
    bool blockRead = false;
    bool blockWrite = false;
};
Functions DecodeFunctions(unsigned long bits);
// The path to use, or false with *missing naming what the adapter lacks.
bool ChoosePath(const Functions& functions, Path* path, std::string* missing);
std::string PathName(Path path);

// One request to the kernel and its answer.
struct KernelCall {
    enum class Kind { kSetAddress, kTransfer, kBlockWrite, kBlockRead };
    Kind kind = Kind::kTransfer;
    uint8_t address = 0;  // 7-bit
    uint8_t reg = 0;      // block requests
    bool force = false;   // kSetAddress
    std::vector<Message> messages;  // kTransfer, read messages as answered
    std::vector<uint8_t> data;      // block requests: written, or as read
    int result = 0;                 // 0 or a byte count; -errno when refused

    // "I2C_RDWR {w 0x4a: 0c} {r 0x4a: 2} -> 1b 00" and the like.
    std::string Text() const;
};

// A transfer as the bus carried it, for a waveform writer: the messages
// (START, address byte, bytes, repeated START ..., STOP) and whether the
// kernel reported them acknowledged. The kernel tells only the outcome of
// the whole transfer: `error` 0 means every byte was acknowledged; ENXIO
// means the first address byte was not; any other error leaves open which
// byte failed.
struct WireTransfer {
    std::vector<Message> messages;
    int error = 0;
};

class Bus {
public:
    static constexpr uint32_t kFailStatus = 0xC0000185u;  // a failed step's Status
    static constexpr uint8_t kFailedReceiveData = 0xEE;   // Data after a failed receive

    using WireHook = std::function<void(const WireTransfer&)>;

    Bus(Adapter& adapter, Path path, bool force);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The handle that the callbacks below know this bus by.
    uint32_t busHandle() const { return handle_; }

    void OnBusLock(uint32_t take, BusRequest* request);
    void OnBusTransfer(BusRequest* request);

    // Runs after each kernel transfer (not address settings).
    void SetWireHook(WireHook hook) { wireHook_ = std::move(hook); }
    // An entry of the event log that is not an access (the tool's timing
    // reports, in order with the accesses).
    void AddEvent(const sim::Event& event) { events_.push_back(event); }

    const std::vector<sim::Step>& Steps() const { return steps_; }
    const std::vector<sim::Access>& Accesses() const { return accesses_; }
    const std::vector<sim::Event>& Events() const { return events_; }
    // The kernel calls of each access in Accesses(), in the same order.
    const std::vector<std::vector<KernelCall>>& Calls() const { return calls_; }
    // Steps the backend could not map (a receive without a read address,
    // data after the last byte, ...), described.
    const std::vector<std::string>& Problems() const { return problems_; }
    // The errno of the last refused kernel request since ClearLogs, 0 when
    // none was.
    int lastError() const { return lastError_; }
    void ClearLogs();

private:
    struct Pending {
        bool open = false;
        bool failed = false;
        bool done = false;  // the last byte went through
        bool sawAddress = false;
        bool sawRegister = false;
        bool reading = false;  // the read-form address was sent
        uint8_t address = 0;   // the write form, as the module sends it
        uint8_t reg = 0;
        sim::Access::Op op = sim::Access::Op::kUnknown;
        std::vector<uint8_t> out;   // data bytes of a write
        std::vector<uint8_t> in;    // bytes read by the kernel, not yet handed back
        uint32_t received = 0;      // bytes handed back
        std::vector<KernelCall> calls;
        sim::Access access;
    };

    bool Step(BusRequest* request);
    bool Select(uint8_t address7);
    bool WriteNow();
    bool ReadMore();
    int Record(KernelCall call);
    void Close();

    Adapter& adapter_;
    Path path_;
    bool force_;
    uint32_t handle_;
    int selected_ = -1;  // the address I2C_SLAVE last set, -1 none
    int lastError_ = 0;
    Pending pending_;
    WireHook wireHook_;
    std::vector<sim::Step> steps_;
    std::vector<sim::Access> accesses_;
    std::vector<sim::Event> events_;
    std::vector<std::vector<KernelCall>> calls_;
    std::vector<std::string> problems_;
};

// The host callbacks, to be stored in a DeviceRecord whose BusHandle is a
// Bus's busHandle(). A handle that names no Bus fails every step.
void TR917_CALL BusLock(uint32_t busHandle, uint32_t take, BusRequest* request);
void TR917_CALL BusTransfer(uint32_t busHandle, BusRequest* request);

}  // namespace i2cdev

#endif
