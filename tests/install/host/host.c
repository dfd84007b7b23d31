/* SPDX-License-Identifier: MIT */
/* A host built out of the tree against an installed tr917, as C (host.c)
 * and as C++ (host.cpp). It links libtr917.so, puts a small TR917 of its own
 * on the bus (256 registers behind a serial-bus slave at 0x94: the first
 * byte after a write-form address sets the register pointer, later bytes
 * are stored there, reads come from it; the pointer advances and survives a
 * repeated start) and starts the module on it: Initialize must find the
 * chip and report the display timing of PAL-B at 800x600; on a bus where
 * nothing answers it must return FALSE. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tr917.h"

typedef struct Chip {
    unsigned char address; /* write form; 0 answers nowhere */
    unsigned char reg[256];
    unsigned char pointer;
    int addressed, writing, pointerSet, taken, misuse;
} Chip;

static Chip chip;
static TimingReport report;
static int reports, badReports;

static void TR917_CALL BusLock(uint32_t handle, uint32_t take, BusRequest* request) {
    (void)handle;
    if ((take == 1) == (chip.taken != 0)) ++chip.misuse;
    chip.taken = take == 1;
    chip.addressed = 0;
    if (request != NULL) request->Status = 0;
}

static void TR917_CALL BusTransfer(uint32_t handle, BusRequest* request) {
    int ack = 1;
    (void)handle;
    if (!chip.taken) ++chip.misuse;
    if (request->Command == BUS_COMMAND_SEND && (request->Flags & BUS_FLAG_ADDRESS)) {
        ack = chip.address != 0 && (request->Data & 0xFEu) == chip.address;
        chip.addressed = ack;
        chip.writing = (request->Data & 1u) == 0;
        chip.pointerSet = 0;
    } else if (!chip.addressed) {
        ack = 0;
    } else if (request->Command == BUS_COMMAND_SEND && chip.writing) {
        if (chip.pointerSet) {
            chip.reg[chip.pointer++] = request->Data;
        } else {
            chip.pointer = request->Data;
            chip.pointerSet = 1;
        }
    } else if (request->Command == BUS_COMMAND_RECEIVE && !chip.writing) {
        request->Data = chip.reg[chip.pointer++];
    } else {
        ack = 0;
    }
    if (!ack && request->Command == BUS_COMMAND_RECEIVE) request->Data = 0xFF;
    if (request->Flags & BUS_FLAG_LAST) chip.addressed = 0;
    request->Status = ack ? 0 : 1;
}

static void TR917_CALL Timing(struct DeviceRecord* device, TimingReport* r, uint32_t eight) {
    (void)device;
    if (eight != 8) ++badReports;
    report = *r;
    ++reports;
}

static int failures;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "host: %s\n", what);
        ++failures;
    }
}

/* Initialize with the chip at `address` (0: no chip); its result. */
static int start(unsigned char address) {
    InterfaceTable* table = DeviceGetInterface();
    size_t size = offsetof(DeviceRecord, State) + table->GetStateSize();
    DeviceRecord* device = (DeviceRecord*)calloc(1, size);
    int result;
    if (device == NULL) exit(2);
    memset(&chip, 0, sizeof chip);
    chip.address = address;
    reports = 0;
    device->BusHandle = 7;
    device->BusLock = BusLock;
    device->BusTransfer = BusTransfer;
    device->TimingCallback = Timing;
    device->OutputState = TvOn;
    device->DesktopWidth = 800;
    device->DesktopHeight = 600;
    result = table->Initialize(device) == TR917_TRUE;
    check(table->Close(device) == TR917_TRUE, "Close returns TRUE");
    check(chip.misuse == 0 && !chip.taken, "every transfer lies between a take and a release");
    free(device);
    return result;
}

int main(void) {
    check(DriverEntry(NULL, NULL) == 0, "DriverEntry returns STATUS_SUCCESS");

    check(start(0x94), "Initialize finds the TR917 at 0x94");
    check(reports == 1 && badReports == 0, "Initialize reports the display timing once, with 8");
    check(report.HorizontalActive == 800 && report.VerticalActive == 600,
          "the reported active area is the 800x600 desktop");
    check(report.HorizontalTotal == 1056 && report.VerticalTotal == 735,
          "the reported totals are those of PAL-B at 800x600 (1056, 735)");
    check(report.TimingFlags == TIMING_FLAGS_DEFAULT, "the timing flags are 0x85");

    check(!start(0), "Initialize returns FALSE when no chip answers");
    check(reports == 0, "no timing is reported without a chip");

    if (failures == 0) printf("host: ok\n");
    return failures == 0 ? 0 : 1;
}
