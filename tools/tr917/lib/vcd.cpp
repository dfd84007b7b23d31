// SPDX-License-Identifier: MIT
#include "vcd.h"

#include <fmt/format.h>

#include <iterator>
#include <utility>

namespace wire {
namespace {

constexpr char kScl = '!';
constexpr char kSda = '"';

}  // namespace

// Draws the lines edge by edge. `now` is the time of the last SCL fall while
// the bus is busy, or the end of the bus free time while it is idle.
class VcdWriter::Drawer {
public:
    explicit Drawer(const SpeedTiming& t) : t_(t) {
        out_ =
            "$version tr917 $end\n"
            "$timescale 1 ns $end\n"
            "$scope module i2c $end\n"
            "$var wire 1 ! SCL $end\n"
            "$var wire 1 \" SDA $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n$dumpvars\n1!\n1\"\n$end\n";
        now_ = t_.lowNs;  // bus free before the first START
    }

    void Start() {
        if (busy_) {
            RepeatedStart();
            return;
        }
        Set(kSda, 0, now_);
        now_ += t_.highNs;  // START hold
        Set(kScl, 0, now_);
        busy_ = true;
    }
    void RepeatedStart() {
        if (!busy_) {
            Start();
            return;
        }
        Set(kSda, 1, now_ + t_.lowNs / 2);
        Set(kScl, 1, now_ + t_.lowNs);
        now_ += t_.lowNs + t_.highNs;  // repeated START set-up
        Set(kSda, 0, now_);
        now_ += t_.highNs;  // START hold
        Set(kScl, 0, now_);
    }
    void Byte(uint8_t byte, bool ack) {
        if (!busy_) Start();
        for (int bit = 7; bit >= 0; --bit) Bit((byte >> bit) & 1);
        Bit(ack ? 0 : 1);
    }
    void Stop() {
        if (!busy_) return;
        Set(kSda, 0, now_ + t_.lowNs / 2);
        Set(kScl, 1, now_ + t_.lowNs);
        now_ += t_.lowNs + t_.highNs;  // STOP set-up
        Set(kSda, 1, now_);
        now_ += t_.lowNs;  // bus free
        busy_ = false;
    }
    void Add(const BusEvent& e) {
        switch (e.kind) {
            case BusEvent::Kind::kStart:
                Start();
                break;
            case BusEvent::Kind::kRepeatedStart:
                RepeatedStart();
                break;
            case BusEvent::Kind::kByte:
                Byte(e.byte, e.ack);
                break;
            case BusEvent::Kind::kStop:
                Stop();
                break;
        }
    }
    std::string Take() { return std::exchange(out_, {}); }
    size_t pending() const { return out_.size(); }
    Waveform Finish() {
        Stop();
        fmt::format_to(std::back_inserter(out_), "#{}\n", now_);
        return Waveform{std::move(out_), now_};
    }

private:
    // One clock: SDA takes the bit half-way through SCL low, SCL rises at the
    // end of the low time and falls after the high time.
    void Bit(int value) {
        Set(kSda, value, now_ + t_.lowNs / 2);
        Set(kScl, 1, now_ + t_.lowNs);
        now_ += t_.lowNs + t_.highNs;
        Set(kScl, 0, now_);
    }
    void Set(char wire, int value, uint64_t at) {
        int& level = wire == kScl ? scl_ : sda_;
        if (level == value) return;
        level = value;
        if (at != stamp_) {
            fmt::format_to(std::back_inserter(out_), "#{}\n", at);
            stamp_ = at;
        }
        out_ += static_cast<char>('0' + value);
        out_ += wire;
        out_ += '\n';
    }

    const SpeedTiming& t_;
    std::string out_;
    uint64_t now_ = 0;
    uint64_t stamp_ = 0;
    int scl_ = 1;
    int sda_ = 1;
    bool busy_ = false;
};

VcdWriter::VcdWriter(Speed speed) : drawer_(std::make_unique<Drawer>(TimingOf(speed))) {}
VcdWriter::~VcdWriter() = default;
void VcdWriter::Add(const BusEvent& event) { drawer_->Add(event); }
std::string VcdWriter::Take() { return drawer_->Take(); }
size_t VcdWriter::pending() const { return drawer_->pending(); }
Waveform VcdWriter::Finish() { return drawer_->Finish(); }

Waveform WriteVcd(const std::vector<BusEvent>& events, Speed speed) {
    VcdWriter writer(speed);
    for (const BusEvent& e : events) writer.Add(e);
    return writer.Finish();
}

}  // namespace wire
