// The module's exports and the interface table.
#include "interface/device.h"

namespace tr917 {
namespace {

// The module's only global: filled by DeviceGetInterface, never emptied.
InterfaceTable g_interfaceTable;

}  // namespace

uint32_t TR917_CALL GetStateSize(void) { return ENCODER_STATE_SIZE; }

// Close holds nothing to release: the module keeps no per-device resources.
Tr917Bool TR917_CALL Close(DeviceRecord* /*device*/) { return TR917_TRUE; }

}  // namespace tr917

extern "C" int32_t TR917_DRIVER_ENTRY_CALL DriverEntry(void* /*driverObject*/,
                                                       void* /*registryPath*/) {
    return 0;  // STATUS_SUCCESS
}

extern "C" InterfaceTable* TR917_CALL DeviceGetInterface(void) {
    using namespace tr917;
    // Clear the whole table word by word first (padding included on 64-bit
    // builds), then write the twelve words. A volatile pointer keeps the
    // compiler from turning the loop into a call to memset.
    volatile uint32_t* words = reinterpret_cast<volatile uint32_t*>(&g_interfaceTable);
    for (size_t i = 0; i < sizeof(InterfaceTable) / sizeof(uint32_t); ++i) {
        words[i] = 0;
    }
    InterfaceTable* table = &g_interfaceTable;
    table->Header1 = INTERFACE_TABLE_HEADER1;
    table->Header2 = INTERFACE_TABLE_HEADER2;
    table->Header3 = INTERFACE_TABLE_HEADER3;
    table->GetStateSize = GetStateSize;
    table->Initialize = Initialize;
    table->Close = Close;
    table->Reapply = Reapply;
    table->SetOutputState = SetOutputState;
    table->DetectEncoder = DetectEncoder;
    table->CheckMode = CheckMode;
    table->ApplySettings = ApplySettings;
    table->ParameterRequest = ParameterRequest;
    return table;
}
