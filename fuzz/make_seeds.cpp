// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets from the known cases of the
// module: fuzz_seeds FOLDER puts FOLDER/parameter_request/*, FOLDER/initialize/*
// and FOLDER/reg_file/*. The seeds are kept in the repository (fuzz/corpus);
// run this again after a change of the input layout (fuzz_support.h):
//
//   build/rel-fuzz/fuzz/fuzz_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim/blocks.h"

namespace {

using namespace fuzz;
namespace fs = std::filesystem;

// Turns small scenario descriptions into the exact byte strings that the fuzz targets decode, one
// file per scenario. For parameter requests, a chain of calls appends a start byte, operation
// codes and operands to one writer, in the order the target reads them. For the two hive targets
// the input is registry text, which the start-up target expects behind a failure header.
// Everything ends in this function, which creates the folder when needed and replaces a file of
// the same name, so names must be unique within a folder; files of dropped or renamed seeds stay
// behind.
void Save(const fs::path& folder, const std::string& name, const void* data, size_t size) {
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// ---------------------------------------------------------------------------
// parameter_request
// ---------------------------------------------------------------------------

constexpr uint8_t kAtD4 = 0x04;
// Bit 3 of the start byte: the target then presets chip word 0x0C to 0x0018 instead of 0x001B.
constexpr uint8_t kEnabledControl = 0x08;
// Bit 4 of the start byte: the chip reports revision 0x0102 instead of 0.
constexpr uint8_t kRevised = 0x10;
// The desktop index sits in the top three bits, so only 0 to 7 fit. Desktop(4) is 0x80, and the
// target's start >> 5 gives 4 again; 8 would be cut to 0.
constexpr uint8_t Desktop(uint8_t index) { return static_cast<uint8_t>(index << 5); }

// Builds one input by chaining. The constructor writes the start byte, which must come first, and
// each call appends one operation. The calls return a reference to the same object, so a chain on
// a temporary is good only until the end of the full expression; a script that is kept needs a
// named object.
struct Script {
    explicit Script(uint8_t start) { w.U8(start); }

    Script& Op(uint8_t op) {
        w.U8(op);
        return *this;
    }
    // A block's bytes after its GUID, from a whole record.
    template <typename Record>
    Script& Request(BlockKind kind, const Record& record) {
        Op(kOpRequest);
        w.U8(kind);
        // The target writes the GUID itself from the kind byte, so sending it here would shift
        // every later field by its length. The count comes from BlockSize, not from
        // sizeof(Record), because the target takes exactly that many bytes; one more or less would
        // turn the rest of the script into other operations.
        w.Bytes(reinterpret_cast<const uint8_t*>(&record) + sizeof(Tr917Guid),
                BlockSize(kind) - sizeof(Tr917Guid));
        return *this;
    }
    Script& Video(uint32_t command, uint32_t flags,
                  const std::function<void(VIDEOPARAMETERS&)>& fill = {}) {
        VIDEOPARAMETERS vp = sim::VideoParameters(command, flags);
        // Calling an empty std::function throws, hence the test. The fill runs last and can
        // override whatever the builder set.
        if (fill) fill(vp);
        return Request(kVideoParameters, vp);
    }
    // The values are pairs of control index and value. They do not touch the mask: a control is
    // named only by its mask bit, and an index is not checked against the array.
    Script& Controls(uint32_t operation, uint32_t mask,
                     std::initializer_list<std::pair<int, uint32_t>> values = {}) {
        ControlRangeBlock b = sim::ControlRanges(operation, mask);
        for (auto [k, v] : values) b.Controls[k].Value = v;
        return Request(kControlRangeSet, b);
    }
    Script& Settings(uint32_t operation, uint32_t mask,
                     const std::function<void(EncoderSettingBlock&)>& fill = {}) {
        EncoderSettingBlock b = sim::EncoderSettings(operation, mask);
        if (fill) fill(b);
        return Request(kEncoderSettingSet, b);
    }
    // For this kind the target reads the GUID from the input too, so it is written out here,
    // unlike in Request.
    Script& Unknown() {
        Tr917Guid guid = GUID_VIDEOPARAMETERS_INIT;
        // Changing one bit is enough to differ from the known GUID. On a match with a known one
        // the target would alter the last byte itself.
        guid.Data1 ^= 0x10000000u;
        Op(kOpRequest);
        w.U8(kUnknownGuid);
        w.Bytes(&guid, sizeof guid);
        return *this;
    }
    Script& SetOutputState(uint32_t state) {
        Op(kOpSetOutputState);
        w.U32(state);
        return *this;
    }
    // The operand is a word index, not an offset: a field 8 bytes past kFirstPokeOffset is sent as
    // 2, and the target computes kFirstPokeOffset + 4 * 2. The offset must therefore not lie below
    // kFirstPokeOffset and must be a whole number of words from it.
    Script& Poke(size_t offset, uint32_t value) {
        Op(kOpPoke);
        w.U8(static_cast<uint8_t>((offset - kFirstPokeOffset) / 4));
        w.U32(value);
        return *this;
    }
    // n counts from 1. The target adds the 1 back after a modulo of 1024, so 1 is sent as 0 and
    // read as 1; an n above 1024 would wrap to a smaller one.
    Script& FailTake(uint16_t n) {
        Op(kOpFailTake);
        w.U16(static_cast<uint16_t>(n - 1));
        return *this;
    }
    // Same coding as FailTake, but the target's modulo is 4096: step 37 is sent as 36.
    Script& FailStep(uint16_t n) {
        Op(kOpFailStep);
        w.U16(static_cast<uint16_t>(n - 1));
        return *this;
    }

    // Open to the seeds, which append the operands of operations that have no helper here, such as
    // kOpCheckMode and kOpFailRegistry.
    Writer w;
};

// Offset of an EncoderState field counted from the start of the whole record, as Poke needs it.
constexpr size_t StateOffset(size_t field) { return offsetof(DeviceRecord, State) + field; }

void ParameterRequestSeeds(const fs::path& folder) {
    auto save = [&](const std::string& name, const Script& s) {
        Save(folder, name, s.w.bytes().data(), s.w.bytes().size());
    };
    const uint8_t ntsc = TvOn | kAtD4;
    save("vp-get-after-start", Script(ntsc).Video(VP_COMMAND_GET, 0));
    // Neither command is a get or a set, so the target requires a false result, an untouched block
    // and record, and no bus steps, although all flags are up.
    save("vp-command-0-and-3", Script(ntsc).Video(0, 0xFF).Video(3, 0xFF));
    // Starts from TvOff because a set with a nonzero standard, when it succeeds, must end in TvOn.
    save("vp-set-pal-from-off",
         Script(TvOff).Video(VP_COMMAND_SET, VP_FLAGS_TV_STANDARD,
                             [](auto& vp) { vp.dwTVStandard = VP_TV_STANDARD_PAL_B; }));
    // The reverse case: a successful set with standard 0 must end in TvOff, after which the output
    // is switched on again.
    save("vp-set-standard-0-then-on",
         Script(ntsc).Video(VP_COMMAND_SET, VP_FLAGS_TV_STANDARD).SetOutputState(TvOn));
    save("vp-set-win-vga", Script(ntsc).Video(VP_COMMAND_SET, VP_FLAGS_TV_STANDARD, [](auto& vp) {
        vp.dwTVStandard = VP_TV_STANDARD_WIN_VGA;
    }));
    save("vp-set-mode-and-flicker",
         Script(ntsc).Video(VP_COMMAND_SET, VP_FLAGS_TV_MODE | VP_FLAGS_FLICKER, [](auto& vp) {
             // The 7 is not what remains: with the flicker flag in the same request the target
             // requires VideoMode 0.
             vp.dwMode = 7;
             vp.dwFlickerFilter = 250;
         }));
    save("vp-set-negative-position",
         Script(ntsc).Video(VP_COMMAND_SET, VP_FLAGS_POSITION, [](auto& vp) {
             // This is -1 as a signed value, which must be stored as 0, while the 20 below is
             // stored as sent.
             vp.dwPositionX = 0xFFFFFFFF;
             vp.dwPositionY = 20;
         }));
    // The target requires the 150 to be stored unchanged, so the get that follows works on a
    // record holding it.
    save("vp-set-brightness-150",
         Script(ntsc)
             .Video(VP_COMMAND_SET, VP_FLAGS_BRIGHTNESS, [](auto& vp) { vp.dwBrightness = 150; })
             .Video(VP_COMMAND_GET, 0));
    save("vp-set-overscan-1000",
         Script(TvBlank).Video(VP_COMMAND_SET, VP_FLAGS_OVERSCAN, [](auto& vp) {
             vp.dwOverScanX = 1000;
             vp.dwOverScanY = 1000;
         }));
    save("vp-set-flags-0-and-max-unscaled",
         Script(ntsc).Video(VP_COMMAND_SET, 0).Video(VP_COMMAND_SET, VP_FLAGS_MAX_UNSCALED));
    save("vp-set-output-format-flag", Script(ntsc).Video(VP_COMMAND_SET, CHANGE_OUTPUT_FORMAT));
    // 0xFF raises all eight flags at once. 0x80000000 and 0x7FFFFFFF are the smallest and largest
    // signed 32-bit values, to drive the arithmetic on the stored fields to its ends.
    save("vp-set-extremes", Script(ntsc | kRevised).Video(VP_COMMAND_SET, 0xFF, [](auto& vp) {
        vp.dwFlickerFilter = 0x80000000u;
        vp.dwOverScanX = 0x7FFFFFFF;
        vp.dwOverScanY = 0x80000000u;
        vp.dwPositionX = 0x7FFFFFFF;
        vp.dwPositionY = 0x7FFFFFFF;
        vp.dwBrightness = 0x80000000u;
        vp.dwContrast = 0x7FFFFFFF;
        vp.dwTVStandard = VP_TV_STANDARD_PAL_N;
    }));

    save("crs-get", Script(ntsc).Controls(CONTROL_RANGE_GET, 0));
    save("crs-operation-0", Script(ntsc).Controls(0, 0x7FF));
    save("crs-set-refused-sharpness",
         Script(ntsc).Controls(CONTROL_RANGE_SET, 0x009,
                               {{CONTROL_SHARPNESS, 2000}, {CONTROL_COLOR, 30}}));
    save("crs-set-output-bits",
         Script(ntsc).Controls(CONTROL_RANGE_SET, 0x700, {{CONTROL_OUTPUT_BIT4, 1}}));
    // The three masks together make the 0x700 of the seed above, here spread over three requests
    // so that each runs on the state the previous one left.
    save("crs-set-output-bits-one-by-one",
         Script(ntsc)
             .Controls(CONTROL_RANGE_SET, 0x100, {{CONTROL_OUTPUT_BIT4, 1}})
             .Controls(CONTROL_RANGE_SET, 0x200, {{CONTROL_OUTPUT_BIT2, 0}})
             .Controls(CONTROL_RANGE_SET, 0x400, {{CONTROL_OUTPUT_BIT1, 0}}));
    save("crs-set-mask-0", Script(ntsc).Controls(CONTROL_RANGE_SET, 0));

    save("ess-get", Script(TvOn).Settings(ENCODER_SETTING_GET, 0));
    save("ess-set-format-5", Script(ntsc).Settings(ENCODER_SETTING_SET, SETTING_OUTPUT_FORMAT,
                                                   [](auto& b) { b.OutputFormat = 5; }));
    save("ess-set-scan-1200-500",
         Script(ntsc).Settings(ENCODER_SETTING_SET, SETTING_SCAN_SIZE, [](auto& b) {
             b.ScanSizeX = 1200;
             b.ScanSizeY = 500;
         }));
    save("ess-set-mask-0", Script(ntsc).Settings(ENCODER_SETTING_SET, 0));
    save("ess-set-color-all-ones-option-5",
         Script(ntsc).Settings(ENCODER_SETTING_SET, SETTING_COLOR | SETTING_ENCODER_OPTION,
                               [](auto& b) {
                                   b.Color = 0xFFFFFFFF;
                                   b.EncoderOption = 5;
                               }));
    // The order matters: the scan size is set on a record that already holds an overscan of 1000
    // both ways.
    save("ess-set-scan-after-overscan-1000",
         Script(ntsc)
             .Video(VP_COMMAND_SET, VP_FLAGS_OVERSCAN,
                    [](auto& vp) {
                        vp.dwOverScanX = 1000;
                        vp.dwOverScanY = 1000;
                    })
             .Settings(ENCODER_SETTING_SET, SETTING_SCAN_SIZE, [](auto& b) {
                 b.ScanSizeX = -1000;
                 b.ScanSizeY = 0;
             }));
    save("unknown-guid", Script(ntsc).Unknown());

    // The start byte has two bits for the state, so a 4 can arrive only through this call.
    save("set-output-state-4", Script(ntsc).SetOutputState(4));
    save("every-state", Script(TvDisabled | kRevised)
                            .SetOutputState(TvOn)
                            .SetOutputState(TvBlank)
                            .Op(kOpReapply)
                            .SetOutputState(TvOff)
                            .Op(kOpApplySettings)
                            .SetOutputState(TvDisabled)
                            .Op(kOpApplySettings)
                            .Op(kOpDetectEncoder));
    save("desktop-1024x768", Script(ntsc | Desktop(4)).Op(kOpApplySettings));
    // A poke writes the record directly, so the 7 gets there without passing through a settings
    // request.
    save("stored-output-format-7", Script(ntsc)
                                       .Poke(StateOffset(offsetof(EncoderState, OutputFormat)), 7)
                                       .SetOutputState(TvOn));
    save("stored-scan-size-out-of-range",
         Script(ntsc)
             .Poke(StateOffset(offsetof(EncoderState, ScanSizeX)), 0x80000000u)
             .Poke(StateOffset(offsetof(EncoderState, ScanSizeY)), 0x7FFFFFFF)
             .Op(kOpApplySettings));
    // After a successful Reapply the target requires the state to be what it was before, here the
    // poked 9; after a failed one, TvDisabled.
    save("host-desktop-and-state", Script(ntsc)
                                       .Poke(offsetof(DeviceRecord, DesktopWidth), 640)
                                       .Poke(offsetof(DeviceRecord, DesktopHeight), 480)
                                       .Poke(offsetof(DeviceRecord, OutputState), 9)
                                       .Op(kOpApplySettings)
                                       .Op(kOpReapply));
    // The simulated chip answers at 0xD4 here, and 0x95 is neither of the two addresses the target
    // gives it. DetectEncoder must leave the record, with the poked value, as it was.
    save("encoder-address-moved",
         Script(ntsc)
             .Poke(StateOffset(offsetof(EncoderState, EncoderAddress)), 0x95)
             .Op(kOpDetectEncoder));
    save("failed-first-take", Script(ntsc).FailTake(1).Op(kOpApplySettings));
    save("failed-step-in-output-state",
         Script(ntsc).FailStep(37).SetOutputState(TvBlank).Op(kOpReapply));
    // The target has already run one start-up before it reads the first operation, so a failure
    // inside the probe needs a second one, asked for here. Without kAtD4 the chip sits at 0x94.
    save("failed-probe-at-start", Script(static_cast<uint8_t>(TvOn)).FailStep(9).Op(kOpInitialize));
    // CheckMode has no helper, so its two words are appended by hand, width first. The lambda
    // returns the script by value, which keeps it alive for the save.
    save("check-mode", [] {
        Script s(ntsc);
        s.Op(kOpCheckMode);
        s.w.U32(1024);
        s.w.U32(768);
        return s;
    }());
    save("enabled-control-at-start", Script(ntsc | kEnabledControl).SetOutputState(TvOn));
    // The registry: a save, then a start-up that loads it; a failing query
    // at the next start-up (the first of its seven); a failing set.
    const auto settingsSet = [](auto& es) { es.Color = 70; };
    save("save-then-load", Script(ntsc)
                               .Settings(ENCODER_SETTING_SET, SETTING_COLOR, settingsSet)
                               .Op(kOpInitialize));
    save("registry-query-fails", [&] {
        Script s(ntsc);
        s.Settings(ENCODER_SETTING_SET, SETTING_COLOR, settingsSet);
        // Scripted after the set, so that the save made by that set goes through and the failure
        // meets the start-up instead.
        s.Op(kOpFailRegistry);
        s.w.U8(1);
        s.w.U32(0xC000009A);
        s.Op(kOpInitialize);
        return s;
    }());
    save("registry-set-fails", [&] {
        Script s(ntsc);
        s.Op(kOpFailRegistry);
        // Counting from 0, the save's create is call 0 and its sets follow, so 3 is the third set.
        s.w.U8(3);
        s.w.U32(0xC000014D);
        s.Settings(ENCODER_SETTING_SET, SETTING_MASK_ALL);
        return s;
    }());
}

// ---------------------------------------------------------------------------
// initialize and reg_file: hive files
// ---------------------------------------------------------------------------

std::string Hive(std::initializer_list<std::string> lines, const char* lineEnd = "\n") {
    // Each line, the last one included, gets a line end, and an empty string gives a blank line.
    // Hive({}) is the header line alone.
    std::string text = "Windows Registry Editor Version 5.00";
    text += lineEnd;
    for (const std::string& line : lines) text += line + lineEnd;
    return text;
}

const std::string kKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]";

// Byte order mark FF FE, then each character followed by a zero byte: UTF-16 little-endian. This
// holds for ASCII only, since characters are widened and not decoded.
std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The initialize target's input: a byte with the number of scripted
// registry failures (and bit 3: no hive), the failures, then the hive.
struct Failure {
    // Index of the registry call that fails, counted from 0 at the start of the run.
    uint8_t call;
    uint32_t status;
};
std::string StartInput(const std::string& hive, std::initializer_list<Failure> failures = {},
                       bool noHive = false) {
    Writer w;
    // The count must stay below 8, or it would run into the no-hive bit. Two failures give a 2,
    // then ten bytes of failures, so the hive text begins at byte 11.
    w.U8(static_cast<uint8_t>(failures.size() | (noHive ? 0x08 : 0)));
    for (const Failure& f : failures) {
        w.U8(f.call);
        w.U32(f.status);
    }
    w.Bytes(hive.data(), hive.size());
    return {w.bytes().begin(), w.bytes().end()};
}

void StartFailureSeeds(const fs::path& folder) {
    auto save = [&](const std::string& name, const std::string& input) {
        Save(folder, name, input.data(), input.size());
    };
    const std::string hive = Hive({"", kKey, "\"Sharpness\"=dword:00000190"});
    // Has a header and a key, but not the module's key, so the call numbers listed below do not
    // apply to it.
    const std::string noKey = Hive({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]"});
    // Calls of a start-up on a hive with the key: 0 create, 1..7 queries,
    // 8 close; then the save: 9 create, 10..16 sets, 17 close.
    save("no-hive-yet", StartInput("", {}, true));
    save("create-denied", StartInput(hive, {{0, 0xC0000022}}));
    save("key-not-found-then-ancestor-fails", StartInput(noKey, {{0, 0xC0000034}, {1, 0xC000009A}}));
    save("second-ancestor-fails", StartInput(noKey, {{3, 0xC0000022}}));
    save("query-overflows", StartInput(hive, {{2, 0x80000005}}));
    save("close-fails", StartInput(hive, {{8, 0xC0000008}}));
    save("save-create-fails", StartInput(hive, {{9, 0xC000014D}}));
    // The sets begin at 10, so 12 is the third: two values are already written when it fails.
    save("a-set-fails", StartInput(hive, {{12, 0xC000014D}}));
    save("save-close-fails", StartInput(hive, {{17, 0xC000014D}}));
}

// One list serves two targets. The reader takes the text as it is; the start-up target needs the
// failure header, here a single 0 byte. The ".reg" suffix keeps these names apart from those of
// StartFailureSeeds, which share a folder.
void HiveSeeds(const fs::path& folder, bool forReader) {
    auto save = [&](const std::string& name, const std::string& text) {
        const std::string input = forReader ? text : StartInput(text);
        Save(folder, name + ".reg", input.data(), input.size());
    };
    save("empty", "");
    save("header-only", Hive({}));
    save("key-only", Hive({"", kKey}));
    save("sharpness-400", Hive({"", kKey, "\"Sharpness\"=dword:00000190"}));
    // ffffff9c is -100 in two's complement.
    save("scan-size-minus-100", Hive({"", kKey, "\"ScanSizeX\"=dword:ffffff9c"}));
    save("output-format-7", Hive({"", kKey, "\"OutputFormat\"=dword:00000007"}));
    save("all-seven", Hive({"", kKey, "\"Color\"=dword:00000046", "\"Sharpness\"=dword:0000012c",
                            "\"ChromaFilter\"=dword:00000000", "\"LumaFilter\"=dword:00000000",
                            "\"OutputFormat\"=dword:00000002", "\"ScanSizeX\"=dword:ffffff9c",
                            "\"ScanSizeY\"=dword:00000032"}));
    save("utf16-crlf", Utf16(Hive({"", kKey, "\"Color\"=dword:0000001e"}, "\r\n")));
    // Built by hand because Hive writes the version 5 header. The dword has one digit instead of
    // eight.
    save("regedit4", "REGEDIT4\r\n\r\n" + kKey + "\r\n\"LumaFilter\"=dword:0\r\n");
    // Each value differs in form from a plain dword: a string, a dword spelled as bytes
    // (90,01,00,00 is 400, low byte first), a single binary byte and an eight-byte number.
    save("other-types",
         Hive({"", kKey, "\"Color\"=\"seventy\"", "\"Sharpness\"=hex(4):90,01,00,00",
               "\"ChromaFilter\"=hex:01", "\"ScanSizeY\"=hex(b):01,02,03,04,05,06,07,08"}));
    std::string big = "\"ScanSizeX\"=hex:00";
    // One byte stands there already and the loop adds 599, which makes 600.
    for (int i = 1; i < 600; ++i) big += ",00";
    save("value-over-500-bytes", Hive({"", kKey, big}));
    save("foreign-keys-and-deletions",
         Hive({"; exported", "", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]", "@=\"default\"",
               "\"Keep\"=\"me \\\"quoted\\\" \\\\ end\"", "", kKey, "\"Color\"=dword:00000010",
               "\"Color\"=-", "", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]",
               "[HKEY_CURRENT_USER\\Software\\X]", "\"multi\"=hex(7):41,00,00,00,00,00"}));
    // Deleting the parent key takes the module's key and its Color along, so after the second kKey
    // only Sharpness is left.
    save("deleted-then-recreated",
         Hive({"", kKey, "\"Color\"=dword:00000001", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere]",
               kKey, "\"Sharpness\"=dword:00000002"}));
    // Registry key and value names are compared without regard to case.
    save("lowercase-names", Hive({"", "[hkey_local_machine\\software\\quillmere\\tr917]",
                                  "\"color\"=dword:00000021"}));
    if (forReader) {
        // Appended outside Hive, which would end the line.
        save("no-final-line-end", Hive({"", kKey}) + "\"Color\"=dword:00000021");
        save("utf8-bom", "\xEF\xBB\xBF" + Hive({"", kKey, "\"Color\"=dword:00000021"}));
        save("subkey-before-key",
             Hive({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917\\Sub]", "\"a\"=dword:1", "",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]"}));
        // The deletion also removes the subkey with "a"; the last section brings back the subkey,
        // and with it the key above, holding only "b".
        save("key-deleted-below-subkey",
             Hive({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917\\Sub]", "\"a\"=dword:1",
                   "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]",
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917\\Sub]", "\"b\"=dword:2"}));
        save("not-a-hive", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
        // 0x96 and 0xFC are a dash and an umlaut in Windows-1252, but not valid UTF-8 on their
        // own. A hex escape takes in every hex digit that follows, so the space and the quote
        // after them are what end them.
        save("windows-1252", "REGEDIT4\r\n\r\n" + kKey +
                                 "\r\n\"Note\"=\"Wohnzimmer \x96 Fernseher \xFC\"\r\n"
                                 "\"Color\"=dword:00000021\r\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    ParameterRequestSeeds(out / "parameter_request");
    HiveSeeds(out / "initialize", false);
    // Goes into the same folder as the hive seeds above, since both feed the start-up target.
    StartFailureSeeds(out / "initialize");
    HiveSeeds(out / "reg_file", true);
    return 0;
}
