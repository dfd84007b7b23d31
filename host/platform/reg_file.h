// SPDX-License-Identifier: MIT
// The .reg text format (a Windows registry export) as a hive model: parse
// text into a Hive, change it, write it back. Used by the registry stand-in;
// kept free of file and process handling so that other tools can reuse it.
//
// The model keeps the text of every line it read, and the encoding of the
// file. Writing a hive gives back the file in that encoding: UTF-16LE with
// its byte-order mark, UTF-8 with or without one, or Windows-1252 (ASCII, or
// an 8-bit file that is not UTF-8), and in it, byte for byte, every line
// whose entry was not changed; only changed or new values and new keys are
// written anew (regedit's forms, "dword:" for a four-byte REG_DWORD). Text
// data written as hex is 8-bit characters in an 8-bit file and UTF-16LE in
// a UTF-16 one, as regedit reads it. Only what Windows-1252 cannot hold (a
// name, or text data) changes the encoding: the file is then written as
// UTF-16LE, which regedit reads as the same text.
//
// A file means what regedit makes of it on import: sections and values apply
// in order, a later value of the same name wins, "[-key]" removes the key
// with its subkeys and "name"=- removes a value. Key and value names compare
// case-insensitively (ASCII letters).
#ifndef TR917_PLATFORM_REG_FILE_H
#define TR917_PLATFORM_REG_FILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf.h"

namespace tr917::reg {

struct Value {
    std::string name;      // UTF-8; empty for the default value ("@")
    bool deleted = false;  // a "name"=- line: the value is removed
    uint32_t type = 0;     // REG_* type number
    std::vector<uint8_t> data;
};

// One line (or, for a value with continuation lines, several) of a section.
struct Entry {
    enum class Kind { Value, Text };  // Text: a blank line or a comment
    Kind kind = Kind::Text;
    Value value;       // for Kind::Value
    std::string text;  // as read, with its line ends; empty: written anew
    bool hexText = false;  // text data read as hex: 8-bit or UTF-16 by the file
};

struct Section {
    std::string path;       // e.g. "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere"
    bool deletion = false;  // a "[-path]" line
    std::string text;       // the header line as read; empty: written anew
    std::vector<Entry> entries;
};

struct Hive {
    std::string prologue;        // the first line and what precedes any key
    std::string lineEnd = "\n";  // for lines written anew: the file's own
    utf::RegEncoding encoding = utf::RegEncoding::Windows1252;  // the file's own
    std::vector<Section> sections;
};

struct ParseError {
    size_t line = 0;  // 1-based; 0 for the file as a whole (its encoding)
    std::string message;
};

// The first line that a new hive gets.
inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Parses a whole .reg file: UTF-16LE with a byte-order mark, UTF-8/ASCII
// with or without one, or Windows-1252; CRLF or LF line ends. Returns nothing
// for a file that is not a registry export, with the reason in *error when
// error is not null.
std::optional<Hive> Parse(std::string_view bytes, ParseError* error = nullptr);

// The file's bytes, in the hive's encoding (see above).
std::string Format(const Hive& hive);

// A hive with the header line and no keys, ASCII with LF line ends.
Hive NewHive();

bool NamesEqual(std::string_view a, std::string_view b);

// Lookups, by the meaning of the file (see above). Paths are full key paths
// such as "HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917".
bool KeyExists(const Hive& hive, std::string_view keyPath);
const Value* FindValue(const Hive& hive, std::string_view keyPath,
                       std::string_view name);

// Gives the key a section of its own if it has none that a later deletion
// does not cover. A new section goes before the first section of a subkey,
// or at the end, and takes the spelling of the key's ancestors from the file.
void AddSection(Hive& hive, std::string_view keyPath);

// Sets a value: an existing value keeps its place, a new one goes after the
// last value of the key's section. value.name picks the value.
void SetValue(Hive& hive, std::string_view keyPath, const Value& value);

}  // namespace tr917::reg

#endif
