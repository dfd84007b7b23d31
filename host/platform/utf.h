// SPDX-License-Identifier: MIT
// UTF-8 / UTF-16 conversions and the text encodings of .reg files, for the
// registry stand-in. Every function rejects ill-formed input (overlong
// forms, surrogates in UTF-8, lone surrogates in UTF-16) instead of
// replacing it.
#ifndef TR917_PLATFORM_UTF_H
#define TR917_PLATFORM_UTF_H

#include <string>
#include <string_view>

namespace tr917::utf {

bool Utf8ToUtf16(std::string_view in, std::u16string* out);
bool Utf16ToUtf8(std::u16string_view in, std::string* out);

// One Windows-1252 byte as a UTF-16 unit, and back (false: the unit has no
// byte there).
char16_t FromWindows1252(unsigned char byte);
bool ToWindows1252(char16_t unit, unsigned char* byte);

// The encodings in which a .reg file is read and written back.
enum class RegEncoding {
    Windows1252,   // no byte-order mark, ASCII or not UTF-8: regedit's 8-bit
                   // form, in the ANSI code page of Western systems
    Utf8,          // no byte-order mark, UTF-8 with non-ASCII characters
    Utf8WithMark,  // UTF-8 after the mark EF BB BF
    Utf16Le,       // UTF-16LE after the mark FF FE, as regedit exports
};

// The text of a .reg file as UTF-8 without a byte-order mark, and the
// encoding it was read in. A file with a byte-order mark must be what the
// mark says; a file without one is UTF-8 when it is well-formed UTF-8 with
// non-ASCII characters, and Windows-1252 otherwise (ASCII reads the same in
// both). False for UTF-16BE, for ill-formed UTF-16LE or marked UTF-8, and
// for text that holds a NUL.
bool DecodeRegText(std::string_view bytes, std::string* text, RegEncoding* encoding);

// Whether DecodeRegText reads these bytes as Windows-1252: no byte-order
// mark, and ASCII or not well-formed UTF-8.
bool ReadsAsWindows1252(std::string_view bytes);

// The file's bytes for text (UTF-8) in the encoding: the inverse of
// DecodeRegText, so that decoding and encoding give back every byte. False
// when text is not UTF-8, or, for Windows-1252, holds a character that has
// no byte there.
bool EncodeRegText(std::string_view text, RegEncoding encoding, std::string* bytes);

}  // namespace tr917::utf

#endif
