// SPDX-License-Identifier: MIT
// Requests that ParameterRequest turns away: a GUID that is none of the
// three, and a command or operation code outside the two of its block. Each
// returns FALSE and leaves everything as it was: the record and the block
// byte for byte, the bus untouched, the hive unwritten. A block of an
// unknown GUID is mostly only the 16 bytes of the GUID, so a read past them
// shows up under AddressSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "params_bench.h"

namespace params_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<uint8_t> Guid(std::vector<uint8_t> bytes) {
    bytes.resize(16);
    return bytes;
}
std::vector<uint8_t> GuidOf(const std::vector<uint8_t>& block) {
    return {block.begin(), block.begin() + 16};
}
std::vector<uint8_t> Flip(std::vector<uint8_t> bytes, size_t index) {
    bytes[index] ^= 0x01;
    return bytes;
}

// Blocks whose every field asks for a change, so that a request taken in
// spite of its code would show.
std::vector<uint8_t> VideoBlock(uint32_t command) {
    VideoParametersBlock b = VideoSet(0xFF);
    b->dwCommand = command;
    b->dwMode = 3;
    b->dwTVStandard = VP_TV_STANDARD_PAL_B;
    b->dwFlickerFilter = 200;
    b->dwOverScanX = 10;
    b->dwOverScanY = 20;
    b->dwPositionX = 5;
    b->dwPositionY = 6;
    b->dwBrightness = 70;
    b->dwContrast = 80;
    return b.Bytes();
}
std::vector<uint8_t> ControlBlock(uint32_t operation) {
    ControlRangeSetBlock b = ControlSet(CONTROL_MASK_SUPPORTED);
    b->Operation = operation;
    for (ControlRange& c : b->Controls) {
        c = {0, 11, 22, 33, 44};
    }
    return b.Bytes();
}
std::vector<uint8_t> SettingBlock(uint32_t operation) {
    EncoderSettingSetBlock b = SettingSet(SETTING_MASK_ALL);
    b->Operation = operation;
    b->Color = 10;
    b->Sharpness = 20;
    b->OutputFormat = 1;
    b->EncoderOption = 1;
    b->ScanSizeX = -5;
    b->ScanSizeY = 5;
    return b.Bytes();
}

struct RejectedCase {
    const char* name;
    std::function<std::vector<uint8_t>()> block;

    friend void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }
};

class RejectedRequestTest : public ParamsTest, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedRequestTest, ReturnsFalseAndChangesNothing) {
    ASSERT_TRUE(Start());
    const std::vector<uint8_t> sent = GetParam().block();
    // Exactly as long as the case's block.
    std::unique_ptr<uint8_t[]> block = std::make_unique<uint8_t[]>(sent.size());
    std::memcpy(block.get(), sent.data(), sent.size());
    const host_bench::RecordImage before = Image();
    const std::optional<std::string> hiveBefore = hive_.Read();

    EXPECT_EQ(device().ParameterRequest(block.get()), TR917_FALSE);

    EXPECT_THAT(RecordChanges(before, Image()), IsEmpty());
    EXPECT_THAT(std::vector<uint8_t>(block.get(), block.get() + sent.size()),
                ElementsAreArray(sent));
    EXPECT_THAT(host_.Steps(), IsEmpty());
    EXPECT_EQ(hive_.Read(), hiveBefore);
}

INSTANTIATE_TEST_SUITE_P(
    UnknownGuid, RejectedRequestTest,
    ::testing::Values(
        RejectedCase{"AllZero", [] { return Guid({}); }},
        RejectedCase{"VideoParametersLastByteDiffers",
                     [] { return Flip(GuidOf(VideoGet().Bytes()), 15); }},
        // The GUID's text order, not its memory layout.
        RejectedCase{"VideoParametersInTextOrder",
                     [] {
                         return Guid({0x02, 0xC6, 0x20, 0x61, 0x10, 0x97, 0x11, 0xD1, 0x92, 0x0F,
                                      0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E});
                     }},
        RejectedCase{"ControlRangeSetFirstByteDiffers",
                     [] { return Flip(GuidOf(ControlGet().Bytes()), 0); }},
        RejectedCase{"EncoderSettingSetByte8Differs",
                     [] { return Flip(GuidOf(SettingGet().Bytes()), 8); }},
        // Whole blocks that would be taken if the last GUID bytes were not
        // compared.
        RejectedCase{"VideoParametersGetWithByte12Differing",
                     [] { return Flip(VideoGet().Bytes(), 12); }},
        RejectedCase{"ControlRangeSetWithByte14Differing",
                     [] { return Flip(ControlBlock(CONTROL_RANGE_SET), 14); }},
        RejectedCase{"EncoderSettingSetWithByte15Differing",
                     [] { return Flip(SettingBlock(ENCODER_SETTING_SET), 15); }}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    BadCode, RejectedRequestTest,
    ::testing::Values(
        RejectedCase{"VideoParametersCommand0", [] { return VideoBlock(0); }},
        RejectedCase{"VideoParametersCommand3", [] { return VideoBlock(3); }},
        RejectedCase{"VideoParametersCommand0x102", [] { return VideoBlock(0x102); }},
        // 0 is the get code of the other private set.
        RejectedCase{"ControlRangeSetOperation0", [] { return ControlBlock(0); }},
        RejectedCase{"ControlRangeSetOperation3", [] { return ControlBlock(3); }},
        // 2 is the set code of the other private set; no save either.
        RejectedCase{"EncoderSettingSetOperation2", [] { return SettingBlock(2); }},
        RejectedCase{"EncoderSettingSetOperationAllOnes",
                     [] { return SettingBlock(0xFFFFFFFFu); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace params_test
