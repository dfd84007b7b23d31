// Register access: one complete exchange on the host's bus per call.
#include "bus/bus.h"

namespace tr917 {
namespace {

constexpr uint32_t kFlagAddress = BUS_FLAG_WRITE | BUS_FLAG_ADDRESS;     // 0x11
constexpr uint32_t kFlagByte = BUS_FLAG_WRITE;                           // 0x10
constexpr uint32_t kFlagLastWrite = BUS_FLAG_WRITE | BUS_FLAG_LAST;      // 0x12
constexpr uint32_t kFlagReadRegister = BUS_FLAG_READ;                    // 0x20
constexpr uint32_t kFlagLastRead = BUS_FLAG_READ | BUS_FLAG_LAST;        // 0x22

// Clears the request field by field: a plain aggregate clear may become a
// call to memset, which the module does not have.
void ClearRequest(BusRequest* request) {
    request->Command = 0;
    request->Reserved0 = 0;
    request->Data = 0;
    request->DataHigh[0] = 0;
    request->DataHigh[1] = 0;
    request->DataHigh[2] = 0;
    request->Flags = 0;
    request->Status = 0;
    request->Reserved1[0] = 0;
    request->Reserved1[1] = 0;
    request->Reserved1[2] = 0;
    request->Reserved1[3] = 0;
}

// One access from take to release. Holds the request that every step reuses.
class Exchange {
public:
    explicit Exchange(DeviceRecord* device) : device_(device) {
        device_->BusAddress = static_cast<uint8_t>(device_->State.EncoderAddress);
        ClearRequest(&request_);
        device_->BusLock(device_->BusHandle, 1, &request_);
        ok_ = request_.Status == 0;
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool Ok() const { return ok_; }

    // Sends one byte; a failed step ends the exchange.
    void Send(uint8_t byte, uint32_t flags) {
        if (!ok_) {
            return;
        }
        request_.Command = BUS_COMMAND_SEND;
        request_.Data = byte;
        request_.Flags = flags;
        Transfer();
    }

    // Receives one byte; only byte 8 of the request counts.
    uint8_t Receive(uint32_t flags) {
        if (!ok_) {
            return 0;
        }
        request_.Command = BUS_COMMAND_RECEIVE;
        request_.Flags = flags;
        Transfer();
        return request_.Data;
    }

    uint8_t WriteAddress() const {
        return static_cast<uint8_t>(device_->BusAddress & 0xFEu);
    }
    uint8_t ReadAddress() const {
        return static_cast<uint8_t>(device_->BusAddress | 0x01u);
    }

    // Releases the bus, also after a failed take; the outcome is not looked at.
    bool Finish() {
        device_->BusLock(device_->BusHandle, 0, &request_);
        device_->BusAddress = BUS_ADDRESS_IDLE;
        return ok_;
    }

private:
    void Transfer() {
        device_->BusTransfer(device_->BusHandle, &request_);
        ok_ = request_.Status == 0;
    }

    DeviceRecord* device_;
    BusRequest request_;
    bool ok_;
};

}  // namespace

bool WriteRegister(DeviceRecord* device, uint8_t reg, uint32_t value,
                   uint32_t width) {
    if (width != 1 && width != 2 && width != 4) {
        return false;
    }
    Exchange exchange(device);
    exchange.Send(exchange.WriteAddress(), kFlagAddress);
    exchange.Send(reg, kFlagByte);
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t flags = (i + 1 == width) ? kFlagLastWrite : kFlagByte;
        exchange.Send(static_cast<uint8_t>(value & 0xFFu), flags);
        value >>= 8;
    }
    return exchange.Finish();
}

bool ReadRegister(DeviceRecord* device, uint8_t reg, uint32_t* result,
                  uint32_t width) {
    if (width != 2 && width != 4) {
        return false;
    }
    Exchange exchange(device);
    exchange.Send(exchange.WriteAddress(), kFlagAddress);
    exchange.Send(reg, kFlagReadRegister);
    exchange.Send(exchange.ReadAddress(), kFlagAddress);
    uint32_t value = 0;
    for (uint32_t i = 0; i < width && exchange.Ok(); ++i) {
        const uint32_t flags = (i + 1 == width) ? kFlagLastRead : kFlagByte;
        const uint8_t byte = exchange.Receive(flags);
        if (exchange.Ok()) {
            value |= static_cast<uint32_t>(byte) << (8 * i);
        }
    }
    if (!exchange.Finish()) {
        return false;
    }
    *result = value;
    return true;
}

}  // namespace tr917
