/* SPDX-License-Identifier: MIT */
/* A host written in C: includes the public header, links libtr917.so and
 * reaches the module through its interface table. The layout pins of the
 * header are compiled here as C too. */
#include <stdio.h>
#include <stdlib.h>

#include "tr917.h"

static int failures;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "c_host: %s\n", what);
        ++failures;
    }
}

int main(void) {
    InterfaceTable* table = DeviceGetInterface();
    DeviceRecord* device;
    size_t size;

    check(DriverEntry(NULL, NULL) == 0, "DriverEntry returns STATUS_SUCCESS");
    check(table != NULL && table == DeviceGetInterface(), "one table, same address");
    check(table->Header1 == 256 && table->Header2 == 0 && table->Header3 == 256,
          "header words 256, 0, 256");
    check(table->GetStateSize() == ENCODER_STATE_SIZE, "GetStateSize is 68");

    size = offsetof(DeviceRecord, State) + table->GetStateSize();
    device = calloc(1, size);
    if (device == NULL) {
        return 2;
    }
    check(table->Close(device) == TR917_TRUE, "Close returns TRUE");
    free(device);

    if (failures == 0) {
        printf("c_host: ok\n");
    }
    return failures == 0 ? 0 : 1;
}
