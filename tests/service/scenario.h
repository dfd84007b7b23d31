/* The call sequence of the service test, shared by the test host driver
 * (host_driver.c, under Wine's driver host) and its Linux counterpart on the
 * simulated chip (scenario_linux.cpp): the values the host asks for and the
 * names under which the results are reported. */
#ifndef TR917_TESTS_SERVICE_SCENARIO_H
#define TR917_TESTS_SERVICE_SCENARIO_H

#define SCENARIO_BUS_HANDLE 0x00000917u
#define SCENARIO_ENCODER_ADDRESS 0xD4u /* NTSC-M by default */
#define SCENARIO_REVISION 0x0102u
#define SCENARIO_DESKTOP_WIDTH 640u
#define SCENARIO_DESKTOP_HEIGHT 480u
#define SCENARIO_BRIGHTNESS 70u
#define SCENARIO_CONTRAST 40u
#define SCENARIO_SHARPNESS 400u
#define SCENARIO_OUTPUT_STATE TvBlank

/* The results, each a byte string:
 *   Answers      the BOOLEAN of every call, in order: Initialize,
 *                VIDEOPARAMETERS set, VIDEOPARAMETERS get, encoder-setting
 *                get, encoder-setting set, SetOutputState, Close
 *   Refused      1 when the host refused a VIDEOPARAMETERS request shorter
 *                than VIDEOPARAMETERS_USED_SIZE without passing it on
 *   Timing       the last TimingReport (52 bytes)
 *   VideoParams  the first VIDEOPARAMETERS_USED_SIZE bytes of the get
 *   Settings     the encoder-setting get before the set (56 bytes): what
 *                the start-up loaded from the registry
 *   Registers    the register file after Close (256 bytes) */

#endif
