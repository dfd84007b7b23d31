// SPDX-License-Identifier: MIT
// The .reg reader and writer on their own: what regedit writes is read, what
// is not a registry export is rejected, and writing changes only what was
// changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hive_fixture.h"
#include "platform/reg_file.h"

namespace tr917::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Registry text, built in memory, goes through reg::Parse into a hive, is looked up with
// reg::FindValue, altered with reg::SetValue and turned back into bytes by reg::Format. Tables
// drive the parameterised tests, so a new row in a table is a new test case with no further code.
// The small builders produce value data in the registry's in-memory layout, little-endian DWORDs
// and zero-terminated UTF-16LE strings, without help from the reader, so reader and expectation
// can't share a mistake. Key and value names are given in UTF-8 whatever encoding the file has.
// Tests that change a hive usually parse the result again, because correct-looking bytes must also
// read back as the same data.
Bytes Dword(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// REG_SZ data of a string of Latin-1 characters: UTF-16LE with a final 0.
Bytes Sz(std::u16string_view s) {
    Bytes out;
    // The loop takes UTF-16 units, not characters, and keeps the high byte. U+2013 becomes 13 20,
    // and U+1F4FA, which the u"" literal already holds as the surrogates D83D DCFA, becomes 3D D8
    // FA DC.
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    // The terminator is one UTF-16 unit, so two bytes. An empty string therefore gives 00 00,
    // which is not the same as a value without data.
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Plain passes the row's bytes through untouched, so such a row may hold ASCII or Windows-1252
// bytes like \xE9. The text of rows in the other two encodings is written as UTF-8.
enum class Encoding { Plain, Utf8Mark, Utf16Le };

std::string Encode(const std::string& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Plain:
        return text;
    case Encoding::Utf8Mark:
        return "\xEF\xBB\xBF" + text;
    case Encoding::Utf16Le:
        return Utf16Le(text);
    }
    // The switch covers the three enumerators, but an enum class object can hold other values, so
    // the function still needs a return on this path.
    return text;
}

// Lookups go by this spelling even where a file uses another one: NamesCompareWithoutCase writes
// the same key in a different mix of cases and must still be found.
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917";
constexpr const char* kUserKey = "HKEY_CURRENT_USER\\Software\\A";

// One lookup and its outcome. An empty name asks for the key's default value, which the file
// writes as @. When type is empty, data is not looked at.
struct Expected {
    std::string key;
    std::string name;
    std::optional<uint32_t> type;  // nothing: the value must be absent
    Bytes data;
};

// The values list is what gets looked up, not a full inventory: a value that the file holds and
// the list omits goes unnoticed by the read test, though the write-back test still covers its
// bytes.
struct ReadCase {
    const char* label;
    std::string text;  // the file's text; written in the encoding below
    Encoding encoding;
    std::vector<Expected> values;
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside the
// struct. Without it a failure would print the row as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

// In a UTF-16 file, hex text data is taken byte for byte: 25,00,53,00 is "%S". In an 8-bit file
// each byte is a character and gets widened, so the six bytes 61,00,00,00,00,00 of "multi" become
// twelve. Deletion lines act in file order: in DeletionLines the [-...\A] line removes "a" and
// also the subkey's "s", while "c", set in a later section, survives. Digits after dword: are
// hexadecimal, so 00000032 is 50.
const std::vector<ReadCase>& ReadCases() {
    // A function-local static is built on the first call and lives until the program ends, so the
    // table doesn't depend on the initialisation order of other globals.
    static const std::vector<ReadCase> cases = {
        {"Utf16WithCrLfAsRegeditExports",
         "Windows Registry Editor Version 5.00\r\n"
         "\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\r\n"
         "\"Color\"=dword:00000032\r\n"
         "\"Name\"=\"TR917 encoder\"\r\n"
         "@=\"default text\"\r\n"
         "\"Path\"=hex(2):25,00,53,00,59,00,53,00,54,00,45,00,4d,00,52,00,4f,00,4f,00,54,\\\r\n"
         "  00,25,00,00,00\r\n"
         "\r\n",
         Encoding::Utf16Le,
         {{kKey, "Color", REG_DWORD, Dword(50)},
          {kKey, "Name", REG_SZ, Sz(u"TR917 encoder")},
          {kKey, "", REG_SZ, Sz(u"default text")},
          {kKey, "Path", REG_EXPAND_SZ, Sz(u"%SYSTEMROOT%")}}},
        {"Regedit4AsciiWithLf",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"x\"=dword:0000000a\n\"s\"=\"v\"\n\n",
         Encoding::Plain,
         {{kUserKey, "x", REG_DWORD, Dword(10)}, {kUserKey, "s", REG_SZ, Sz(u"v")}}},
        {"CommentsAndBlankLines",
         "Windows Registry Editor Version 5.00\n"
         "; written by hand\n"
         "\n"
         "   ; indented\n"
         "[HKEY_CURRENT_USER\\Software\\A]\n"
         "; before a value\n"
         "\"a\"=dword:00000001\n"
         "\t\n"
         ";\"b\"=dword:00000002\n",
         Encoding::Plain,
         {{kUserKey, "a", REG_DWORD, Dword(1)}, {kUserKey, "b", std::nullopt, {}}}},
        {"EscapesInNamesAndStrings",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n"
         "\"quote\\\"d\"=\"C:\\\\dir\\\\\"\n"
         "\"lines\"=\"a\\nb\\rc\"\n"
         "\"back\\\\slash\"=\"\"\n",
         Encoding::Plain,
         {{kUserKey, "quote\"d", REG_SZ, Sz(u"C:\\dir\\")},
          {kUserKey, "lines", REG_SZ, Sz(u"a\nb\rc")},
          {kUserKey, "back\\slash", REG_SZ, Sz(u"")}}},
        {"HexFormsWithContinuations",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n"
         "\"bin\"=hex:01,02,ff\n"
         "\"empty\"=hex:\n"
         "\"qword\"=hex(b):01,00,00,00,\\\n"
         "  00,00,00,\\\n"
         "  80\n"
         "\"multi\"=hex(7):61,00,00,00,00,00\n"
         "\"none\"=hex(0):\n"
         "\"custom\"=hex(100000):aa\n"
         "\"upper\"=HEX(4):AB,Cd,0,1\n"
         "\"spaced\"=hex: 01 , 02 \n",
         Encoding::Plain,
         {{kUserKey, "bin", REG_BINARY, {0x01, 0x02, 0xFF}},
          {kUserKey, "empty", REG_BINARY, {}},
          {kUserKey, "qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}},
          // Text data as hex in an 8-bit file: 8-bit characters, as
          // regedit reads them there.
          {kUserKey, "multi", REG_MULTI_SZ, Sz(std::u16string(u"a\0\0\0\0", 5))},
          {kUserKey, "none", REG_NONE, {}},
          {kUserKey, "custom", 0x100000, {0xAA}},
          {kUserKey, "upper", REG_DWORD, {0xAB, 0xCD, 0x00, 0x01}},
          {kUserKey, "spaced", REG_BINARY, {0x01, 0x02}}}},
        {"DwordForms",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n"
         "\"max\"=dword:FFFFFFFF\n"
         "\"short\"=dword:1\n"
         "\"upper\"=DWORD:0000abcd\n",
         Encoding::Plain,
         {{kUserKey, "max", REG_DWORD, Dword(0xFFFFFFFF)},
          {kUserKey, "short", REG_DWORD, Dword(1)},
          {kUserKey, "upper", REG_DWORD, Dword(0xABCD)}}},
        {"DefaultValueAsDword",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n@=dword:00000005\n",
         Encoding::Plain,
         {{kUserKey, "", REG_DWORD, Dword(5)}}},
        {"Utf8WithByteOrderMark",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9]\n"
         "\"name\"=\"caf\xC3\xA9\"\n",
         Encoding::Utf8Mark,
         {{"HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9", "name", REG_SZ, Sz(u"caf\u00E9")}}},
        {"Utf16WithNonAsciiText",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9]\r\n"
         "\"Note\"=\"Wohnzimmer \xE2\x80\x93 Fernseher \xC3\xBC \xF0\x9F\x93\xBA\"\r\n\r\n",
         Encoding::Utf16Le,
         {{"HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9", "Note", REG_SZ,
           Sz(u"Wohnzimmer \u2013 Fernseher \u00FC \U0001F4FA")}}},
        // Regedit's 8-bit export is in the ANSI code page; bytes that the code
        // page leaves open (0x81) stand for themselves.
        {"Windows1252AsRegedit4Writes",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Caf\xE9]\r\n"
         "\"Note\"=\"Wohnzimmer \x96 Fernseher \xFC\"\r\n"
         "\"\x80\x81\"=dword:00000001\r\n\r\n",
         Encoding::Plain,
         {{"HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9", "Note", REG_SZ,
           Sz(u"Wohnzimmer \u2013 Fernseher \u00FC")},
          {"HKEY_CURRENT_USER\\Software\\Caf\xC3\xA9", "\xE2\x82\xAC\xC2\x81", REG_DWORD,
           Dword(1)}}},
        {"NamesCompareWithoutCase",
         "Windows Registry Editor Version 5.00\n\n[hkey_local_machine\\software\\QUILLMERE\\tr917]\n"
         "\"COLOR\"=dword:00000007\n",
         Encoding::Plain,
         {{kKey, "color", REG_DWORD, Dword(7)}}},
        {"LaterMentionWinsAndSectionsMerge",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n"
         "\"a\"=dword:00000001\n\"a\"=dword:00000002\n\n"
         "[HKEY_CURRENT_USER\\Software\\B]\n\"a\"=dword:00000009\n\n"
         "[HKEY_CURRENT_USER\\Software\\A]\n\"b\"=dword:00000003\n",
         Encoding::Plain,
         {{kUserKey, "a", REG_DWORD, Dword(2)}, {kUserKey, "b", REG_DWORD, Dword(3)}}},
        {"DeletionLines",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n"
         "\"a\"=dword:00000001\n\"b\"=dword:00000002\n\"b\"=-\n\n"
         "[HKEY_CURRENT_USER\\Software\\A\\Sub]\n\"s\"=dword:00000004\n\n"
         "[-HKEY_CURRENT_USER\\Software\\A]\n\n"
         "[HKEY_CURRENT_USER\\Software\\A]\n\"c\"=dword:00000003\n",
         Encoding::Plain,
         {{kUserKey, "a", std::nullopt, {}},
          {kUserKey, "b", std::nullopt, {}},
          {kUserKey, "c", REG_DWORD, Dword(3)},
          {"HKEY_CURRENT_USER\\Software\\A\\Sub", "s", std::nullopt, {}}}},
        {"NoLineEndAtTheEnd",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"a\"=dword:00000001",
         Encoding::Plain,
         {{kUserKey, "a", REG_DWORD, Dword(1)}}},
    };
    return cases;
}

// The fixture carries nothing but the parameter type. Both TEST_P bodies below run for each row,
// so a row added for reading also has to survive being written back.
class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, FindsEveryValueWithItsTypeAndData) {
    const ReadCase& c = GetParam();
    reg::ParseError error;
    const std::optional<reg::Hive> hive = reg::Parse(Encode(c.text, c.encoding), &error);
    ASSERT_TRUE(hive) << "line " << error.line << ": " << error.message;
    for (const Expected& e : c.values) {
        // The rows hold several lookups, so the trace adds the key and value name to a failure
        // message from inside this loop.
        SCOPED_TRACE(e.key + " : \"" + e.name + "\"");
        const reg::Value* value = reg::FindValue(*hive, e.key, e.name);
        // Absent values are settled before the checks below, which dereference both the pointer
        // and the optional type.
        if (!e.type) {
            EXPECT_EQ(value, nullptr);
            continue;
        }
        // This one is an ASSERT because the next lines read through the pointer. The checks after
        // it are EXPECTs, so a wrong type and wrong data are reported together.
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(reg::KeyExists(*hive, e.key));
        EXPECT_EQ(value->type, *e.type);
        EXPECT_EQ(value->data, e.data);
    }
}

// Unchanged, a hive is written back byte for byte, in its own encoding.
TEST_P(ReadTest, WritesItBackUnchanged) {
    const ReadCase& c = GetParam();
    const std::string file = Encode(c.text, c.encoding);
    const std::optional<reg::Hive> hive = reg::Parse(file);
    ASSERT_TRUE(hive);
    // Equality of bytes demands more than equality of values: comments, blank lines, odd spellings
    // such as HEX(4):AB,Cd,0,1, repeated values and a missing last line end must all come out as
    // they went in. Rendering the values afresh would fail here.
    EXPECT_EQ(reg::Format(*hive), file);
}

// The label becomes the last part of the test's name, as in
// WhatRegeditWrites/ReadTest.WritesItBackUnchanged/DwordForms. GoogleTest accepts letters, digits
// and underscores there and wants the names distinct within a suite.
INSTANTIATE_TEST_SUITE_P(WhatRegeditWrites, ReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Unlike ReadCase this holds the finished bytes of the file, since several rows are broken at the
// level of the encoding and could not be produced by Encode.
struct RejectCase {
    const char* label;
    std::string file;
    size_t line;  // where the reader should say the fault is; 0: the encoding
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.label; }

std::string InKey(std::string_view lines) {
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n" +
           std::string(lines);
}

// Lines count from 1. A fault inside a continued value is reported where reading stopped:
// ContinuationIntoComment expects 5, the line with the comment, but ContinuationPastTheEnd expects
// 4, as no further line exists. DwordOfNineDigits sits one digit past the eight that fit 32 bits.
// Encoding faults have no line, so they expect 0: an odd byte count, the lone surrogate D800
// before "A", C3 followed by 28, which is no continuation byte, and C0 AF, an overlong form of
// "/".
const std::vector<RejectCase>& RejectCases() {
    // Strings with a zero byte inside are built with an explicit length. From a bare literal
    // std::string would stop at the first zero, and the row would test a shorter file.
    static const std::vector<RejectCase> cases = {
        {"EmptyFile", "", 0},
        {"OtherHeader", "Windows Registry Editor Version 4.00\n", 1},
        {"BlankLineBeforeHeader", "\nWindows Registry Editor Version 5.00\n", 1},
        {"ValueBeforeAnyKey", "Windows Registry Editor Version 5.00\n\"a\"=dword:00000001\n", 2},
        {"KeyWithoutClosingBracket", "Windows Registry Editor Version 5.00\n[HKEY_USERS\\A\n", 2},
        {"UnknownRootKey", "Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\A]\n", 2},
        {"EmptyKeyName", "Windows Registry Editor Version 5.00\n[HKEY_USERS\\\\A]\n", 2},
        {"EmptyKeyPath", "Windows Registry Editor Version 5.00\n[]\n", 2},
        {"DwordOfNineDigits", InKey("\"a\"=dword:123456789\n"), 4},
        {"DwordWithoutDigits", InKey("\"a\"=dword:\n"), 4},
        {"DwordNotHex", InKey("\"a\"=dword:xyz\n"), 4},
        {"HexByteNotHex", InKey("\"a\"=hex:1g\n"), 4},
        {"HexByteOfThreeDigits", InKey("\"a\"=hex:123\n"), 4},
        {"HexTrailingComma", InKey("\"a\"=hex:01,\n"), 4},
        {"ContinuationPastTheEnd", InKey("\"a\"=hex:01,\\\n"), 4},
        {"ContinuationIntoComment", InKey("\"a\"=hex:01,\\\n; no\n"), 5},
        {"HexTypeNotHex", InKey("\"a\"=hex(zz):01\n"), 4},
        {"HexTypeWithoutParenthesis", InKey("\"a\"=hex(4:01\n"), 4},
        {"UnterminatedString", InKey("\"a\"=\"open\n"), 4},
        {"UnknownEscape", InKey("\"a\"=\"bad \\q\"\n"), 4},
        {"UnterminatedName", InKey("\"a=dword:00000001\n"), 4},
        {"NameWithoutEquals", InKey("\"a\" dword:00000001\n"), 4},
        {"TextAfterData", InKey("\"a\"=dword:00000001 x\n"), 4},
        {"UnknownDataForm", InKey("\"a\"=qword:1\n"), 4},
        {"StrayLine", InKey("\"a\"=dword:00000001\nstray\n"), 5},
        {"ValueInKeyDeletion",
         "Windows Registry Editor Version 5.00\n[-HKEY_USERS\\A]\n\"a\"=dword:00000001\n", 3},
        {"Utf16OddLength", Utf16Le("Windows Registry Editor Version 5.00\n") + "x", 0},
        {"Utf16LoneSurrogate",
         Utf16Le("Windows Registry Editor Version 5.00\n") + std::string("\x00\xD8\x41\x00", 4), 0},
        {"Utf16BigEndian", "\xFE\xFF" + std::string("\0W", 2), 0},
        {"InvalidUtf8AfterItsMark", "\xEF\xBB\xBF" + InKey("\"a\"=\"\xC3\x28\"\n"), 0},
        {"OverlongUtf8AfterItsMark", "\xEF\xBB\xBF" + InKey("\"a\"=\"\xC0\xAF\"\n"), 0},
        {"NulCharacter", InKey(std::string("\"a\"=\"x\0y\"\n", 11)), 0},
    };
    return cases;
}

class RejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectTest, IsNotARegistryExport) {
    const RejectCase& c = GetParam();
    reg::ParseError error;
    // The three checks are independent, so a failing row shows at once whether the file was
    // accepted, the line was wrong or the message was left empty.
    EXPECT_FALSE(reg::Parse(c.file, &error));
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_FALSE(error.message.empty());
}

INSTANTIATE_TEST_SUITE_P(Malformed, RejectTest, ::testing::ValuesIn(RejectCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Changing a hive

reg::Value Dw(std::string name, uint32_t v) {
    // The data is the usual four little-endian bytes: Dw("Color", 40) holds 28 00 00 00.
    return reg::Value{std::move(name), false, REG_DWORD, Dword(v)};
}

// Parses the text, sets the values in list order under one key and returns the file as it would be
// saved. Order matters, since values new to the key are appended one after another.
std::string Changed(const std::string& text, const char* key,
                    std::initializer_list<reg::Value> values) {
    std::optional<reg::Hive> hive = reg::Parse(text);
    // ASSERT_TRUE returns without a value and so can't be used in a function that returns a
    // string. The check is recorded here, and the empty result then makes the caller's comparison
    // fail as well.
    EXPECT_TRUE(hive);
    if (!hive) return "";
    for (const reg::Value& v : values) reg::SetValue(*hive, key, v);
    return reg::Format(*hive);
}

TEST(RegWrite, ValueSetAgainKeepsItsPlaceAndNewOnesFollowTheLastValue) {
    const std::string before =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\A]\n"
        "\"a\"=dword:00000001\n"
        "; about b\n"
        "\"b\"=hex:01,\\\n"
        "  02\n"
        "\n"
        "; about the next key\n"
        "[HKEY_CURRENT_USER\\Software\\B]\n"
        "\"x\"=\"y\"\n";
    const std::string after =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\A]\n"
        "\"a\"=dword:0000002a\n"
        "; about b\n"
        "\"b\"=hex:01,\\\n"
        "  02\n"
        "\"c\"=dword:00000003\n"
        "\"d\"=dword:00000004\n"
        "\n"
        "; about the next key\n"
        "[HKEY_CURRENT_USER\\Software\\B]\n"
        "\"x\"=\"y\"\n";
    // "A" matches the file's "a" and changes it where it stands, with the file's spelling kept and
    // 42 written as 2a. "c" and "d" land after the second line of the continued "b", but before
    // the blank line and the comment, which belong to the next key.
    EXPECT_EQ(Changed(before, kUserKey, {Dw("c", 3), Dw("A", 42), Dw("d", 4)}), after);
}

TEST(RegWrite, NewKeyGoesBeforeItsSubkeysAndSpellsAncestorsAsTheFileDoes) {
    const std::string before =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917\\Sub]\n"
        "\"s\"=dword:00000001\n\n";
    const std::string after =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\n"
        "\"Color\"=dword:00000032\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917\\Sub]\n"
        "\"s\"=dword:00000001\n\n";
    // The key is asked for as Software\quillmere, yet the new section line reads
    // SOFTWARE\Quillmere, taken from the sections that already name those ancestors. Otherwise one
    // file would show two spellings of one key. A blank line separates the new section from the
    // subkey's.
    EXPECT_EQ(Changed(before, "HKEY_LOCAL_MACHINE\\Software\\quillmere\\TR917", {Dw("Color", 50)}),
              after);
}

TEST(RegWrite, NewKeyAfterALastLineWithoutLineEndUsesTheFilesCrLf) {
    const std::string before =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\A]\r\n\"a\"=dword:00000001";
    // The last value line first gets the line end it lacked, or the new section would run on from
    // it. The blank line, the section and the blank line after it use \r\n as the rest of the file
    // does.
    const std::string after =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\A]\r\n\"a\"=dword:00000001\r\n"
        "\r\n[HKEY_USERS\\B]\r\n\"b\"=dword:00000002\r\n\r\n";
    EXPECT_EQ(Changed(before, "HKEY_USERS\\B", {Dw("b", 2)}), after);
}

TEST(RegWrite, SettingADeletedValueReplacesTheDeletionLine) {
    const std::string before = InKey("\"a\"=dword:00000001\n\"a\"=-\n\"z\"=dword:00000000\n");
    // The first line for "a" stays as it was. The new line takes the deletion's place, ahead of
    // "z", and since the later mention wins, "a" reads as 5.
    const std::string after =
        InKey("\"a\"=dword:00000001\n\"a\"=dword:00000005\n\"z\"=dword:00000000\n");
    EXPECT_EQ(Changed(before, kUserKey, {Dw("a", 5)}), after);
}

TEST(RegWrite, KeyRecreatedAfterADeletionGetsASectionAfterIt) {
    const std::string before = InKey("\"a\"=dword:00000001\n\n[-HKEY_CURRENT_USER\\Software\\A]\n");
    // Works on the hive directly instead of through Changed, because the key's absence before the
    // change and the lookup after it are checked on the same object.
    std::optional<reg::Hive> hive = reg::Parse(before);
    ASSERT_TRUE(hive);
    ASSERT_FALSE(reg::KeyExists(*hive, kUserKey));
    reg::SetValue(*hive, kUserKey, Dw("b", 2));
    // The section has to follow the deletion line: placed in the first section, "b" would be wiped
    // out by that line on the next read.
    EXPECT_EQ(reg::Format(*hive),
              before + "\n[HKEY_CURRENT_USER\\Software\\A]\n\"b\"=dword:00000002\n\n");
    // The old "a" must stay gone. Recreating the key gives it the new value alone, not what it
    // held before it was deleted.
    EXPECT_EQ(reg::FindValue(*hive, kUserKey, "a"), nullptr);
}

// A save in each encoding that regedit reads: the module's values are set,
// one again and one anew, beside a foreign value with non-ASCII text. The
// file comes back in its encoding, with its byte-order mark and line ends,
// every other line byte for byte, and the foreign value reads the same.
struct KeepCase {
    const char* label;
    std::string before;  // the file's bytes
    std::string after;   // the file's bytes after the save
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.label; }

// The file before the save, or after it (Color 40 and a new Sharpness).
std::string SettingsFile(std::string_view note, bool saved) {
    // The note goes in twice, as value data and as part of a key name, so both are tried with
    // non-ASCII text. It must already be in the file's 8-bit encoding. The numbers are
    // hexadecimal: 32 is 50, 28 is 40 and 3e8 is 1000. Sharpness follows Note because new values
    // go after the last one of their section.
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\r\n"
           "\"Color\"=dword:000000" + std::string(saved ? "28" : "32") + "\r\n"
           "\"Note\"=\"" + std::string(note) + "\"\r\n" +
           (saved ? "\"Sharpness\"=dword:000003e8\r\n" : "") +
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\" + std::string(note) + "]\r\n"
           "@=hex:01\r\n";
}
std::string SettingsBefore(std::string_view note) { return SettingsFile(note, false); }
std::string SettingsAfter(std::string_view note) { return SettingsFile(note, true); }

// The same words in two encodings: the dash is E2 80 93 in UTF-8 and 96 in Windows-1252, the u
// with umlaut C3 BC and FC. Both must read as the same UTF-16 data.
constexpr std::string_view kNoteUtf8 = "Wohnzimmer \xE2\x80\x93 Fernseher \xC3\xBC";
constexpr std::string_view kNote1252 = "Wohnzimmer \x96 Fernseher \xFC";

// The last two rows have no byte-order mark, so the bytes themselves must tell them apart: 96 and
// FC as they stand in the last row are not well-formed UTF-8, and the file is read as
// Windows-1252.
const std::vector<KeepCase>& KeepCases() {
    static const std::vector<KeepCase> cases = {
        {"Utf16LeWithItsMark", Utf16Le(SettingsBefore(kNoteUtf8)),
         Utf16Le(SettingsAfter(kNoteUtf8))},
        {"Utf8WithItsMark", "\xEF\xBB\xBF" + SettingsBefore(kNoteUtf8),
         "\xEF\xBB\xBF" + SettingsAfter(kNoteUtf8)},
        {"Utf8", SettingsBefore(kNoteUtf8), SettingsAfter(kNoteUtf8)},
        {"Windows1252", SettingsBefore(kNote1252), SettingsAfter(kNote1252)},
    };
    return cases;
}

class KeepTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepTest, SaveKeepsTheEncodingAndWhatTheModuleDoesNotOwn) {
    const KeepCase& c = GetParam();
    std::optional<reg::Hive> hive = reg::Parse(c.before);
    ASSERT_TRUE(hive);
    // Color exists and is replaced in place, Sharpness is new and is appended. Together they cover
    // both ways in which a save touches a section.
    reg::SetValue(*hive, kKey, Dw("Color", 40));
    reg::SetValue(*hive, kKey, Dw("Sharpness", 1000));
    const std::string saved = reg::Format(*hive);
    EXPECT_EQ(saved, c.after);

    // The saved bytes are parsed afresh, so what follows doesn't depend on anything the first hive
    // still holds in memory.
    const std::optional<reg::Hive> again = reg::Parse(saved);
    ASSERT_TRUE(again);
    const Bytes note = Sz(u"Wohnzimmer \u2013 Fernseher \u00FC");
    const reg::Value* value = reg::FindValue(*again, kKey, "Note");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data, note);
    // The foreign key is looked up by its UTF-8 name, also when the file holds it in Windows-1252
    // or UTF-16. The empty name is the @ line of that section.
    EXPECT_NE(reg::FindValue(*again, "HKEY_CURRENT_USER\\Software\\Wohnzimmer \xE2\x80\x93 "
                                     "Fernseher \xC3\xBC", ""),
              nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryEncoding, KeepTest, ::testing::ValuesIn(KeepCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// What an 8-bit file cannot hold: a new name, or text data, outside
// Windows-1252. The file is written as UTF-16LE, which holds it; the lines
// of text data in hex are written anew there (in UTF-16 the same hex bytes
// would mean other text), and everything reads as before.
TEST(RegWrite, WhatWindows1252CannotHoldTurnsTheFileIntoUtf16) {
    // In this 8-bit file 25,41,25,00 means "%A%" and its terminator. Carried over unchanged into
    // UTF-16, the same four bytes would be the units 4125 and 0025, a different text.
    const std::string before =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
        "\"Note\"=\"Fernseher \xFC\"\r\n"
        "\"Path\"=hex(2):25,41,25,00\r\n";
    // Given in UTF-8, to be converted for the comparison. The quoted Note just changes encoding,
    // while each hex byte of Path gains a zero high byte: 25,41,25,00 becomes
    // 25,00,41,00,25,00,00,00. The REGEDIT4 header stays although the file is now UTF-16.
    const std::string after =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
        "\"Note\"=\"Fernseher \xC3\xBC\"\r\n"
        "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"\xE6\x97\xA5\"=dword:00000007\r\n";
    // The first value has a name outside Windows-1252 but plain numeric data; the second has such
    // a name and such text as data.
    for (const reg::Value& added :
         {Dw("\xE6\x97\xA5", 7), reg::Value{"\xE6\x97\xA5", false, REG_SZ, Sz(u"\u65E5")}}) {
        // A fresh hive for both rounds, so that the second also starts from the 8-bit file and not
        // from one already turned into UTF-16.
        std::optional<reg::Hive> hive = reg::Parse(before);
        ASSERT_TRUE(hive);
        reg::SetValue(*hive, kUserKey, added);
        const std::string saved = reg::Format(*hive);
        // The exact bytes are compared for the DWORD alone, the value that "after" contains. The
        // string is checked by the mark and by reading it back.
        if (added.type == REG_DWORD) {
            EXPECT_EQ(saved, Utf16Le(after));
        }
        const std::optional<reg::Hive> again = reg::Parse(saved);
        ASSERT_TRUE(again);
        EXPECT_TRUE(saved.starts_with("\xFF\xFE"));
        EXPECT_EQ(reg::FindValue(*again, kUserKey, "Note")->data, Sz(u"Fernseher \u00FC"));
        EXPECT_EQ(reg::FindValue(*again, kUserKey, "Path")->data, Sz(u"%A%"));
        EXPECT_EQ(reg::FindValue(*again, kUserKey, "\xE6\x97\xA5")->data, added.data);
    }
}

// An 8-bit file whose only bytes that are not well-formed UTF-8 stand in a
// value that a save replaces: written back in 8 bits, the rest of it would be
// well-formed UTF-8 and read back as other text ("\xC3\xBC", 8-bit "Ã¼",
// as UTF-8 "ü"). It is written as UTF-16LE instead, and reads as before.
TEST(RegWrite, An8BitFileThatWouldReadBackAsUtf8TurnsIntoUtf16) {
    const std::string before =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\r\n"
        "\"Color\"=\"sieben \xFC\"\r\n"
        "\"Note\"=\"\xC3\xBC\"\r\n";
    std::optional<reg::Hive> hive = reg::Parse(before);
    ASSERT_TRUE(hive);
    // Confirms the starting point: the lone FC in Color makes the whole file Windows-1252, so C3
    // BC in Note is two characters. Without this the final comparison would prove little.
    ASSERT_EQ(reg::FindValue(*hive, kKey, "Note")->data, Sz(u"\u00C3\u00BC"));
    // The value changes from a string to a DWORD, and with the old line goes the FC that had
    // marked the file as not being UTF-8.
    reg::SetValue(*hive, kKey, Dw("Color", 40));
    const std::string saved = reg::Format(*hive);
    EXPECT_TRUE(saved.starts_with("\xFF\xFE"));
    const std::optional<reg::Hive> again = reg::Parse(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(reg::FindValue(*again, kKey, "Note")->data, Sz(u"\u00C3\u00BC"));
    EXPECT_EQ(reg::FindValue(*again, kKey, "Color")->data, Dw("Color", 40).data);
}

struct FormatCase {
    const char* label;
    reg::Value value;
    std::string line;  // as written, after the header and the key line
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

// A value gets the short form just where that form reads back as the same bytes. A REG_DWORD of
// two bytes can't be written as dword: and becomes hex(4). A string without its final zero becomes
// hex(1):41, because the quoted form would add the zero. In 8 bits U+00E9, U+2013 and the
// terminator are e9,96,00. In LongBinaryWraps the prefix takes 11 columns and 22 bytes with their
// commas take 66, which with the backslash makes 78; another byte would make 81.
const std::vector<FormatCase>& FormatCases() {
    static const std::vector<FormatCase> cases = {
        {"Dword", Dw("Color", 0xFFFFFF9C), "\"Color\"=dword:ffffff9c\n"},
        {"DwordOfTwoBytes", {"w", false, REG_DWORD, {1, 2}}, "\"w\"=hex(4):01,02\n"},
        {"String", {"s", false, REG_SZ, Sz(u"a\"b\\c")}, "\"s\"=\"a\\\"b\\\\c\"\n"},
        // Text data in an 8-bit file: regedit reads hex data there as 8-bit
        // characters.
        {"StringWithNonAscii", {"s", false, REG_SZ, Sz(u"\u00E9\u2013")},
         "\"s\"=hex(1):e9,96,00\n"},
        {"StringWithoutFinalZero", {"s", false, REG_SZ, {0x41, 0}}, "\"s\"=hex(1):41\n"},
        {"ExpandString", {"e", false, REG_EXPAND_SZ, Sz(u"%A%\u00FC")},
         "\"e\"=hex(2):25,41,25,fc,00\n"},
        {"Binary", {"b", false, REG_BINARY, {0x00, 0xAB}}, "\"b\"=hex:00,ab\n"},
        {"EmptyBinary", {"b", false, REG_BINARY, {}}, "\"b\"=hex:\n"},
        {"Qword", {"q", false, REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
         "\"q\"=hex(b):01,02,03,04,05,06,07,08\n"},
        {"DefaultValue", {"", false, REG_SZ, Sz(u"d")}, "@=\"d\"\n"},
        {"NameWithEscapes", Dw("a\"b\\c\nd", 1), "\"a\\\"b\\\\c\\nd\"=dword:00000001\n"},
        {"LongBinaryWraps", {"long", false, REG_BINARY, Bytes(40, 0x11)},
         "\"long\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n"
         "  11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11\n"},
    };
    return cases;
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesRegeditsFormAndReadsBackTheSameData) {
    const FormatCase& c = GetParam();
    // The file ends with the key line, so whatever the value adds is the whole difference, and the
    // comparison below catches stray blank lines too.
    const std::string prefix = InKey("");
    const std::string text = Changed(prefix, kUserKey, {c.value});
    EXPECT_EQ(text, prefix + c.line);
    // The written form is fixed above; this part checks that it loses nothing, for instance that
    // the byte 96 comes back as U+2013 in an 8-bit file.
    const std::optional<reg::Hive> again = reg::Parse(text);
    ASSERT_TRUE(again);
    const reg::Value* value = reg::FindValue(*again, kUserKey, c.value.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, c.value.type);
    EXPECT_EQ(value->data, c.value.data);
}

INSTANTIATE_TEST_SUITE_P(ValueForms, FormatTest, ::testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RegWrite, WrappedLinesStayWithinEightyColumns) {
    // Seven hundred bytes take about 2100 columns of digits and commas, so this covers many
    // continuation lines, where LongBinaryWraps has a single break. A type without a form of its
    // own also gives a longer prefix, with the number in parentheses.
    const std::string text = Changed(InKey(""), kUserKey, {{"v", false, 0x1234, Bytes(700, 0xEE)}});
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        // The length leaves out the line feed but includes the indent and the trailing backslash.
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        // Must come before the loop's own step, which searches for the next line end from the new
        // start.
        start = end + 1;
    }
    const std::optional<reg::Hive> again = reg::Parse(text);
    ASSERT_TRUE(again);
    // Confirms that no byte was dropped or doubled at the line breaks.
    EXPECT_EQ(reg::FindValue(*again, kUserKey, "v")->data, Bytes(700, 0xEE));
}

}  // namespace
}  // namespace tr917::test
