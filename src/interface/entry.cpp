// SPDX-License-Identifier: MIT
// The module's exports, the interface table, and the entry points that are
// a call into a lower layer.
#include "interface/device.h"
#include "interface/store_word.h"
#include "kernel/registry.h"
#include "params/params.h"
#include "program/program.h"

namespace tr917 {
namespace {

// The module's only global: filled by DeviceGetInterface, never emptied.
InterfaceTable g_interfaceTable;

}  // namespace

uint32_t TR917_CALL GetStateSize(void) { return ENCODER_STATE_SIZE; }

// Close holds nothing to release: the module keeps no per-device resources.
Tr917Bool TR917_CALL Close(DeviceRecord* /*device*/) { return TR917_TRUE; }

Tr917Bool TR917_CALL ApplySettings(DeviceRecord* device) {
    return ProgramEncoder(device, kChangeAll) ? TR917_TRUE : TR917_FALSE;
}

// A request that selects a standard or a mode takes effect through the
// output state.
Tr917Bool TR917_CALL ParameterRequest(DeviceRecord* device, void* block) {
    switch (HandleParameterRequest(device, block)) {
    case RequestResult::Done:
        return TR917_TRUE;
    case RequestResult::NeedsReapply:
        return Reapply(device);
    case RequestResult::Failed:
        break;
    }
    return TR917_FALSE;
}

}  // namespace tr917

extern "C" int32_t TR917_DRIVER_ENTRY_CALL DriverEntry(void* /*driverObject*/,
                                                       void* /*registryPath*/) {
    return 0;  // STATUS_SUCCESS
}

#if TR917_WIN32_X86
// The routines the kernel's loader calls in an export driver, by name: after
// loading the image for its first importer, and before unloading it after
// its last one (without DllUnload the image stays loaded until the system
// stops). Exported PRIVATE, so that no import library offers them to a host.
// The module sets up and holds nothing.
extern "C" tr917::NTSTATUS TR917_NTAPI DllInitialize(tr917::UNICODE_STRING* /*registryPath*/) {
    return 0;  // STATUS_SUCCESS
}

extern "C" tr917::NTSTATUS TR917_NTAPI DllUnload(void) {
    return 0;  // STATUS_SUCCESS
}
#endif

extern "C" InterfaceTable* TR917_CALL DeviceGetInterface(void) {
    using namespace tr917;
    // The twelve words in place, without clearing the table first: a reader
    // between a clear and a fill would see a null entry point.
    InterfaceTable* table = &g_interfaceTable;
    StoreWord(&table->Header1, uint32_t{INTERFACE_TABLE_HEADER1});
    StoreWord(&table->Header2, uint32_t{INTERFACE_TABLE_HEADER2});
    StoreWord(&table->Header3, uint32_t{INTERFACE_TABLE_HEADER3});
    StoreWord(&table->GetStateSize, &GetStateSize);
    StoreWord(&table->Initialize, &Initialize);
    StoreWord(&table->Close, &Close);
    StoreWord(&table->Reapply, &Reapply);
    StoreWord(&table->SetOutputState, &SetOutputState);
    StoreWord(&table->DetectEncoder, &DetectEncoder);
    StoreWord(&table->CheckMode, &CheckMode);
    StoreWord(&table->ApplySettings, &ApplySettings);
    StoreWord(&table->ParameterRequest, &ParameterRequest);
    return table;
}
