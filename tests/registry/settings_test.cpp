// SPDX-License-Identifier: MIT
// LoadSettings and SaveSettings on an EncoderState, through the registry
// stand-in and a hive file per test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hive_fixture.h"
#include "params/params.h"
#include "platform/reg_file.h"

namespace tr917::test {
namespace {

using ::testing::ElementsAre;

// Copies the words into an EncoderState, loads over it and copies them back. Words the load does
// not touch keep the value passed in, which is how the tests tell them apart.
StateWords Load(StateWords words = StartupWords()) {
    EncoderState state = StateOf(words);
    LoadSettings(&state);
    return WordsOf(state);
}

// Gives no result to the caller; the tests judge a save by the hive file or by a later Load.
void Save(const StateWords& words) {
    const EncoderState state = StateOf(words);
    SaveSettings(&state);
}

// Takes the words by value and changes that copy, so the caller's set stays as it was. If a word
// is listed twice, the later value wins.
StateWords With(std::initializer_list<std::pair<Word, uint32_t>> changes,
                StateWords words = StartupWords()) {
    for (const auto& [word, value] : changes) words[word] = value;
    return words;
}

// Hex data of n bytes, 0x11 0x22 0x33 0x44 first, then 0xEE.
std::string HexBytes(size_t n) {
    // HexBytes(5) gives "hex:11,22,33,44,ee". The first four bytes, read as a little-endian word,
    // are 0x44332211.
    std::string text = "hex:";
    for (size_t i = 0; i < n; ++i) {
        static const char* const kFirst[] = {"11", "22", "33", "44"};
        text += i < 4 ? kFirst[i] : "ee";
        // Commas go between bytes, not after the last one.
        if (i + 1 < n) text += ',';
    }
    return text;
}

// The names of the settings key's values, in file order.
std::vector<std::string> ValueNamesInFile(const std::string& text) {
    std::vector<std::string> names;
    const std::optional<reg::Hive> hive = reg::Parse(text);
    // An EXPECT and a plain return, because ASSERT cannot be used in a function that returns a
    // value. A hive that does not parse gives an empty list and a recorded failure.
    EXPECT_TRUE(hive);
    if (!hive) return names;
    for (const reg::Section& section : hive->sections) {
        // Compared without case, since hives may spell the path differently.
        if (!reg::NamesEqual(section.path, "HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917")) continue;
        for (const reg::Entry& entry : section.entries) {
            if (entry.kind == reg::Entry::Kind::Value) names.push_back(entry.value.name);
        }
    }
    return names;
}

// ---------------------------------------------------------------------------
// Loading

struct LoadCase {
    const char* label;
    // The whole text of the file, not just the value lines.
    std::string hive;
    // Every word of the state, so a load that changes an unrelated word fails the case too.
    StateWords expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

// Adds one line per value below the settings section, in the order given; the order matters where
// a later line deletes an earlier value.
std::string SettingsHive(std::initializer_list<std::string_view> values) {
    std::string text = HiveText({"", kSettingsSection});
    for (std::string_view v : values) text += std::string(v) + "\n";
    return text;
}

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<LoadCase>& LoadCases() {
    // A word is made from the first four data bytes, little-endian, with missing ones read as
    // zero: the string "ab" is stored as 61 00 62 00 and gives 0x00620061, and the bytes 01,02,03
    // give 0x030201. Values up to 500 bytes are taken; one of 501 leaves its setting alone without
    // stopping the settings after it.
    static const std::vector<LoadCase> cases = {
        {"OnlySharpness", SettingsHive({"\"Sharpness\"=dword:00000190"}),
         With({{kSharpness, 400}})},
        {"NegativeScanSize", SettingsHive({"\"ScanSizeX\"=dword:ffffff9c"}),
         With({{kScanSizeX, 0xFFFFFF9C}})},
        {"OutputFormatOutOfRange", SettingsHive({"\"OutputFormat\"=dword:00000007"}),
         With({{kOutputFormat, 7}})},
        {"AllSeven",
         SettingsHive({"\"ScanSizeY\"=dword:00000006", "\"ScanSizeX\"=dword:00000005",
                       "\"OutputFormat\"=dword:00000004", "\"LumaFilter\"=dword:00000000",
                       "\"ChromaFilter\"=dword:00000000", "\"Sharpness\"=dword:00000002",
                       "\"Color\"=dword:00000001"}),
         With({{kColor, 1}, {kSharpness, 2}, {kChromaFilter, 0}, {kLumaFilter, 0},
               {kOutputFormat, 4}, {kScanSizeX, 5}, {kScanSizeY, 6}})},
        {"OtherTypesGiveTheirFirstFourBytes",
         SettingsHive({"\"Color\"=hex:2a,00,00,00,ff", "\"Sharpness\"=\"ab\"",
                       "\"ChromaFilter\"=hex(b):07,00,00,00,01,00,00,00",
                       "\"LumaFilter\"=hex(7):61,00,00,00,00,00"}),
         With({{kColor, 42}, {kSharpness, 0x00620061}, {kChromaFilter, 7}, {kLumaFilter, 0x61}})},
        // Color fills the buffer with ones first: a short value after it
        // still reads its missing bytes as zero.
        {"ShortValuesReadMissingBytesAsZero",
         SettingsHive({"\"Color\"=dword:ffffffff", "\"Sharpness\"=hex(4):05",
                       "\"ChromaFilter\"=hex:", "\"LumaFilter\"=hex(4):01,02,03"}),
         With({{kColor, 0xFFFFFFFF}, {kSharpness, 5}, {kChromaFilter, 0}, {kLumaFilter, 0x030201}})},
        {"ValueOfFiveHundredBytesFits", SettingsHive({"\"Color\"=" + HexBytes(500)}),
         With({{kColor, 0x44332211}})},
        {"ValueOverFiveHundredBytesLeavesTheSettingAlone",
         SettingsHive({"\"Color\"=" + HexBytes(501), "\"Sharpness\"=dword:00000007"}),
         With({{kSharpness, 7}})},
        {"NamesWithoutCase",
         HiveText({"", "[hkey_local_machine\\software\\QUILLMERE\\tr917]", "\"COLOR\"=dword:00000009"}),
         With({{kColor, 9}})},
        {"UnstoredWordsAreNotRead",
         SettingsHive({"\"EncoderOption\"=dword:00000001", "\"StateSize\"=dword:00000001",
                       "\"Reserved\"=dword:00000001"}),
         StartupWords()},
        {"DeletedValue", SettingsHive({"\"Color\"=dword:00000005", "\"Color\"=-"}), StartupWords()},
        {"OtherRootIsNotTheMachine",
         HiveText({"", "[HKEY_CURRENT_USER\\Software\\Quillmere\\TR917]", "\"Color\"=dword:00000005"}),
         StartupWords()},
        {"Utf16File",
         Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\r\n"
                 "\"Color\"=dword:00000021\r\n\r\n"),
         With({{kColor, 33}})},
    };
    return cases;
}

class LoadTest : public RegistryTest, public ::testing::WithParamInterface<LoadCase> {};

// Loads over the start-up words and compares the complete set, so both missed and surplus changes
// show.
TEST_P(LoadTest, SetsTheStoredWordsAndNoOther) {
    hive_.Write(GetParam().hive);
    EXPECT_EQ(Load(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(StoredValues, LoadTest, ::testing::ValuesIn(LoadCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The table compares unsigned words; this looks at the signed field itself. 0xFFFFFF9C is 2^32 -
// 100 and so reads as -100.
TEST_F(RegistryTest, ScanSizeStoredAsTwosComplementLoadsNegative) {
    hive_.Write(SettingsHive({"\"ScanSizeX\"=dword:ffffff9c"}));
    EncoderState state = StateOf(StartupWords());
    LoadSettings(&state);
    EXPECT_EQ(state.ScanSizeX, -100);
}

// The vendor key is missing too: it is created first, as the kernel creates
// only the last level of a path.
TEST_F(RegistryTest, LoadWithoutHiveCreatesItHoldingTheEmptyKeyAndItsParent) {
    // Even a load creates the missing keys, while the words stay at their start-up values.
    EXPECT_EQ(Load(), StartupWords());
    EXPECT_EQ(hive_.Read(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quillmere]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917]\n\n");
}

TEST_F(RegistryTest, LoadWithoutKeyAddsItAndKeepsTheRest) {
    const std::string before = HiveText({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]",
                                         "\"Color\"=dword:00000005", ""});
    hive_.Write(before);
    // Color under the key Other must not be taken for the setting of the same name.
    EXPECT_EQ(Load(), StartupWords());
    // The new sections take over SOFTWARE as this file spells it; with no hive to follow, the
    // path's own "Software" is used.
    EXPECT_EQ(hive_.Read(), before + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere]\n\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\n\n");
}

// Where the vendor key exists, only the settings key is added.
TEST_F(RegistryTest, LoadWithTheVendorKeyAddsOnlyTheSettingsKey) {
    const std::string before = HiveText({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere]", ""});
    hive_.Write(before);
    EXPECT_EQ(Load(), StartupWords());
    EXPECT_EQ(hive_.Read(), before + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\n\n");
}

TEST_F(RegistryTest, LoadLeavesAHiveThatHoldsTheKeyUntouched) {
    // Odd but valid text: nothing is rewritten by a load.
    const std::string before = "REGEDIT4\r\n[hkey_local_machine\\software\\quillmere\\tr917]\n"
                               "\"Color\" = dword:5\n;end";
    hive_.Write(before);
    // The text mixes line endings, puts blanks around the equals sign, shortens the number and
    // lacks a final line break, yet Color is read as 5.
    EXPECT_EQ(Load(), With({{kColor, 5}}));
    EXPECT_EQ(hive_.Read(), before);
}

TEST_F(RegistryTest, LoadWhenTheHivesFolderIsMissingChangesNothing) {
    // A folder named through the variable is not created, unlike the default state folder.
    const ScopedEnv env("TR917_HIVE", (hive_.folder() + "/missing/machine.reg").c_str());
    EXPECT_EQ(Load(), StartupWords());
    EXPECT_THAT(hive_.Listing(), ElementsAre());
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(RegistryTest, SaveWritesAllSevenValuesInTableOrder) {
    // EncoderOption is changed as well, and its absence from the text below shows that it is not
    // among the stored values.
    Save(With({{kColor, 10}, {kScanSizeX, 0xFFFFFF9C}, {kEncoderOption, 1}}));
    EXPECT_EQ(hive_.Read(),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quillmere]\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917]\n"
              "\"Color\"=dword:0000000a\n"
              "\"Sharpness\"=dword:000003e8\n"
              "\"ChromaFilter\"=dword:00000001\n"
              "\"LumaFilter\"=dword:00000001\n"
              "\"OutputFormat\"=dword:00000003\n"
              "\"ScanSizeX\"=dword:ffffff9c\n"
              "\"ScanSizeY\"=dword:00000000\n\n");
}

// The load starts again from the start-up words, so the saved values have to come out of the file.
// 0xFFFFFC18 is -1000, which checks that a negative size survives the trip.
TEST_F(RegistryTest, SavedSettingsLoadBack) {
    const StateWords saved = With({{kColor, 77}, {kSharpness, 0}, {kChromaFilter, 0},
                                   {kLumaFilter, 0}, {kOutputFormat, 2}, {kScanSizeX, 0xFFFFFC18},
                                   {kScanSizeY, 1000}});
    Save(saved);
    EXPECT_EQ(Load(), saved);
}

TEST_F(RegistryTest, SaveKeepsThePlaceOfStoredValuesAndAppendsTheMissingOnes) {
    // Holds two settings in an order that is not the table's, one of them in lower case, with a
    // foreign value between them.
    hive_.Write(SettingsHive({"\"Sharpness\"=dword:00000001", "\"Foreign\"=\"kept\"",
                              "\"color\"=dword:00000002"}) +
                "\n");
    Save(StartupWords());
    // Stored values stay where they are and keep their spelling; the five missing ones follow at
    // the end in table order.
    EXPECT_THAT(ValueNamesInFile(hive_.Read()),
                ElementsAre("Sharpness", "Foreign", "color", "ChromaFilter", "LumaFilter",
                            "OutputFormat", "ScanSizeX", "ScanSizeY"));
    // Starts from words that differ from those saved, so the match shows that the values were read
    // from the hive.
    EXPECT_EQ(Load(With({{kColor, 1}, {kSharpness, 1}})), StartupWords());
}

// A hive as an administrator might keep it: CRLF, comments, other keys
// before and after, foreign values in the settings key. Only the stored
// values' lines change.
// The six values after Color as a save writes them at their start-up
// values, in a CRLF file.
const std::string kSixStartupValues =
    "\"Sharpness\"=dword:000003e8\r\n"
    "\"ChromaFilter\"=dword:00000001\r\n"
    "\"LumaFilter\"=dword:00000001\r\n"
    "\"OutputFormat\"=dword:00000003\r\n"
    "\"ScanSizeX\"=dword:00000000\r\n"
    "\"ScanSizeY\"=dword:00000000\r\n";

TEST_F(RegistryTest, SaveKeepsForeignKeysAndValuesByteForByte) {
    // The continued hex line and the comment would come out differently if the file were written
    // anew from its parsed values.
    const std::string head =
        "Windows Registry Editor Version 5.00\r\n"
        "; machine hive\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
        "@=\"default\"\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\r\n"
        "\"Before\"=dword:00000001\r\n";
    const std::string after = "\"After\"=hex(2):41,00,00,00\r\n";
    // The same key path under another root: its Color must stay at 0x63.
    const std::string tail =
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quillmere\\TR917]\r\n"
        "\"Color\"=dword:00000063\r\n"
        "\r\n";
    hive_.Write(head + "\"Color\"=dword:00000001\r\n" + after + tail);
    // Color is rewritten in place, 20 becoming 0x14. The other six go after the section's last
    // value and before the blank line that ends it, with the file's own CRLF.
    Save(With({{kColor, 20}}));
    EXPECT_EQ(hive_.Read(), head + "\"Color\"=dword:00000014\r\n" + after +
                                kSixStartupValues +
                                tail);
}

// A key exported by regedit (UTF-16LE with its mark, CRLF) with a foreign
// string beside a setting: the save writes UTF-16LE again, so that regedit
// reads the foreign text as it was.
TEST_F(RegistryTest, SaveOfAUtf16HiveStaysUtf16AndKeepsForeignValues) {
    const std::string head = std::string(kSettingsSection) + "\r\n";
    // Given as UTF-8 and converted by Utf16Le; the characters outside ASCII would be damaged by a
    // save that wrote them in the wrong encoding.
    const std::string note = "\"Note\"=\"Wohnzimmer \xE2\x80\x93 Fernseher \xC3\xBC\"\r\n";
    const std::string tail =
        "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
        "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n\r\n";
    hive_.Write(Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n" + head +
                        "\"Color\"=dword:00000001\r\n" + note + tail));
    Save(With({{kColor, 40}}));
    EXPECT_EQ(hive_.Read(), Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n" + head +
                                    "\"Color\"=dword:00000028\r\n" + note +
                                    kSixStartupValues +
                                    tail));
    // The file that was just written must also be readable again as UTF-16.
    EXPECT_EQ(Load(), With({{kColor, 40}}));
}

TEST_F(RegistryTest, SaveWhenTheHivesFolderIsMissingWritesNothing) {
    const ScopedEnv env("TR917_HIVE", (hive_.folder() + "/missing/machine.reg").c_str());
    // The failed open must not stop the program or make the missing folder.
    Save(StartupWords());
    EXPECT_THAT(hive_.Listing(), ElementsAre());
}

// ---------------------------------------------------------------------------
// A hive that cannot be parsed is never written.

struct UnreadableCase {
    const char* label;
    std::string hive;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.label; }

class UnreadableHiveTest : public RegistryTest,
                           public ::testing::WithParamInterface<UnreadableCase> {};

// Tries both ways to the file, one after the other: the load must leave the words alone, and the
// save must not replace text it could not understand.
TEST_P(UnreadableHiveTest, LoadAndSaveLeaveItByteIdentical) {
    const std::string& before = GetParam().hive;
    hive_.Write(before);
    EXPECT_EQ(Load(), StartupWords());
    Save(With({{kColor, 1}}));
    EXPECT_EQ(hive_.Read(), before);
    // The names are checked so that an abandoned save leaves no lock or temporary file behind.
    for (const std::string& name : hive_.Listing()) {
        EXPECT_EQ(name, "machine.reg");
    }
}

// The last case needs the explicit length 5, because the literal holds a zero byte at which a
// plain string would end. After the two-byte mark come three bytes, which is one unit and a half.
INSTANTIATE_TEST_SUITE_P(
    Unparseable, UnreadableHiveTest,
    ::testing::Values(
        UnreadableCase{"EmptyFile", ""},
        UnreadableCase{"NotAnExport", "not a registry export\n"},
        UnreadableCase{"BadDword", HiveText({"", kSettingsSection, "\"Color\"=dword:zz"})},
        UnreadableCase{"CutContinuation", HiveText({"", kSettingsSection, "\"Color\"=hex:01,\\"})},
        UnreadableCase{"OddUtf16", std::string("\xFF\xFEW\0i", 5)}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tr917::test
