// SPDX-License-Identifier: MIT
// What the fuzz targets share: reading an input as a little script, the
// script's opcodes (which the seed generator writes), parameter blocks in
// allocations of exactly their record's length, and the checks that end a
// run with a report when something that must hold does not.
//
// The targets are ordinary libFuzzer targets (LLVMFuzzerTestOneInput); the
// same sources are built without libFuzzer by the fault suite, which replays
// the seed corpora and the regression inputs through them (replay_main.cpp).
#ifndef TR917_FUZZ_FUZZ_SUPPORT_H
#define TR917_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory_hive.h"
#include "tr917.h"

namespace fuzz {

// Ends the run with a report on standard error (and removes the scratch
// folder, if there is one); libFuzzer keeps the input as a crash.
[[noreturn]] void Broken(const char* what, const char* file, int line);
#define FUZZ_REQUIRE(cond) \
    ((cond) ? static_cast<void>(0) : ::fuzz::Broken(#cond, __FILE__, __LINE__))

// The input, read front to back; past its end every read gives zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Done() const { return at_ >= size_; }
    // What is left of the input.
    std::string Rest() const {
        return at_ < size_ ? std::string(reinterpret_cast<const char*>(data_) + at_, size_ - at_)
                           : std::string();
    }
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
        return v;
    }
    void Bytes(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = U8();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The byte writer that the seed generator uses for the same layout.
class Writer {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Bytes(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// ---------------------------------------------------------------------------
// The parameter_request target's input
// ---------------------------------------------------------------------------
//
//   byte 0   the device: bits 0-1 the output state to start in, bit 2 chip
//            at 0xD4 (else 0x94), bit 3 control word enabled at start-up
//            (else 0x001B), bit 4 chip revision not 0, bits 5-7 the desktop
//            size (kDesktops)
//   then     operations until the input ends (at most kMaxOperations), each
//            an opcode byte (modulo kOpCount) and its operands:
enum Op : uint8_t {
    kOpRequest,  // u8 block kind (modulo 4, BlockKind), then the block's bytes after its GUID
    kOpSetOutputState,  // u32 state
    kOpReapply,
    kOpApplySettings,
    kOpDetectEncoder,
    kOpCheckMode,  // u32 width, u32 height
    kOpPoke,       // u8 word (modulo kPokeWords), u32 value: the host writes a record word
    kOpFailTake,   // u16 n: the n-th take from now fails
    kOpFailStep,   // u16 n: the n-th byte step from now fails
    kOpInitialize,
    kOpFailRegistry,  // u8 call, u32 status: a registry call from now on fails (ScriptFailure)
    kOpCount,
};

// A full programming pass is some 150 register accesses; longer scripts
// mostly repeat them and slow the search down.
inline constexpr size_t kMaxOperations = 32;

enum BlockKind : uint8_t {
    kVideoParameters,    // 80 bytes: VIDEOPARAMETERS up to dwContrast
    kControlRangeSet,    // 244 bytes
    kEncoderSettingSet,  // 56 bytes
    kUnknownGuid,  // 16 bytes: a GUID that names no block; the other 16 bytes of the operand are
                   // its GUID
    kBlockKinds,
};

inline size_t BlockSize(BlockKind kind) {
    switch (kind) {
        case kVideoParameters: return VIDEOPARAMETERS_USED_SIZE;
        case kControlRangeSet: return sizeof(ControlRangeBlock);
        case kEncoderSettingSet: return sizeof(EncoderSettingBlock);
        default: return sizeof(Tr917Guid);
    }
}

inline Tr917Guid BlockGuid(BlockKind kind) {
    switch (kind) {
        case kVideoParameters: return GUID_VIDEOPARAMETERS_INIT;
        case kControlRangeSet: return GUID_CONTROL_RANGE_SET_INIT;
        case kEncoderSettingSet: return GUID_ENCODER_SETTING_SET_INIT;
        default: return Tr917Guid{};
    }
}

struct Desktop {
    uint32_t width;
    uint32_t height;
};
inline constexpr Desktop kDesktops[8] = {{800, 600},  {640, 480}, {720, 480}, {720, 576},
                                         {1024, 768}, {0, 0},     {800, 480}, {0xFFFFFFFF, 600}};

// The record words a host may write between calls: every 32-bit word from
// OutputState (byte 20 on the product) to the end of the EncoderState.
inline constexpr size_t kFirstPokeOffset = offsetof(DeviceRecord, OutputState);
inline constexpr size_t kPokeWords =
    (offsetof(DeviceRecord, State) + sizeof(EncoderState) - kFirstPokeOffset) / 4;

// A parameter block in an allocation of exactly `size` bytes, so that an
// access past it is caught by AddressSanitizer.
class Block {
public:
    explicit Block(size_t size) : bytes_(new uint8_t[size]), size_(size) {
        std::memset(bytes_.get(), 0, size);
    }
    uint8_t* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    std::vector<uint8_t> Copy() const { return {bytes_.get(), bytes_.get() + size_}; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};

// ---------------------------------------------------------------------------
// The registry of the module targets
// ---------------------------------------------------------------------------
//
// The module targets keep the machine hive in memory (platform/memory_hive.h):
// the registry stand-in's own services, reader and writer, with no file. The
// input chooses the hive's bytes and scripts what the registry answers: a
// failure is
//   u8 call   the call (ZwCreateKey, ZwQueryValueKey, ZwSetValueKey, ZwClose,
//             counted together from the next one on) that fails
//   u32       the status it answers instead of doing its work (0: none)

// Reads one scripted failure from the input and arms it on the hive.
void ScriptFailure(Reader& in, tr917::hive::MemoryHive& hive);

// The seven stored settings in the order of the registry key: what a load
// from a hive with no failing call leaves in them, from the values of the
// settings key (the first four data bytes of each, fewer completed with
// zeros; a value missing, or too long for the module's 512-byte query
// buffer, keeps its start-up value). The hive must be readable.
struct StoredSettings {
    uint32_t words[7];
    bool operator==(const StoredSettings&) const = default;
};
StoredSettings StartUpSettings();
StoredSettings SettingsOf(const EncoderState& state);
StoredSettings LoadedFrom(const std::optional<std::string>& hive);

// Whether the hive (nothing: no hive yet) is one that the stand-in reads.
bool Readable(const std::optional<std::string>& hive);

// Whether a save of `state` left the hive holding its seven settings as
// REG_DWORD values of the settings key.
bool HoldsSettings(const std::optional<std::string>& hive, const EncoderState& state);

}  // namespace fuzz

#endif
