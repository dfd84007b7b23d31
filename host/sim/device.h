// SPDX-License-Identifier: MIT
// A device as a host creates it: a DeviceRecord on a simulated bus, bound to
// an interface table.
//
// The table comes from wherever the module is: DeviceGetInterface() from
// tr917.h when the module is linked in (tr917_core + tr917_platform), or
// ModuleLibrary::GetInterface() (sim/loader.h) when libtr917.so is loaded.
//
//   sim::Host host;
//   sim::Device device(host, DeviceGetInterface(), {.outputState = TvOff});
//   EXPECT_EQ(device.Initialize(), TR917_TRUE);
//
// The record is allocated as a host does it: the common part plus
// GetStateSize() bytes, exactly, so that a module writing past its state
// shows up under AddressSanitizer. (On the 32-bit product the common part is
// 104 bytes; on a 64-bit build the callbacks are wider and it is longer.)
// Because the allocation may be shorter than sizeof(DeviceRecord) on 64-bit,
// copy the record with Snapshot(), never with `*record()`.
//
// Each entry-point wrapper calls the module and then Host::FinishCall(), so a
// take left open by the call becomes a protocol violation.
#ifndef TR917_SIM_DEVICE_H
#define TR917_SIM_DEVICE_H

#include <cstddef>
#include <cstdint>

#include "sim/host.h"
#include "tr917.h"

namespace sim {

// What the host puts into the record before Initialize.
struct DeviceSetup {
    uint32_t outputState = TvOn;
    uint32_t desktopWidth = 800;
    uint32_t desktopHeight = 600;
    // Bytes 17..19, which belong to the host and which the module never
    // touches.
    uint8_t hostBytes[3] = {0x5A, 0xC3, 0x96};
    // Every byte the host does not fill.
    uint8_t fill = 0x00;
};

class Device {
public:
    // Fills BusHandle with host.busHandle(), the three callbacks with
    // sim::BusLock, sim::BusTransfer and sim::TimingCallback, and the fields
    // of `setup`; attaches the record to `host`. `host` and `table` must
    // outlive the Device.
    Device(Host& host, const InterfaceTable* table, const DeviceSetup& setup = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    DeviceRecord* record() { return record_; }
    const DeviceRecord* record() const { return record_; }
    DeviceRecord* operator->() { return record_; }
    EncoderState& state() { return record_->State; }
    // Bytes allocated: offsetof(DeviceRecord, State) + GetStateSize().
    size_t size() const { return size_; }
    // The record's bytes, as allocated.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(record_); }
    // A copy of the record (bytes past the allocation read 0).
    DeviceRecord Snapshot() const;

    Host& host() { return host_; }
    const InterfaceTable* table() const { return table_; }

    // The entry points of slots 2..9, each followed by host().FinishCall().
    Tr917Bool Initialize();
    Tr917Bool Close();
    Tr917Bool Reapply();
    Tr917Bool SetOutputState(uint32_t state);
    Tr917Bool DetectEncoder();
    Tr917Bool CheckMode(uint32_t* size);
    Tr917Bool ApplySettings();
    Tr917Bool ParameterRequest(void* block);

private:
    Tr917Bool Finish(Tr917Bool result);

    Host& host_;
    const InterfaceTable* table_;
    size_t size_;
    DeviceRecord* record_;
};

}  // namespace sim

#endif
