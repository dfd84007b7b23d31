// SPDX-License-Identifier: MIT
// The host side of the end-to-end suites (startup_tests, params_tests): a
// simulated host with a TR917 on its bus, a device bound to the interface
// table that DeviceGetInterface returns, a hive of its own for every test,
// and the means to compare whole device records and the stored settings.
//
// Every test that derives from HostTest ends with the protocol checker's
// verdict: TearDown fails the test on any violation or on a callback that
// reached no host.
#ifndef TR917_TESTS_STARTUP_HOST_BENCH_H
#define TR917_TESTS_STARTUP_HOST_BENCH_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/device.h"
#include "sim/host.h"
#include "sim/matchers.h"
#include "sim/scoped_hive.h"
#include "tr917.h"

namespace host_bench {

// The two bus addresses at which an encoder can answer.
inline constexpr uint8_t kAddressPal = 0x94;   // default standard PAL-B
inline constexpr uint8_t kAddressNtsc = 0xD4;  // default standard NTSC-M

// A chip revision that is not 0, so that register 0x8D is programmed.
inline constexpr uint16_t kRevision = 0x0102;

// ---------------------------------------------------------------------------
// The hive
// ---------------------------------------------------------------------------

// TR917_HIVE at "machine.reg" in a fresh temporary folder for the lifetime of
// the object; the earlier value (or its absence) is restored afterwards. The
// file itself does not exist until a test writes it or the module opens the
// key.
class TempHive {
public:
    const std::string& path() const { return hive_.path(); }

    // Replaces the hive file with `text`.
    void Write(std::string_view text) const;
    // The hive file's bytes; nullopt when there is no file.
    std::optional<std::string> Read() const;

    // The value lines of the settings key, in file order, as
    // "\"Name\"=data" with the data in lower case. Empty when the file or the
    // key is missing.
    std::vector<std::string> SettingsValues() const;
    // Whether the hive file holds the settings key.
    bool HasSettingsKey() const;

private:
    sim::ScopedHive hive_;
};

// A hive file holding the settings key with these value lines.
std::string HiveText(std::initializer_list<std::string_view> valueLines);
// A hive file whose only key is `section` ("[HKEY_...]") with these lines.
std::string HiveTextWithKey(std::string_view section,
                            std::initializer_list<std::string_view> valueLines);

// "\"Color\"=dword:00000032": a REG_DWORD value line.
std::string Dword(std::string_view name, uint32_t value);

// The seven stored settings, in the order in which they are stored.
struct StoredSettings {
    int32_t color = 50;
    int32_t sharpness = 1000;
    uint32_t chromaFilter = 1;
    uint32_t lumaFilter = 1;
    uint32_t outputFormat = 3;
    int32_t scanSizeX = 0;
    int32_t scanSizeY = 0;
};
// The seven value lines of `s`, in storage order.
std::vector<std::string> ValueLines(const StoredSettings& s);
// The seven settings as the EncoderState holds them.
StoredSettings SettingsOf(const EncoderState& state);
bool operator==(const StoredSettings& a, const StoredSettings& b);
void PrintTo(const StoredSettings& s, std::ostream* os);

// ---------------------------------------------------------------------------
// Device records
// ---------------------------------------------------------------------------

// A copy of a device record's allocated bytes that can also be written
// field by field, to build the record that a test expects.
class RecordImage {
public:
    explicit RecordImage(const sim::Device& device);

    DeviceRecord* operator->() { return reinterpret_cast<DeviceRecord*>(storage_.data()); }
    const DeviceRecord* operator->() const {
        return reinterpret_cast<const DeviceRecord*>(storage_.data());
    }
    size_t size() const { return size_; }
    const uint8_t* bytes() const { return storage_.data(); }

private:
    std::vector<uint8_t> storage_;  // at least sizeof(DeviceRecord)
    size_t size_;                   // the allocated part
};

// The fields in which `actual` differs from `expected`, as
// "Field: expected 0x..., got 0x..." (bytes that belong to no field as
// "byte N"). Empty when the two are byte-identical.
std::vector<std::string> RecordChanges(const RecordImage& expected, const RecordImage& actual);

// ---------------------------------------------------------------------------
// The fixture
// ---------------------------------------------------------------------------

// What the chip on the bus looks like before start-up.
struct ChipSetup {
    std::optional<uint8_t> address = kAddressNtsc;  // nullopt: no encoder
    uint16_t revision = kRevision;
    uint16_t controlWord = 0x0000;  // register 0x0C at power-up
};

class HostTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Configures the chip and creates the device with the host's fields of
    // `setup`; Initialize is not called.
    sim::Device& MakeDevice(const sim::DeviceSetup& setup = {}, const ChipSetup& chip = {});

    sim::Device& device() { return *device_; }
    DeviceRecord* record() { return device_->record(); }
    EncoderState& state() { return device_->state(); }
    sim::Chip& chip() { return host_.chip(); }
    RecordImage Image() const { return RecordImage(*device_); }

    // The writes to `reg` in the host's log, values in order.
    std::vector<uint32_t> WritesTo(uint8_t reg) const;

    TempHive hive_;
    sim::Host host_;
    std::optional<sim::Device> device_;
};

// The 1-based number of the take of the `occurrence`-th access that
// `select` picks, when a fresh device with `setup` starts on a chip with
// `chip` and nothing fails: the number to hand to Host::FailTake to fail
// that access at the next start of the same kind. Aborts the test with 0
// when no such access is made.
uint32_t TakeOfStartupAccess(const sim::DeviceSetup& setup, const ChipSetup& chip,
                             const std::function<bool(const sim::Access&)>& select,
                             uint32_t occurrence = 1);

}  // namespace host_bench

#endif
