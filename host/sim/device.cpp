// SPDX-License-Identifier: MIT
#include "sim/device.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sim {

// Allocates a device record, binds it to a Host and forwards the entry points through the
// interface table. The allocation needs size_, so that member must stay declared before record_.
// Attaching comes last, once the record is filled, and each wrapper hands the module's result
// through Finish, which closes the call on the host.
Device::Device(Host& host, const InterfaceTable* table, const DeviceSetup& setup)
    : host_(host),
      table_(table),
      size_(offsetof(DeviceRecord, State) + table->GetStateSize()),
      record_(static_cast<DeviceRecord*>(
          ::operator new(size_, std::align_val_t{alignof(DeviceRecord)}))) {
    // Must come before the assignments below, which it would otherwise overwrite.
    std::memset(static_cast<void*>(record_), setup.fill, size_);
    record_->BusHandle = host.busHandle();
    record_->BusLock = sim::BusLock;
    record_->BusTransfer = sim::BusTransfer;
    record_->TimingCallback = sim::TimingCallback;
    std::memcpy(record_->HostBytes, setup.hostBytes, sizeof record_->HostBytes);
    record_->OutputState = setup.outputState;
    record_->DesktopWidth = setup.desktopWidth;
    record_->DesktopHeight = setup.desktopHeight;
    host_.Attach(record_);
}

Device::~Device() {
    // Detached before the memory goes, so the registry never maps a freed address to this host.
    // The delete has to name the same alignment as the new.
    host_.Detach(record_);
    ::operator delete(static_cast<void*>(record_), std::align_val_t{alignof(DeviceRecord)});
}

DeviceRecord Device::Snapshot() const {
    DeviceRecord copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    // The smaller size bounds both sides: no read past a short allocation, no write past the copy
    // when the state is larger than declared.
    std::memcpy(static_cast<void*>(&copy), record_, std::min(size_, sizeof copy));
    return copy;
}

// The module call is the argument, so it has returned before FinishCall looks for an open take.
Tr917Bool Device::Finish(Tr917Bool result) {
    host_.FinishCall();
    return result;
}

Tr917Bool Device::Initialize() { return Finish(table_->Initialize(record_)); }
Tr917Bool Device::Close() { return Finish(table_->Close(record_)); }
Tr917Bool Device::Reapply() { return Finish(table_->Reapply(record_)); }
Tr917Bool Device::SetOutputState(uint32_t state) {
    return Finish(table_->SetOutputState(record_, state));
}
Tr917Bool Device::DetectEncoder() { return Finish(table_->DetectEncoder(record_)); }
Tr917Bool Device::CheckMode(uint32_t* size) { return Finish(table_->CheckMode(record_, size)); }
Tr917Bool Device::ApplySettings() { return Finish(table_->ApplySettings(record_)); }
Tr917Bool Device::ParameterRequest(void* block) {
    return Finish(table_->ParameterRequest(record_, block));
}

}  // namespace sim
