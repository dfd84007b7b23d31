/* tr917_host.sys: a test host display driver for tr917.sys, as an integrator
 * writes one. Wine's driver host starts it as a kernel-mode service
 * (sc create ... type= kernel, sc start); the kernel's loader loads
 * tr917.sys from the drivers folder as its import (through tr917.lib) and
 * does not run the module's DriverEntry. DriverEntry below then does what a
 * host display driver does with the module: DeviceGetInterface,
 * GetStateSize, a DeviceRecord in non-paged pool, the two bus callbacks over
 * a register-file chip of its own, Initialize, a VIDEOPARAMETERS set and get,
 * an encoder-setting get and set, SetOutputState and Close, and it checks
 * every parameter block's length before it passes the block on, as a host
 * must for a block that came from user mode. What it saw goes to REG_BINARY
 * values under its own service key (scenario.h names them), which the test
 * reads; DriverUnload lets sc stop unload both images. */
#include <ntddk.h>

#include "tr917.h"
#include "scenario.h"

/* ---- The chip: a TR917 register file behind the byte steps ------------- */
/* As the simulated chip answers them: a send with BUS_FLAG_ADDRESS is a
 * (repeated) start, acknowledged at the chip's address; in write form the
 * first byte after it is the register pointer and every later byte is stored
 * there, the pointer moving on; in read form every receive reads at the
 * pointer. BUS_FLAG_LAST and the release end the exchange. Registers
 * 0x32/0x33 hold the revision and ignore writes. */
enum Phase { Idle, RegisterNumber, Writing, Reading };
static struct {
    UCHAR Registers[256];
    enum Phase Phase;
    UCHAR Pointer;
    ULONG TimingCalls;
    TimingReport LastTiming;
} Chip;

static BOOLEAN ChipStep(BusRequest *request) {
    if (request->Command == BUS_COMMAND_SEND && (request->Flags & BUS_FLAG_ADDRESS)) {
        if ((request->Data & 0xFEu) != SCENARIO_ENCODER_ADDRESS) {
            Chip.Phase = Idle;
            return FALSE;
        }
        Chip.Phase = (request->Data & 1u) ? Reading : RegisterNumber;
        return TRUE;
    }
    if (request->Command == BUS_COMMAND_SEND) {
        if (Chip.Phase == RegisterNumber) {
            Chip.Pointer = request->Data;
            Chip.Phase = Writing;
            return TRUE;
        }
        if (Chip.Phase != Writing) return FALSE;
        if (Chip.Pointer != 0x32 && Chip.Pointer != 0x33)
            Chip.Registers[Chip.Pointer] = request->Data;
        Chip.Pointer++;
        return TRUE;
    }
    if (request->Command == BUS_COMMAND_RECEIVE) {
        request->Data = Chip.Phase == Reading ? Chip.Registers[Chip.Pointer++] : 0xFF;
        return TRUE;
    }
    return FALSE;
}

static void TR917_CALL HostBusLock(uint32_t busHandle, uint32_t take, BusRequest *request) {
    (void)busHandle;
    if (take) {
        request->Status = 0;
    } else {
        Chip.Phase = Idle;
    }
}

static void TR917_CALL HostBusTransfer(uint32_t busHandle, BusRequest *request) {
    BOOLEAN ok = busHandle == SCENARIO_BUS_HANDLE && ChipStep(request);
    if (request->Flags & BUS_FLAG_LAST) Chip.Phase = Idle;
    request->Status = ok ? 0 : 0xC0000185u; /* STATUS_IO_DEVICE_ERROR */
}

static void TR917_CALL HostTiming(struct DeviceRecord *device, TimingReport *report,
                                  uint32_t eight) {
    (void)device;
    (void)eight;
    Chip.LastTiming = *report;
    Chip.TimingCalls++;
}

/* ---- Parameter blocks: checked before they are passed on ---------------- */
/* A block from user mode arrives as a buffer and its length. The host copies
 * it into system memory of its own, and only when the buffer holds at least
 * the bytes the module reads and writes for that block (tr917.h:
 * TR917_GUID_SIZE to tell the block, then VIDEOPARAMETERS_USED_SIZE,
 * CONTROL_RANGE_BLOCK_SIZE or ENCODER_SETTING_BLOCK_SIZE); the module never
 * sees the user's pointer. Here the "user buffer" is a local one. */
static ULONG NeededSize(const void *buffer, ULONG length) {
    static const Tr917Guid videoParameters = GUID_VIDEOPARAMETERS_INIT;
    static const Tr917Guid controlRanges = GUID_CONTROL_RANGE_SET_INIT;
    static const Tr917Guid encoderSettings = GUID_ENCODER_SETTING_SET_INIT;
    if (length < TR917_GUID_SIZE) return 0;
    if (RtlCompareMemory(buffer, &videoParameters, TR917_GUID_SIZE) == TR917_GUID_SIZE)
        return VIDEOPARAMETERS_USED_SIZE;
    if (RtlCompareMemory(buffer, &controlRanges, TR917_GUID_SIZE) == TR917_GUID_SIZE)
        return CONTROL_RANGE_BLOCK_SIZE;
    if (RtlCompareMemory(buffer, &encoderSettings, TR917_GUID_SIZE) == TR917_GUID_SIZE)
        return ENCODER_SETTING_BLOCK_SIZE;
    return 0;
}

/* The request with a checked copy of the block; the answer copied back.
 * *refused is set when the block is too short to pass on. */
static Tr917Bool PassRequest(const InterfaceTable *table, DeviceRecord *record,
                             void *userBuffer, ULONG length, BOOLEAN *refused) {
    static union { VIDEOPARAMETERS v; ControlRangeBlock c; EncoderSettingBlock e; } system;
    ULONG needed = NeededSize(userBuffer, length);
    Tr917Bool answer;
    if (needed == 0 || length < needed || length > sizeof system) {
        *refused = TRUE;
        return TR917_FALSE;
    }
    RtlCopyMemory(&system, userBuffer, length);
    answer = table->ParameterRequest(record, &system);
    RtlCopyMemory(userBuffer, &system, length);
    return answer;
}

/* ---- The results, under the service key --------------------------------- */
static void Report(HANDLE key, PCWSTR name, const void *data, ULONG size) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    ZwSetValueKey(key, &valueName, 0, REG_BINARY, (PVOID)data, size);
}

#define POOL_TAG 0x39313768u /* "h719": the pool tag, read backwards */

static void NTAPI HostUnload(PDRIVER_OBJECT driver) { (void)driver; }

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    InterfaceTable *table = DeviceGetInterface();
    ULONG size = offsetof(DeviceRecord, State) + table->GetStateSize();
    DeviceRecord *record;
    UCHAR answers[7];
    BOOLEAN refused = FALSE;
    VIDEOPARAMETERS video;
    EncoderSettingBlock settings, settingsSet;
    OBJECT_ATTRIBUTES attributes;
    HANDLE key;
    NTSTATUS status;

    if (size != sizeof(DeviceRecord)) return STATUS_REVISION_MISMATCH;
    record = ExAllocatePoolWithTag(NonPagedPool, size, POOL_TAG);
    if (record == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(record, size);
    RtlZeroMemory(&Chip, sizeof Chip);
    Chip.Registers[0x0C] = 0x1B; /* the control word starts disabled */
    Chip.Registers[0x32] = SCENARIO_REVISION & 0xFFu;
    Chip.Registers[0x33] = SCENARIO_REVISION >> 8;

    record->BusHandle = SCENARIO_BUS_HANDLE;
    record->BusLock = HostBusLock;
    record->BusTransfer = HostBusTransfer;
    record->TimingCallback = HostTiming;
    record->OutputState = TvOn;
    record->DesktopWidth = SCENARIO_DESKTOP_WIDTH;
    record->DesktopHeight = SCENARIO_DESKTOP_HEIGHT;
    answers[0] = table->Initialize(record);

    /* A set of brightness and contrast; first from a buffer one word short,
     * which the host refuses without calling the module. */
    RtlZeroMemory(&video, sizeof video);
    video.Guid = (GUID)GUID_VIDEOPARAMETERS_INIT;
    video.dwCommand = VP_COMMAND_SET;
    video.dwFlags = VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST;
    video.dwBrightness = SCENARIO_BRIGHTNESS;
    video.dwContrast = SCENARIO_CONTRAST;
    PassRequest(table, record, &video, VIDEOPARAMETERS_USED_SIZE - 4, &refused);
    answers[1] = PassRequest(table, record, &video, VIDEOPARAMETERS_USED_SIZE, &refused);

    RtlZeroMemory(&video, sizeof video);
    video.Guid = (GUID)GUID_VIDEOPARAMETERS_INIT;
    video.dwCommand = VP_COMMAND_GET;
    answers[2] = PassRequest(table, record, &video, sizeof video, &refused);

    RtlZeroMemory(&settings, sizeof settings);
    settings.Guid = (Tr917Guid)GUID_ENCODER_SETTING_SET_INIT;
    settings.Operation = ENCODER_SETTING_GET;
    settings.SettingMask = SETTING_MASK_ALL;
    answers[3] = PassRequest(table, record, &settings, sizeof settings, &refused);
    RtlZeroMemory(&settingsSet, sizeof settingsSet);
    settingsSet.Guid = (Tr917Guid)GUID_ENCODER_SETTING_SET_INIT;
    settingsSet.Operation = ENCODER_SETTING_SET;
    settingsSet.SettingMask = SETTING_SHARPNESS;
    settingsSet.Sharpness = SCENARIO_SHARPNESS;
    answers[4] = PassRequest(table, record, &settingsSet, sizeof settingsSet, &refused);

    answers[5] = table->SetOutputState(record, SCENARIO_OUTPUT_STATE);
    answers[6] = table->Close(record);
    ExFreePoolWithTag(record, POOL_TAG);

    InitializeObjectAttributes(&attributes, registryPath, OBJ_CASE_INSENSITIVE, NULL, NULL);
    status = ZwOpenKey(&key, KEY_SET_VALUE, &attributes);
    if (!NT_SUCCESS(status)) return status;
    Report(key, L"Answers", answers, sizeof answers);
    Report(key, L"Refused", &refused, 1);
    Report(key, L"Timing", &Chip.LastTiming, sizeof Chip.LastTiming);
    Report(key, L"VideoParams", &video, VIDEOPARAMETERS_USED_SIZE);
    Report(key, L"Settings", &settings, sizeof settings);
    Report(key, L"Registers", Chip.Registers, sizeof Chip.Registers);
    ZwClose(key);

    driver->DriverUnload = HostUnload;
    return STATUS_SUCCESS;
}
