// SPDX-License-Identifier: MIT
// The test bench of the programming-pass suite: a simulated host with a
// TR917 on its bus, a device of the linked-in module started the way a host
// starts it (Initialize in the requested output state), and a fresh, empty
// hive so that no stored setting reaches the pass.
//
// Every test of the suite ends with the protocol checker's verdict: TearDown
// fails the test on any violation or on a callback that reached no host.
#ifndef TR917_TESTS_PROGRAM_BENCH_H
#define TR917_TESTS_PROGRAM_BENCH_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "program/program.h"
#include "sim/device.h"
#include "sim/host.h"
#include "sim/matchers.h"
#include "sim/scoped_hive.h"
#include "tr917.h"

namespace program_test {

// A chip revision that is not 0: register 0x8D is programmed.
inline constexpr uint16_t kRevision = 0x0001;

// The encoder's bus address decides the default standard.
inline constexpr uint8_t kAddressNtscM = 0xD4;  // DefaultStandard NTSC-M
inline constexpr uint8_t kAddressPal = 0x94;    // DefaultStandard PAL-B

struct Start {
    uint32_t outputState = TvOn;
    uint8_t address = kAddressNtscM;
    uint16_t revision = kRevision;
    uint32_t desktopWidth = 800;
    uint32_t desktopHeight = 600;
};

// TR917_HIVE at a machine.reg in a fresh temporary folder for the lifetime
// of the object; the earlier value (or its absence) is restored after.
using TempHive = sim::ScopedHive;

class ProgramTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Puts the chip at `start.address` with `start.revision` and creates the
    // device with the host's fields of `start`; Initialize is not called.
    void CreateDevice(const Start& start = {});
    // CreateDevice, then Initialize, which must succeed. The host's logs and
    // the chip's written marks are cleared afterwards, so that a test sees
    // only what it does itself.
    ::testing::AssertionResult Initialize(const Start& start = {});

    // ProgramEncoder with `flags`, as a parameter request would call it, and
    // the end of the call for the host.
    bool Program(tr917::ChangeFlags flags);

    sim::Device& device() { return *device_; }
    DeviceRecord* record() { return device_->record(); }
    EncoderState& state() { return device_->state(); }
    sim::Chip& chip() { return host_.chip(); }

    TempHive hive_;
    sim::Host host_;
    std::optional<sim::Device> device_;
};

}  // namespace program_test

#endif
