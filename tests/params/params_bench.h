// SPDX-License-Identifier: MIT
// The bench of the parameter-request suite: a device started through
// Initialize on a simulated host (encoder at 0xD4, so NTSC-M; 800x600), the
// three parameter blocks allocated to exactly their size, and the register
// groups of a programming pass as lists of matchers for the host's event
// log.
#ifndef TR917_TESTS_PARAMS_PARAMS_BENCH_H
#define TR917_TESTS_PARAMS_PARAMS_BENCH_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "host_bench.h"
#include "sim/matchers.h"
#include "tr917.h"

namespace params_test {

// ---------------------------------------------------------------------------
// Parameter blocks
// ---------------------------------------------------------------------------

// A parameter block on the heap, exactly `Size` bytes long, so that a read
// or write past its end shows up under AddressSanitizer. The bytes start at
// 0.
template <typename T, size_t Size = sizeof(T)>
class Block {
public:
    static constexpr size_t kSize = Size;
    static_assert(Size <= sizeof(T));

    Block() : storage_(std::make_unique<uint8_t[]>(Size)) {}

    T* operator->() { return reinterpret_cast<T*>(storage_.get()); }
    const T* operator->() const { return reinterpret_cast<const T*>(storage_.get()); }
    void* get() { return storage_.get(); }
    uint8_t* bytes() { return storage_.get(); }
    std::vector<uint8_t> Bytes() const { return {storage_.get(), storage_.get() + Size}; }

private:
    std::unique_ptr<uint8_t[]> storage_;
};

// VIDEOPARAMETERS up to dwContrast: the module touches nothing past it.
using VideoParametersBlock = Block<VIDEOPARAMETERS, VIDEOPARAMETERS_USED_SIZE>;
using ControlRangeSetBlock = Block<ControlRangeBlock>;
using EncoderSettingSetBlock = Block<EncoderSettingBlock>;

static_assert(VideoParametersBlock::kSize == 80);
static_assert(ControlRangeSetBlock::kSize == 244);
static_assert(EncoderSettingSetBlock::kSize == 56);

VideoParametersBlock VideoGet();
VideoParametersBlock VideoSet(uint32_t flags);
ControlRangeSetBlock ControlGet();
ControlRangeSetBlock ControlSet(uint32_t mask);
EncoderSettingSetBlock SettingGet();
EncoderSettingSetBlock SettingSet(uint32_t mask);

// ---------------------------------------------------------------------------
// The register groups of a pass, as the event log shows them
// ---------------------------------------------------------------------------

using Events = std::vector<::testing::Matcher<const sim::Event&>>;
// Values that a group is expected to write, by register; the other
// registers of the group are matched by register and width only.
using Values = std::map<uint8_t, uint32_t>;

Events operator+(Events a, const Events& b);

// A write of `width` bytes to `reg` that went through, whatever the value.
::testing::Matcher<const sim::Event&> WriteOf(uint8_t reg, uint32_t width);
// A read of `width` bytes from `reg` that went through, whatever the value.
::testing::Matcher<const sim::Event&> ReadOf(uint8_t reg, uint32_t width);

// The groups of a pass on a chip whose revision is not 0 (0x8D included).
Events FilterGroup(const Values& values = {});
Events LevelGroup(const Values& values = {});
Events OutputFormatGroup();
// A full pass as ProgramEncoder runs it in `state` (TvOn or TvOff).
Events FullPass(uint32_t state);
// SetOutputState into `state` (TvOn or TvOff) from an enabled control word:
// the read of 0x0C, the full pass, and step 10's read and write of 0x0C.
Events OutputStateChange(uint32_t state);

// ---------------------------------------------------------------------------
// The fixture
// ---------------------------------------------------------------------------

class ParamsTest : public host_bench::HostTest {
protected:
    // Creates the device and runs Initialize, which must succeed; then
    // clears the host's logs so that a test sees only its own requests.
    ::testing::AssertionResult Start(uint32_t outputState = TvOn);

    // ParameterRequest with the block, as the host calls it.
    template <typename B>
    bool Request(B& block) {
        return device().ParameterRequest(block.get()) == TR917_TRUE;
    }
};

}  // namespace params_test

#endif
