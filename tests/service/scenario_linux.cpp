// SPDX-License-Identifier: MIT
// The service test's scenario on Linux: the calls of the sample host driver
// (samples/host-driver/host_driver.c), which the service test and the kit's
// test start under Wine's driver host, made through the simulated host of
// host/sim on the simulated TR917, with the module linked in and its
// settings in a hive of its own that every run shares, as the driver's
// starts share the registry. `service_scenario RUNS` prints "RUN NAME HEX"
// for each value the driver records (sample.h), for runs 1..RUNS: the form
// that tests/service/run-service and tests/kit/check-kit make of the
// driver's registry values, which they compare with this.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sample.h"
#include "sim/blocks.h"
#include "sim/device.h"
#include "sim/host.h"
#include "sim/scoped_hive.h"
#include "tr917.h"

namespace {

void Print(int run, const char* name, const void* data, size_t size) {
    std::printf("%d %s ", run, name);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) std::printf("%02X", bytes[i]);
    std::printf("\n");
}

void Run(int run) {
    sim::Host host(SAMPLE_BUS_HANDLE);
    host.chip().SetAddress(SAMPLE_ENCODER_ADDRESS);
    host.chip().SetRevision(SAMPLE_REVISION);
    host.chip().SetWord(0x0C, 0x001B);
    sim::Device device(host, DeviceGetInterface(),
                       {.outputState = TvOn,
                        .desktopWidth = SAMPLE_START_WIDTH,
                        .desktopHeight = SAMPLE_START_HEIGHT});
    uint8_t answers[SAMPLE_ANSWER_COUNT] = {};
    uint8_t* answer = answers;
    *answer++ = device.Initialize();

    uint32_t mode[2] = {SAMPLE_MODE_WIDTH, SAMPLE_MODE_HEIGHT};
    *answer = device.CheckMode(mode);
    if (*answer++) {
        device->DesktopWidth = SAMPLE_MODE_WIDTH;
        device->DesktopHeight = SAMPLE_MODE_HEIGHT;
        *answer = device.Reapply();
    }
    answer++;

    VIDEOPARAMETERS video =
        sim::VideoParameters(VP_COMMAND_SET, VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST);
    video.dwBrightness = SAMPLE_BRIGHTNESS;
    video.dwContrast = SAMPLE_CONTRAST;
    *answer++ = device.ParameterRequest(&video);
    video = sim::VideoParameters(VP_COMMAND_GET);
    *answer++ = device.ParameterRequest(&video);

    EncoderSettingBlock loaded = sim::EncoderSettings(ENCODER_SETTING_GET, SETTING_MASK_ALL);
    *answer++ = device.ParameterRequest(&loaded);
    EncoderSettingBlock set = sim::EncoderSettings(ENCODER_SETTING_SET, SETTING_COLOR);
    set.Color = SAMPLE_COLOR;
    *answer++ = device.ParameterRequest(&set);
    EncoderSettingBlock settings = loaded;
    *answer++ = device.ParameterRequest(&settings);

    *answer++ = device.SetOutputState(SAMPLE_OUTPUT_STATE);
    *answer++ = device.Close();

    uint8_t registers[256];
    for (unsigned reg = 0; reg < 256; ++reg) {
        registers[reg] = host.chip().Register(static_cast<uint8_t>(reg));
    }
    const TimingReport timing =
        host.Timings().empty() ? TimingReport{} : host.Timings().back().report;
    Print(run, "Answers", answers, sizeof answers);
    Print(run, "Loaded", &loaded, sizeof loaded);
    Print(run, "Registers", registers, sizeof registers);
    Print(run, "Settings", &settings, sizeof settings);
    Print(run, "Timing", &timing, sizeof timing);
    Print(run, "VideoParams", &video, VIDEOPARAMETERS_USED_SIZE);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc == 2 ? std::atoi(argv[1]) : 0;
    if (runs < 1) {
        std::fprintf(stderr, "usage: service_scenario RUNS (1 or more)\n");
        return 2;
    }
    sim::ScopedHive hive;
    for (int run = 1; run <= runs; ++run) Run(run);
    return 0;
}
