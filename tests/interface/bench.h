// SPDX-License-Identifier: MIT
// A device of the linked-in module on a simulated bus whose chip answers at
// `address`, with EncoderAddress already pointing there (as after detection).
#ifndef TR917_TESTS_INTERFACE_BENCH_H
#define TR917_TESTS_INTERFACE_BENCH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/device.h"
#include "sim/host.h"
#include "tr917.h"

namespace interface_test {

struct Bench {
    explicit Bench(uint8_t address = 0x94, const sim::DeviceSetup& setup = {})
        : device(host, DeviceGetInterface(), setup) {
        host.chip().SetAddress(address);
        device.state().EncoderAddress = address;
    }

    DeviceRecord* record() { return device.record(); }
    std::vector<uint8_t> Bytes() const {
        return std::vector<uint8_t>(device.bytes(), device.bytes() + device.size());
    }

    sim::Host host;
    sim::Device device;
};

inline constexpr size_t kBusAddressOffset = offsetof(DeviceRecord, BusAddress);

}  // namespace interface_test

#endif
