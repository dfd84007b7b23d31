/* SPDX-License-Identifier: MIT */
/* What the sample asks of the module, and the names under which it records
 * what it saw. The sample's bus (sample_bus.c) answers at the encoder's
 * second address with this revision. */
#ifndef SAMPLE_H
#define SAMPLE_H

#define SAMPLE_BUS_HANDLE 0x00000917u
#define SAMPLE_ENCODER_ADDRESS 0xD4u
#define SAMPLE_REVISION 0x0102u

#define SAMPLE_START_WIDTH 640u /* the desktop at start-up */
#define SAMPLE_START_HEIGHT 480u
#define SAMPLE_MODE_WIDTH 800u /* the desktop after the mode change */
#define SAMPLE_MODE_HEIGHT 600u
#define SAMPLE_BRIGHTNESS 70u
#define SAMPLE_CONTRAST 40u
#define SAMPLE_COLOR 30u
#define SAMPLE_OUTPUT_STATE TvBlank

/* REG_BINARY values under the driver's service key, one per start:
 *   Answers      every call's BOOLEAN, in order: Initialize, CheckMode,
 *                Reapply, VIDEOPARAMETERS set, VIDEOPARAMETERS get,
 *                encoder-setting get, set, get, SetOutputState, Close
 *   Refused      1 when the host refused a VIDEOPARAMETERS buffer one word
 *                short of VIDEOPARAMETERS_USED_SIZE without calling the module
 *   Timing       the last TimingReport (52 bytes)
 *   VideoParams  the first VIDEOPARAMETERS_USED_SIZE bytes of the get
 *   Loaded       the first encoder-setting get (56 bytes): what the start-up
 *                loaded from the registry
 *   Settings     the encoder-setting get after the set (56 bytes)
 *   Registers    the encoder's 256 registers after Close */
#define SAMPLE_ANSWER_COUNT 10

#endif
