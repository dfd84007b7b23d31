// The service test's scenario on Linux: the call sequence of the test host
// driver (host_driver.c, scenario.h) made through the simulated host of
// host/sim on the simulated TR917, with the module linked in and its settings
// in a hive of its own. Run twice, as the service is started twice: the
// first start-up finds no vendor key, the second reads what the first
// stored. Prints "RUN NAME HEX" for each result that the module decides, in
// the form the service test makes of the driver's registry values
// (tests/service/run-service), which it compares with this.
#include <cstdint>
#include <cstdio>
#include <string>

#include "scenario.h"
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
    sim::Host host(SCENARIO_BUS_HANDLE);
    host.chip().SetAddress(SCENARIO_ENCODER_ADDRESS);
    host.chip().SetRevision(SCENARIO_REVISION);
    host.chip().SetWord(0x0C, 0x001B);
    sim::Device device(host, DeviceGetInterface(),
                       {.outputState = TvOn,
                        .desktopWidth = SCENARIO_DESKTOP_WIDTH,
                        .desktopHeight = SCENARIO_DESKTOP_HEIGHT});
    uint8_t answers[7];
    answers[0] = device.Initialize();

    VIDEOPARAMETERS video = sim::VideoParameters(VP_COMMAND_SET,
                                                 VP_FLAGS_BRIGHTNESS | VP_FLAGS_CONTRAST);
    video.dwBrightness = SCENARIO_BRIGHTNESS;
    video.dwContrast = SCENARIO_CONTRAST;
    answers[1] = device.ParameterRequest(&video);
    video = sim::VideoParameters(VP_COMMAND_GET);
    answers[2] = device.ParameterRequest(&video);

    EncoderSettingBlock settings = sim::EncoderSettings(ENCODER_SETTING_GET, SETTING_MASK_ALL);
    answers[3] = device.ParameterRequest(&settings);
    EncoderSettingBlock set = sim::EncoderSettings(ENCODER_SETTING_SET, SETTING_SHARPNESS);
    set.Sharpness = SCENARIO_SHARPNESS;
    answers[4] = device.ParameterRequest(&set);

    answers[5] = device.SetOutputState(SCENARIO_OUTPUT_STATE);
    answers[6] = device.Close();

    uint8_t registers[256];
    for (unsigned reg = 0; reg < 256; ++reg) {
        registers[reg] = host.chip().Register(static_cast<uint8_t>(reg));
    }
    const TimingReport timing =
        host.Timings().empty() ? TimingReport{} : host.Timings().back().report;
    Print(run, "Answers", answers, sizeof answers);
    Print(run, "Registers", registers, sizeof registers);
    Print(run, "Settings", &settings, sizeof settings);
    Print(run, "Timing", &timing, sizeof timing);
    Print(run, "VideoParams", &video, VIDEOPARAMETERS_USED_SIZE);
}

}  // namespace

int main() {
    sim::ScopedHive hive;
    Run(1);
    Run(2);
    return 0;
}
