// SPDX-License-Identifier: MIT
#include "host_bench.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/kernel_inputs.h"

namespace host_bench {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Written as is by HiveText, but ScanSettingsKey compares it in lower case and as a whole line,
// brackets included, so neither the parent key nor a subkey counts as a match.
constexpr std::string_view kSettingsSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]";

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F may have.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// One named field of the device record.
struct Field {
    // The offset counts from the start of DeviceRecord, also for the members of the nested State,
    // so one pair of base pointers serves every entry.
    const char* name;
    size_t offset;
    size_t size;
};

#define TR917_FIELD(f) Field{#f, offsetof(DeviceRecord, f), sizeof(DeviceRecord::f)}
#define TR917_STATE_FIELD(f)                                                  \
    Field{"State." #f, offsetof(DeviceRecord, State) + offsetof(EncoderState, f), \
          sizeof(EncoderState::f)}

// Built once, on the first call. The order here is the order in which RecordChanges reports
// differences; a member left out still shows up there, but as bare byte numbers instead of a name.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        TR917_FIELD(BusHandle),
        TR917_FIELD(BusLock),
        TR917_FIELD(BusTransfer),
        TR917_FIELD(TimingCallback),
        TR917_FIELD(BusAddress),
        TR917_FIELD(HostBytes),
        TR917_FIELD(OutputState),
        TR917_FIELD(TvStandard),
        TR917_FIELD(AvailableStandards),
        TR917_FIELD(DesktopWidth),
        TR917_FIELD(DesktopHeight),
        TR917_FIELD(OverscanX),
        TR917_FIELD(OverscanY),
        TR917_FIELD(FlickerFilter),
        TR917_FIELD(Brightness),
        TR917_FIELD(Contrast),
        TR917_FIELD(PositionX),
        TR917_FIELD(PositionY),
        TR917_FIELD(PositionXMin),
        TR917_FIELD(PositionXMax),
        TR917_FIELD(PositionYMin),
        TR917_FIELD(PositionYMax),
        TR917_FIELD(Spare1),
        TR917_FIELD(Spare2),
        TR917_FIELD(VideoMode),
        TR917_FIELD(Reserved),
        TR917_FIELD(DefaultStandard),
        TR917_STATE_FIELD(StateSize),
        TR917_STATE_FIELD(Color),
        TR917_STATE_FIELD(Sharpness),
        TR917_STATE_FIELD(ChromaFilter),
        TR917_STATE_FIELD(LumaFilter),
        TR917_STATE_FIELD(OutputFormat),
        TR917_STATE_FIELD(EncoderOption),
        TR917_STATE_FIELD(ScanSizeX),
        TR917_STATE_FIELD(ScanSizeY),
        TR917_STATE_FIELD(Reserved),
        TR917_STATE_FIELD(ChipRevision),
        TR917_STATE_FIELD(MaxUnscaledX),
        TR917_STATE_FIELD(MaxUnscaledY),
        TR917_STATE_FIELD(LastPositionX),
        TR917_STATE_FIELD(LastPositionY),
        TR917_STATE_FIELD(LastStandard),
        TR917_STATE_FIELD(EncoderAddress),
    };
    return fields;
}

#undef TR917_FIELD
#undef TR917_STATE_FIELD

// The bytes 2A 09 8A CB give "0xCB8A092A", while the three bytes 01 02 03 give "01 02 03".
std::string HexBytes(const uint8_t* bytes, size_t size) {
    // Little-endian words read as numbers; other sizes byte by byte.
    if (size == 1 || size == 2 || size == 4 || size == 8) {
        uint64_t value = 0;
        // Runs from the last byte down, so that bytes[0] ends up lowest. The decrement sits in the
        // condition because an unsigned i could never fail a test for i >= 0.
        for (size_t i = size; i-- > 0;) {
            value = (value << 8) | bytes[i];
        }
        // Two digits for each byte keep the leading zeros: 0x1B in a two-byte field prints as
        // 0x001B.
        return fmt::format("0x{:0{}X}", value, 2 * size);
    }
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += fmt::format("{}{:02X}", i == 0 ? "" : " ", bytes[i]);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// TempHive
// ---------------------------------------------------------------------------


void TempHive::Write(std::string_view text) const {
    // Binary mode keeps the "\r\n" line ends from being translated, and trunc drops whatever the
    // file held before.
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open leaves the stream in a failed state too, so this one check covers both opening
    // and writing. The failure is non-fatal: the test goes on.
    if (!out) {
        ADD_FAILURE() << "cannot write " << path();
    }
}

// A file that cannot be opened gives nullopt, an empty one an empty string; ScanSettingsKey finds
// no key in either.
std::optional<std::string> TempHive::Read() const {
    std::ifstream in(path(), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Calls `onValue` for every value line of the settings key and returns
// whether the key was found.
template <typename OnValue>
bool ScanSettingsKey(const std::optional<std::string>& text, OnValue onValue) {
    if (!text) {
        return false;
    }
    std::istringstream lines(*text);
    std::string line;
    bool inSettings = false;
    bool found = false;
    const std::string section = Lower(kSettingsSection);
    while (std::getline(lines, line)) {
        // The file is read in binary and getline removes only the '\n', so the '\r' has to go here
        // or no section line would ever match.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        // Any section line ends the one before it. The result stays true once the key was seen,
        // even if other keys follow, and a key listed twice has the values of both places passed
        // on.
        if (line[0] == '[') {
            inSettings = Lower(line) == section;
            found = found || inSettings;
            continue;
        }
        if (inSettings) {
            onValue(line);
        }
    }
    return found;
}

}  // namespace

// Lower-cases the data but not the name, so that lines compare equal to those of Dword whatever
// the case of the hex digits: "Color"=dword:0000001B becomes "Color"=dword:0000001b.
std::vector<std::string> TempHive::SettingsValues() const {
    std::vector<std::string> values;
    ScanSettingsKey(Read(), [&](const std::string& line) {
        const size_t equals = line.find("\"=");
        // Without a quoted name followed by an equals sign, as in a default value starting with
        // @=, the line is kept unchanged.
        if (equals == std::string::npos) {
            values.push_back(line);
        } else {
            values.push_back(line.substr(0, equals + 2) + Lower(line.substr(equals + 2)));
        }
    });
    return values;
}

// True for a key without values as well, which an empty SettingsValues cannot tell from a missing
// key.
bool TempHive::HasSettingsKey() const {
    return ScanSettingsKey(Read(), [](const std::string&) {});
}

// The section is written as given, so the caller supplies the brackets. The value lines must
// already be in file syntax, as Dword makes them; nothing is escaped here.
std::string HiveTextWithKey(std::string_view section,
                            std::initializer_list<std::string_view> valueLines) {
    std::string text(kHeader);
    text += "\r\n\r\n";
    text += section;
    text += "\r\n";
    for (std::string_view line : valueLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string HiveText(std::initializer_list<std::string_view> valueLines) {
    return HiveTextWithKey(kSettingsSection, valueLines);
}

std::string Dword(std::string_view name, uint32_t value) {
    return fmt::format("\"{}\"=dword:{:08x}", name, value);
}

// Signed settings go through uint32_t and so are stored as two's complement: -3 becomes
// dword:fffffffd.
std::vector<std::string> ValueLines(const StoredSettings& s) {
    return {
        Dword("Color", static_cast<uint32_t>(s.color)),
        Dword("Sharpness", static_cast<uint32_t>(s.sharpness)),
        Dword("ChromaFilter", s.chromaFilter),
        Dword("LumaFilter", s.lumaFilter),
        Dword("OutputFormat", s.outputFormat),
        Dword("ScanSizeX", static_cast<uint32_t>(s.scanSizeX)),
        Dword("ScanSizeY", static_cast<uint32_t>(s.scanSizeY)),
    };
}

// Filled by position, so the order here has to follow the members of StoredSettings.
StoredSettings SettingsOf(const EncoderState& state) {
    return {state.Color,        state.Sharpness, state.ChromaFilter, state.LumaFilter,
            state.OutputFormat, state.ScanSizeX, state.ScanSizeY};
}

bool operator==(const StoredSettings& a, const StoredSettings& b) {
    // A setting added to StoredSettings has to be added here as well, or two values differing only
    // in it would compare equal.
    return a.color == b.color && a.sharpness == b.sharpness && a.chromaFilter == b.chromaFilter &&
           a.lumaFilter == b.lumaFilter && a.outputFormat == b.outputFormat &&
           a.scanSizeX == b.scanSizeX && a.scanSizeY == b.scanSizeY;
}

// GoogleTest finds this by argument-dependent lookup and uses it to show the values in failure
// messages.
void PrintTo(const StoredSettings& s, std::ostream* os) {
    *os << fmt::format(
        "{{Color {}, Sharpness {}, ChromaFilter {}, LumaFilter {}, OutputFormat {}, "
        "ScanSizeX {}, ScanSizeY {}}}",
        s.color, s.sharpness, s.chromaFilter, s.lumaFilter, s.outputFormat, s.scanSizeX,
        s.scanSizeY);
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

RecordImage::RecordImage(const sim::Device& device)
    : storage_(std::max(device.size(), sizeof(DeviceRecord)), 0), size_(device.size()) {
    // The storage has room for a whole DeviceRecord even when the device's record is shorter, with
    // zeros after the copied bytes. size_ keeps the device's own length, so the padding is not
    // taken for record content.
    std::memcpy(storage_.data(), device.bytes(), size_);
}

// Compares in two passes, named fields first and then the bytes no field covered, and returns an
// empty list for equal images.
std::vector<std::string> RecordChanges(const RecordImage& expected, const RecordImage& actual) {
    std::vector<std::string> changes;
    const size_t size = std::min(expected.size(), actual.size());
    std::vector<bool> covered(size, false);
    for (const Field& f : Fields()) {
        // A field that does not fit wholly into the shorter image is left to the byte pass: with
        // 12 common bytes, a four-byte field at offset 10 has its bytes 10 and 11 compared there.
        if (f.offset + f.size > size) {
            continue;
        }
        std::fill(covered.begin() + f.offset, covered.begin() + f.offset + f.size, true);
        if (std::memcmp(expected.bytes() + f.offset, actual.bytes() + f.offset, f.size) != 0) {
            changes.push_back(fmt::format("{}: expected {}, got {}", f.name,
                                          HexBytes(expected.bytes() + f.offset, f.size),
                                          HexBytes(actual.bytes() + f.offset, f.size)));
        }
    }
    // Catches differences in padding, in members missing from the table and in fields cut off by
    // the end.
    for (size_t i = 0; i < size; ++i) {
        if (!covered[i] && expected.bytes()[i] != actual.bytes()[i]) {
            changes.push_back(fmt::format("byte {}: expected 0x{:02X}, got 0x{:02X}", i,
                                          expected.bytes()[i], actual.bytes()[i]));
        }
    }
    // Bytes past the shorter image are not compared, so the difference in length is reported by
    // itself.
    if (expected.size() != actual.size()) {
        changes.push_back(fmt::format("size: expected {}, got {}", expected.size(), actual.size()));
    }
    return changes;
}

// ---------------------------------------------------------------------------
// HostTest
// ---------------------------------------------------------------------------

namespace {

// Shared by MakeDevice and TakeOfStartupAccess, so that a rehearsal starts from the same chip
// state as the real run.
void Configure(sim::Chip& chip, const ChipSetup& setup) {
    chip.SetAddress(setup.address);
    chip.SetRevision(setup.revision);
    chip.SetWord(0x0C, setup.controlWord);
}

}  // namespace

void HostTest::TearDown() {
    EXPECT_TRUE(sim::NoViolations(host_));
    EXPECT_THAT(sim::StrayCalls(), ::testing::IsEmpty());
    // Stray calls are kept outside any one host, so they would otherwise carry over into the next
    // test.
    sim::ClearStrayCalls();
    // What the module handed the kernel's registry services, as the kernel
    // reads it.
    EXPECT_THAT(tr917::kernel_inputs::TakeRefusals(), ::testing::IsEmpty());
}

// The chip is set up before the new device is constructed. Another call destroys the earlier
// device, and references returned for it then dangle.
sim::Device& HostTest::MakeDevice(const sim::DeviceSetup& setup, const ChipSetup& chip) {
    Configure(host_.chip(), chip);
    device_.reset();
    device_.emplace(host_, DeviceGetInterface(), setup);
    return *device_;
}

// Failed writes are left out; repeated values stay, in bus order. The host must be recording
// accesses, since otherwise its log is empty.
std::vector<uint32_t> HostTest::WritesTo(uint8_t reg) const {
    std::vector<uint32_t> values;
    for (const sim::Access& a : host_.Accesses()) {
        if (a.op == sim::Access::Op::kWrite && a.reg == reg && a.ok) {
            values.push_back(a.value);
        }
    }
    return values;
}

// Runs the start-up on a host of its own and returns the 1-based place of the wanted access among
// all accesses. That number suits FailTake on a fresh host with the same setup, where each access
// begins with one take.
uint32_t TakeOfStartupAccess(const sim::DeviceSetup& setup, const ChipSetup& chip,
                             const std::function<bool(const sim::Access&)>& select,
                             uint32_t occurrence) {
    sim::Host rehearsal;
    Configure(rehearsal.chip(), chip);
    sim::Device device(rehearsal, DeviceGetInterface(), setup);
    device.Initialize();
    const std::vector<sim::Access>& accesses = rehearsal.Accesses();
    uint32_t seen = 0;
    for (size_t i = 0; i < accesses.size(); ++i) {
        // Only matching accesses advance the count, which starts at 1. If the matches are at
        // indexes 2 and 5, occurrence 2 returns 6.
        if (select(accesses[i]) && ++seen == occurrence) {
            return static_cast<uint32_t>(i + 1);
        }
    }
    ADD_FAILURE() << "the start-up makes no such access";
    return 0;
}

}  // namespace host_bench
