/* SPDX-License-Identifier: MIT */
/* The graphics controller's serial bus, as the module sees it: the two
 * callbacks of the DeviceRecord. A real host display driver moves each byte
 * on its controller's bus pins; the sample has no board, so a register file
 * that answers as a TR917 does stands in for the encoder. */
#ifndef SAMPLE_BUS_H
#define SAMPLE_BUS_H

#include "tr917.h"

/* Empties the register file and gives it the revision of sample.h. */
void SampleBusReset(void);
/* The DeviceRecord's BusLock and BusTransfer. */
void TR917_CALL SampleBusLock(uint32_t busHandle, uint32_t take, BusRequest *request);
void TR917_CALL SampleBusTransfer(uint32_t busHandle, BusRequest *request);
/* The encoder's 256 registers as the module left them. */
const uint8_t *SampleBusRegisters(void);

#endif
