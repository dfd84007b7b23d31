/* SPDX-License-Identifier: MIT */
/* tr917_sample.sys: a host display driver's use of the TR917 module.
 *
 * The kernel's loader loads tr917.sys from the drivers folder as this
 * driver's import (through tr917.lib) and binds DeviceGetInterface. What a
 * display driver does with the module is in DriverEntry below, one block per
 * step:
 *   1. start-up: the interface table, a DeviceRecord in non-paged pool, the
 *      bus callbacks, Initialize;
 *   2. a mode change: the desktop becomes 800x600 (CheckMode, Reapply);
 *   3. a VIDEOPARAMETERS round trip: brightness and contrast set, then read;
 *   4. an encoder-setting round trip: the stored settings read, Color set,
 *      read again;
 *   5. the output state: blanked;
 *   6. close.
 * Every parameter block is passed through PassBlock, which checks its length
 * as tr917.h says before the module sees it: in a real driver the block comes
 * from user mode in an IOCTL's buffer.
 *
 * So that you can see what happened, the driver records what the module
 * answered as REG_BINARY values under its own service key (sample.h names
 * them): reg query HKLM\System\CurrentControlSet\Services\<service>. */
#include "kernel.h"
#include "tr917.h"
#include "sample.h"
#include "sample_bus.h"

#define SAMPLE_POOL_TAG 0x37315254u /* "TR17", read backwards */

/* ---- Parameter blocks --------------------------------------------------- */

/* How many bytes of the block in `buffer` the module reads and writes, from
 * the GUID at its start; 0 for a block the module does not know or a buffer
 * too short to hold a GUID. */
static ULONG BlockSize(const void *buffer, ULONG length) {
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

/* ParameterRequest on a copy of the caller's buffer, in system memory of the
 * driver's own, when the buffer is long enough for its block; the answer is
 * copied back. A buffer that is too short is refused without calling the
 * module (*refused becomes 1). */
static Tr917Bool PassBlock(const InterfaceTable *table, DeviceRecord *device, void *buffer,
                           ULONG length, UCHAR *refused) {
    static union {
        VIDEOPARAMETERS Video;
        ControlRangeBlock Ranges;
        EncoderSettingBlock Settings;
    } copy;
    ULONG needed = BlockSize(buffer, length);
    Tr917Bool answer;
    if (needed == 0 || length < needed || length > sizeof copy) {
        *refused = 1;
        return TR917_FALSE;
    }
    memcpy(&copy, buffer, length);
    answer = table->ParameterRequest(device, &copy);
    memcpy(buffer, &copy, length);
    return answer;
}


/* ---- What the driver saw ------------------------------------------------ */

static struct {
    UCHAR Answers[SAMPLE_ANSWER_COUNT];
    UCHAR Refused;
    TimingReport Timing;      /* the display timing the controller must make */
    VIDEOPARAMETERS Video;    /* the VIDEOPARAMETERS get */
    EncoderSettingBlock Loaded;   /* the settings the start-up loaded */
    EncoderSettingBlock Settings; /* the settings after the set */
} Seen;

/* The module reports the display timing after every full programming pass;
 * a real driver programs its CRTC from it. */
static void TR917_CALL TimingReceived(struct DeviceRecord *device, TimingReport *report,
                                      uint32_t eight) {
    (void)device;
    (void)eight;
    Seen.Timing = *report;
}

static void Record(HANDLE key, PCWSTR name, const void *data, ULONG size) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    ZwSetValueKey(key, &valueName, 0, REG_BINARY, (void *)data, size);
}

static NTSTATUS RecordAll(PUNICODE_STRING serviceKey) {
    OBJECT_ATTRIBUTES attributes = {sizeof attributes, NULL, serviceKey, OBJ_CASE_INSENSITIVE,
                                    NULL, NULL};
    HANDLE key;
    NTSTATUS status = ZwOpenKey(&key, KEY_SET_VALUE, &attributes);
    if (!NT_SUCCESS(status)) return status;
    Record(key, L"Answers", Seen.Answers, sizeof Seen.Answers);
    Record(key, L"Refused", &Seen.Refused, 1);
    Record(key, L"Timing", &Seen.Timing, sizeof Seen.Timing);
    Record(key, L"VideoParams", &Seen.Video, VIDEOPARAMETERS_USED_SIZE);
    Record(key, L"Loaded", &Seen.Loaded, sizeof Seen.Loaded);
    Record(key, L"Settings", &Seen.Settings, sizeof Seen.Settings);
    Record(key, L"Registers", SampleBusRegisters(), 256);
    ZwClose(key);
    return STATUS_SUCCESS;
}

/* ---- The driver ---------------------------------------------------------- */

static void NTAPI SampleUnload(PDRIVER_OBJECT driver) { (void)driver; }

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    const InterfaceTable *table;
    DeviceRecord *device;
    ULONG size;
    uint32_t mode[2];
    EncoderSettingBlock set;
    UCHAR *answer = Seen.Answers;

    memset(&Seen, 0, sizeof Seen);
    SampleBusReset();

    /* 1. Start-up. The record is the common part followed by the module's
     * private state, whose size only the module knows; this header's
     * DeviceRecord must be that size, or the header and image differ. */
    table = DeviceGetInterface();
    size = offsetof(DeviceRecord, State) + table->GetStateSize();
    if (size != sizeof(DeviceRecord)) return STATUS_REVISION_MISMATCH;
    device = ExAllocatePoolWithTag(NonPagedPool, size, SAMPLE_POOL_TAG);
    if (device == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    memset(device, 0, size);
    device->BusHandle = SAMPLE_BUS_HANDLE;
    device->BusLock = SampleBusLock;
    device->BusTransfer = SampleBusTransfer;
    device->TimingCallback = TimingReceived;
    device->OutputState = TvOn;
    device->DesktopWidth = SAMPLE_START_WIDTH;
    device->DesktopHeight = SAMPLE_START_HEIGHT;
    *answer++ = table->Initialize(device); /* FALSE: no encoder answered */

    /* 2. A mode change: ask whether the TV can show the new desktop, keep the
     * record's desktop size current, and program the encoder anew. */
    mode[0] = SAMPLE_MODE_WIDTH;
    mode[1] = SAMPLE_MODE_HEIGHT;
    *answer = table->CheckMode(device, mode); /* overwrites mode[] */
    if (*answer++) {
        device->DesktopWidth = SAMPLE_MODE_WIDTH;
        device->DesktopHeight = SAMPLE_MODE_HEIGHT;
        *answer = table->Reapply(device);
    }
    answer++;

    /* 3. VIDEOPARAMETERS: a set of brightness and contrast, first from a
     * buffer one word short, which PassBlock refuses; then a get. */
    memset(&Seen.Video, 0, sizeof Seen.Video);
    Seen.Video.Guid = (GUID)GUID_VIDEOPARAMETERS_INIT;
    Seen.Video.dwCommand = VP_COMMAND_SET;
    Seen.Video.dwFlags = VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST;
    Seen.Video.dwBrightness = SAMPLE_BRIGHTNESS;
    Seen.Video.dwContrast = SAMPLE_CONTRAST;
    PassBlock(table, device, &Seen.Video, VIDEOPARAMETERS_USED_SIZE - 4, &Seen.Refused);
    *answer++ = PassBlock(table, device, &Seen.Video, sizeof Seen.Video, &Seen.Refused);
    memset(&Seen.Video, 0, sizeof Seen.Video);
    Seen.Video.Guid = (GUID)GUID_VIDEOPARAMETERS_INIT;
    Seen.Video.dwCommand = VP_COMMAND_GET;
    *answer++ = PassBlock(table, device, &Seen.Video, sizeof Seen.Video, &Seen.Refused);

    /* 4. The encoder settings: what the start-up loaded from the registry,
     * a set of Color (which the module saves with the six others), and a
     * get that shows it. */
    memset(&Seen.Loaded, 0, sizeof Seen.Loaded);
    Seen.Loaded.Guid = (Tr917Guid)GUID_ENCODER_SETTING_SET_INIT;
    Seen.Loaded.Operation = ENCODER_SETTING_GET;
    Seen.Loaded.SettingMask = SETTING_MASK_ALL;
    *answer++ = PassBlock(table, device, &Seen.Loaded, sizeof Seen.Loaded, &Seen.Refused);
    memset(&set, 0, sizeof set);
    set.Guid = (Tr917Guid)GUID_ENCODER_SETTING_SET_INIT;
    set.Operation = ENCODER_SETTING_SET;
    set.SettingMask = SETTING_COLOR;
    set.Color = SAMPLE_COLOR;
    *answer++ = PassBlock(table, device, &set, sizeof set, &Seen.Refused);
    Seen.Settings = Seen.Loaded;
    *answer++ = PassBlock(table, device, &Seen.Settings, sizeof Seen.Settings, &Seen.Refused);

    /* 5. The output state. */
    *answer++ = table->SetOutputState(device, SAMPLE_OUTPUT_STATE);

    /* 6. Close; the module holds nothing of its own for the device. */
    *answer++ = table->Close(device);
    ExFreePoolWithTag(device, SAMPLE_POOL_TAG);

    driver->DriverUnload = SampleUnload;
    return RecordAll(registryPath);
}
