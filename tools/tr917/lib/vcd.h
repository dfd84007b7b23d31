// SPDX-License-Identifier: MIT
// A bus event sequence as a Value Change Dump: two wires, SCL and SDA,
// time stamps in nanoseconds, the timing of the chosen I2C speed mode
// (wire::TimingOf). The bus is idle (both lines high) at the start, for the
// bus free time between a STOP and the next START, and at the end. Logic
// analyser software (sigrok-cli, PulseView) reads it and decodes it as I2C.
#ifndef TR917_TOOL_VCD_H
#define TR917_TOOL_VCD_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wire.h"

namespace wire {

struct Waveform {
    std::string vcd;          // the file's text
    uint64_t durationNs = 0;  // the time of the last stamp
};

// A byte outside an access is drawn after a START of its own, and an access
// that the sequence leaves open ends with a STOP, so the waveform is always
// a well-formed bus cycle.
Waveform WriteVcd(const std::vector<BusEvent>& events, Speed speed);

// The same waveform a piece at a time, for a writer that streams it: Add the
// events in order, take the text drawn so far whenever convenient, and
// Finish once. The pieces joined are WriteVcd's text.
class VcdWriter {
public:
    explicit VcdWriter(Speed speed);
    ~VcdWriter();
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    void Add(const BusEvent& event);
    // The text drawn since the last Take (the header, at first).
    std::string Take();
    size_t pending() const;
    // Closes the last access and stamps the end; the remaining text.
    Waveform Finish();

private:
    class Drawer;
    std::unique_ptr<Drawer> drawer_;
};

}  // namespace wire

#endif
