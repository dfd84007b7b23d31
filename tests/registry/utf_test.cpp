// SPDX-License-Identifier: MIT
// The text encodings of .reg files: every byte of the Windows-1252 form
// against the code page, and the boundaries of the eight-bytes-at-a-time
// paths of the converters.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/utf.h"

namespace tr917::test {
namespace {

using utf::RegEncoding;

// Bytes 0x80..0xFF in UTF-8, as Python's cp1252 codec decodes them, with the
// five bytes the code page leaves open (0x81, 0x8D, 0x8F, 0x90, 0x9D) as the
// C1 controls of their value, as Windows converts them.
constexpr std::string_view kHighHalfAsUtf8 =
    "\xE2\x82\xAC\xC2\x81\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80"
    "\xA0\xE2\x80\xA1\xCB\x86\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9\xC5\x92\xC2\x8D"
    "\xC5\xBD\xC2\x8F\xC2\x90\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"
    "\xE2\x80\xA2\xE2\x80\x93\xE2\x80\x94\xCB\x9C\xE2\x84\xA2\xC5\xA1\xE2\x80"
    "\xBA\xC5\x93\xC2\x9D\xC5\xBE\xC5\xB8\xC2\xA0\xC2\xA1\xC2\xA2\xC2\xA3\xC2"
    "\xA4\xC2\xA5\xC2\xA6\xC2\xA7\xC2\xA8\xC2\xA9\xC2\xAA\xC2\xAB\xC2\xAC\xC2"
    "\xAD\xC2\xAE\xC2\xAF\xC2\xB0\xC2\xB1\xC2\xB2\xC2\xB3\xC2\xB4\xC2\xB5\xC2"
    "\xB6\xC2\xB7\xC2\xB8\xC2\xB9\xC2\xBA\xC2\xBB\xC2\xBC\xC2\xBD\xC2\xBE\xC2"
    "\xBF\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85\xC3\x86\xC3\x87\xC3"
    "\x88\xC3\x89\xC3\x8A\xC3\x8B\xC3\x8C\xC3\x8D\xC3\x8E\xC3\x8F\xC3\x90\xC3"
    "\x91\xC3\x92\xC3\x93\xC3\x94\xC3\x95\xC3\x96\xC3\x97\xC3\x98\xC3\x99\xC3"
    "\x9A\xC3\x9B\xC3\x9C\xC3\x9D\xC3\x9E\xC3\x9F\xC3\xA0\xC3\xA1\xC3\xA2\xC3"
    "\xA3\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA7\xC3\xA8\xC3\xA9\xC3\xAA\xC3\xAB\xC3"
    "\xAC\xC3\xAD\xC3\xAE\xC3\xAF\xC3\xB0\xC3\xB1\xC3\xB2\xC3\xB3\xC3\xB4\xC3"
    "\xB5\xC3\xB6\xC3\xB7\xC3\xB8\xC3\xB9\xC3\xBA\xC3\xBB\xC3\xBC\xC3\xBD\xC3"
    "\xBE\xC3\xBF";

std::string AllBytesButNul() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

TEST(Windows1252, EveryByteReadsAsItsCharacterAndIsWrittenBackAsItself) {
    const std::string bytes = AllBytesButNul();
    std::string text;
    RegEncoding encoding{};
    ASSERT_TRUE(utf::DecodeRegText(bytes, &text, &encoding));
    EXPECT_EQ(encoding, RegEncoding::Windows1252);
    EXPECT_EQ(text, bytes.substr(0, 0x7F) + std::string(kHighHalfAsUtf8));
    std::string back;
    ASSERT_TRUE(utf::EncodeRegText(text, RegEncoding::Windows1252, &back));
    EXPECT_EQ(back, bytes);
}

// ASCII runs of every length around the eight bytes the converters test at
// once, between characters that take two and three bytes in UTF-8.
TEST(Windows1252, AsciiRunsOfEveryLengthBetweenHighBytes) {
    for (size_t run = 0; run <= 17; ++run) {
        const std::string ascii(run, 'k');
        const std::string bytes = "\xFC" + ascii + "\x80" + ascii + "\xE9";
        const std::string expected = "\xC3\xBC" + ascii + "\xE2\x82\xAC" + ascii + "\xC3\xA9";
        std::string text;
        RegEncoding encoding{};
        ASSERT_TRUE(utf::DecodeRegText(bytes, &text, &encoding)) << run;
        EXPECT_EQ(text, expected) << run;
        std::string back;
        ASSERT_TRUE(utf::EncodeRegText(text, RegEncoding::Windows1252, &back)) << run;
        EXPECT_EQ(back, bytes) << run;
    }
}

TEST(Windows1252, CharactersOutsideTheCodePageHaveNoByte) {
    // U+0100 and U+20AD lie between characters of the page; U+1F4FA is
    // outside the 16-bit range; U+FFFF is above all.
    for (std::string_view text : {"a\xC4\x80", "\xE2\x82\xAD", "\xF0\x9F\x93\xBA", "\xEF\xBF\xBF"}) {
        std::string bytes;
        EXPECT_FALSE(utf::EncodeRegText(text, RegEncoding::Windows1252, &bytes)) << text;
    }
    unsigned char byte = 0;
    EXPECT_FALSE(utf::ToWindows1252(0x20AD, &byte));
    ASSERT_TRUE(utf::ToWindows1252(0x0178, &byte));  // the largest byte of 0x80..0x9F, ...
    EXPECT_EQ(byte, 0x9F);
    ASSERT_TRUE(utf::ToWindows1252(0x2122, &byte));  // ... and the largest unit there
    EXPECT_EQ(byte, 0x99);
}

TEST(Utf, ConversionsBothWaysAroundTheAsciiRuns) {
    for (size_t run = 0; run <= 17; ++run) {
        const std::string ascii(run, 'x');
        const std::string text = ascii + "\xC3\xBC" + ascii + "\xF0\x9F\x93\xBA" + ascii;
        std::u16string units;
        ASSERT_TRUE(utf::Utf8ToUtf16(text, &units)) << run;
        EXPECT_EQ(units, std::u16string(run, u'x') + u"\u00FC" + std::u16string(run, u'x') +
                             u"\U0001F4FA" + std::u16string(run, u'x'));
        std::string back;
        ASSERT_TRUE(utf::Utf16ToUtf8(units, &back)) << run;
        EXPECT_EQ(back, text) << run;
    }
    std::string out;
    EXPECT_FALSE(utf::Utf16ToUtf8(u"ab\xD800", &out));  // a lone high surrogate at the end
    std::u16string units;
    EXPECT_FALSE(utf::Utf8ToUtf16("ab\xED\xA0\x80", &units));  // a surrogate in UTF-8
}

}  // namespace
}  // namespace tr917::test
