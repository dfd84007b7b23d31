// SPDX-License-Identifier: MIT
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

// The steps of one access. Each byte step sets Command, Flags and (when
// sending) Data, and leaves the rest of the request as the host and the
// previous step left it; the first failed step ends the access.

bool Take(DeviceRecord* device, BusRequest* request) {
    device->BusAddress = static_cast<uint8_t>(device->State.EncoderAddress);
    ClearRequest(request);
    device->BusLock(device->BusHandle, 1, request);
    return request->Status == 0;
}

// Releases the bus, also after a failed take; the outcome is not looked at.
bool Release(DeviceRecord* device, BusRequest* request, bool ok) {
    device->BusLock(device->BusHandle, 0, request);
    device->BusAddress = BUS_ADDRESS_IDLE;
    return ok;
}

bool Send(DeviceRecord* device, BusRequest* request, uint8_t byte,
          uint32_t flags) {
    request->Command = BUS_COMMAND_SEND;
    request->Data = byte;
    request->Flags = flags;
    device->BusTransfer(device->BusHandle, request);
    return request->Status == 0;
}

// Only byte 8 of the request counts; bytes 9..11 may hold anything.
bool Receive(DeviceRecord* device, BusRequest* request, uint32_t flags) {
    request->Command = BUS_COMMAND_RECEIVE;
    request->Flags = flags;
    device->BusTransfer(device->BusHandle, request);
    return request->Status == 0;
}

// The address bytes come from BusAddress at the moment they are sent.
uint8_t WriteForm(const DeviceRecord* device) {
    return static_cast<uint8_t>(device->BusAddress & 0xFEu);
}
uint8_t ReadForm(const DeviceRecord* device) {
    return static_cast<uint8_t>(device->BusAddress | 0x01u);
}

// The data bytes of a write, lowest first; bits above the width are never
// sent.
bool SendData(DeviceRecord* device, BusRequest* request, uint32_t value,
              uint32_t width) {
    for (uint32_t i = 1; i < width; ++i) {
        if (!Send(device, request, static_cast<uint8_t>(value), kFlagByte)) {
            return false;
        }
        value >>= 8;
    }
    return Send(device, request, static_cast<uint8_t>(value), kFlagLastWrite);
}

}  // namespace

bool WriteRegister(DeviceRecord* device, uint8_t reg, uint32_t value,
                   uint32_t width) {
    if (width != 1 && width != 2 && width != 4) {
        return false;
    }
    BusRequest request;
    const bool ok = Take(device, &request) &&
                    Send(device, &request, WriteForm(device), kFlagAddress) &&
                    Send(device, &request, reg, kFlagByte) &&
                    SendData(device, &request, value, width);
    return Release(device, &request, ok);
}

bool ReadRegister(DeviceRecord* device, uint8_t reg, uint32_t* result,
                  uint32_t width) {
    if (width != 2 && width != 4) {
        return false;
    }
    BusRequest request;
    bool ok = Take(device, &request) &&
              Send(device, &request, WriteForm(device), kFlagAddress) &&
              Send(device, &request, reg, kFlagReadRegister) &&
              Send(device, &request, ReadForm(device), kFlagAddress);
    uint32_t value = 0;
    for (uint32_t i = 0; ok && i < width; ++i) {
        ok = Receive(device, &request, i + 1 == width ? kFlagLastRead : kFlagByte);
        value |= static_cast<uint32_t>(request.Data) << (8 * i);
    }
    if (!Release(device, &request, ok)) {
        return false;
    }
    *result = value;
    return true;
}

}  // namespace tr917
