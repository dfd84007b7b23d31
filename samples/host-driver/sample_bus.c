/* SPDX-License-Identifier: MIT */
/* A TR917 register file behind the byte steps of BusTransfer. A send with
 * BUS_FLAG_ADDRESS is a (repeated) start, acknowledged at the encoder's
 * address; in write form the byte after it sets the register pointer and
 * every later byte is stored there, the pointer moving on; in read form
 * every receive reads at the pointer. BUS_FLAG_LAST and the release end the
 * exchange. Registers 0x32/0x33 hold the revision and ignore writes. */
#include "sample_bus.h"

#include "kernel.h"
#include "sample.h"

enum Phase { Idle, RegisterNumber, Writing, Reading };

static struct {
    uint8_t Registers[256];
    enum Phase Phase;
    uint8_t Pointer;
} Encoder;

void SampleBusReset(void) {
    memset(&Encoder, 0, sizeof Encoder);
    Encoder.Registers[0x0C] = 0x1B; /* the control word starts disabled */
    Encoder.Registers[0x32] = SAMPLE_REVISION & 0xFFu;
    Encoder.Registers[0x33] = SAMPLE_REVISION >> 8;
}

const uint8_t *SampleBusRegisters(void) { return Encoder.Registers; }

static int Step(BusRequest *request) {
    if (request->Command == BUS_COMMAND_SEND && (request->Flags & BUS_FLAG_ADDRESS)) {
        if ((request->Data & 0xFEu) != SAMPLE_ENCODER_ADDRESS) {
            Encoder.Phase = Idle;
            return 0; /* nobody acknowledges */
        }
        Encoder.Phase = (request->Data & 1u) ? Reading : RegisterNumber;
        return 1;
    }
    if (request->Command == BUS_COMMAND_SEND) {
        if (Encoder.Phase == RegisterNumber) {
            Encoder.Pointer = (uint8_t)request->Data;
            Encoder.Phase = Writing;
            return 1;
        }
        if (Encoder.Phase != Writing) return 0;
        if (Encoder.Pointer != 0x32 && Encoder.Pointer != 0x33)
            Encoder.Registers[Encoder.Pointer] = (uint8_t)request->Data;
        Encoder.Pointer++;
        return 1;
    }
    if (request->Command == BUS_COMMAND_RECEIVE) {
        request->Data = Encoder.Phase == Reading ? Encoder.Registers[Encoder.Pointer++] : 0xFFu;
        return 1;
    }
    return 0;
}

void TR917_CALL SampleBusLock(uint32_t busHandle, uint32_t take, BusRequest *request) {
    (void)busHandle;
    if (take) {
        request->Status = 0; /* a real driver waits for its bus here */
    } else {
        Encoder.Phase = Idle;
    }
}

void TR917_CALL SampleBusTransfer(uint32_t busHandle, BusRequest *request) {
    int ok = busHandle == SAMPLE_BUS_HANDLE && Step(request);
    if (request->Flags & BUS_FLAG_LAST) Encoder.Phase = Idle;
    request->Status = ok ? 0u : (uint32_t)STATUS_IO_DEVICE_ERROR;
}
