// SPDX-License-Identifier: MIT
#include "platform/reg_file.h"

#include <utility>

#include "kernel/registry.h"
#include "platform/utf.h"

namespace tr917::reg {
namespace {

constexpr std::string_view kRegedit4Header = "REGEDIT4";

constexpr std::string_view kRootKeys[] = {
    "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
    "HKEY_USERS",         "HKEY_CURRENT_CONFIG",
};

// Escapes inside a quoted name or string: the character after the backslash
// and the character it stands for.
constexpr std::pair<char, char> kEscapes[] = {
    {'\\', '\\'}, {'"', '"'}, {'n', '\n'}, {'r', '\r'}, {'0', '\0'},
};

constexpr size_t kMaxLineWidth = 80;  // regedit wraps hex data at 80 columns
constexpr char kHexDigits[] = "0123456789abcdef";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && NamesEqual(s.substr(0, prefix.size()), prefix);
}

// path is ancestor itself or one of its subkeys.
bool IsSameOrBelow(std::string_view path, std::string_view ancestor) {
    if (!StartsWithNoCase(path, ancestor)) return false;
    return path.size() == ancestor.size() || path[ancestor.size()] == '\\';
}

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t end = path.find('\\'); end != std::string_view::npos;
         end = path.find('\\', start)) {
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(path.substr(start));
    return parts;
}

bool IsValidKeyPath(std::string_view path) {
    const std::vector<std::string_view> parts = SplitPath(path);
    for (std::string_view part : parts) {
        if (part.empty()) return false;
    }
    for (std::string_view root : kRootKeys) {
        if (NamesEqual(parts.front(), root)) return true;
    }
    return false;
}

// The types whose data is text: regedit writes their hex data in an 8-bit
// file as 8-bit characters, in a UTF-16 file as UTF-16LE.
bool IsStringType(uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::vector<uint8_t> Utf16Bytes(const std::u16string& units) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : units) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// Reading

struct Line {
    std::string_view raw;      // with its line end
    std::string_view content;  // without it
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const size_t length = end == std::string_view::npos ? text.size() : end + 1;
        Line line{text.substr(0, length), text.substr(0, length)};
        if (line.content.ends_with('\n')) line.content.remove_suffix(1);
        if (line.content.ends_with('\r')) line.content.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(length);
    }
    return lines;
}

// A read position inside one logical line.
struct Cursor {
    std::string_view rest;

    void SkipBlanks() { rest = TrimLeft(rest); }
    bool AtEnd() const { return TrimLeft(rest).empty(); }
    bool Eat(char c) {
        if (rest.empty() || rest.front() != c) return false;
        rest.remove_prefix(1);
        return true;
    }
    bool EatNoCase(std::string_view word) {
        if (!StartsWithNoCase(rest, word)) return false;
        rest.remove_prefix(word.size());
        return true;
    }
    // One to maxDigits hex digits.
    bool EatHex(size_t maxDigits, uint32_t* value) {
        size_t n = 0;
        *value = 0;
        while (n < maxDigits && n < rest.size() && HexDigit(rest[n]) >= 0) {
            *value = *value << 4 | static_cast<uint32_t>(HexDigit(rest[n]));
            ++n;
        }
        rest.remove_prefix(n);
        return n > 0;
    }
};

bool Unescape(char c, char* out) {
    for (const auto& [escape, meaning] : kEscapes) {
        if (c == escape) {
            *out = meaning;
            return true;
        }
    }
    return false;
}

// A quoted name or string, with its escapes resolved.
bool EatQuoted(Cursor& cursor, std::string* out) {
    if (!cursor.Eat('"')) return false;
    out->clear();
    std::string_view& s = cursor.rest;
    while (!s.empty() && s.front() != '"') {
        char c = s.front();
        s.remove_prefix(1);
        if (c == '\\') {
            if (s.empty() || !Unescape(s.front(), &c)) return false;
            s.remove_prefix(1);
        }
        out->push_back(c);
    }
    return cursor.Eat('"');
}

class Parser {
public:
    Parser(std::string_view text, bool eightBit) : lines_(SplitLines(text)), eightBit_(eightBit) {}

    std::optional<Hive> Run(ParseError* error);

private:
    bool ReadHeader();
    bool ReadLine();
    bool ReadSection(std::string_view content);
    bool ReadValue();
    bool ReadValueData(Cursor& cursor, Value* value);
    bool GatherContinuations(std::string_view first, std::string* logical, std::string* raw);
    bool Fail(std::string message) {
        error_.line = next_;  // the line just consumed, 1-based
        error_.message = std::move(message);
        return false;
    }

    std::vector<Line> lines_;
    bool eightBit_;    // the file is not UTF-16
    size_t next_ = 0;  // index of the next line to read
    Hive hive_;
    ParseError error_;
};

std::optional<Hive> Parser::Run(ParseError* error) {
    bool ok = ReadHeader();
    while (ok && next_ < lines_.size()) {
        ok = ReadLine();
    }
    if (!ok) {
        if (error != nullptr) *error = error_;
        return std::nullopt;
    }
    return std::move(hive_);
}

bool Parser::ReadHeader() {
    if (lines_.empty()) {
        return Fail("empty file");
    }
    const Line& first = lines_[next_++];
    const std::string_view header = TrimRight(first.content);
    if (header != kHeader && header != kRegedit4Header) {
        return Fail("not a registry export: the first line is not \"" +
                    std::string(kHeader) + "\" or \"REGEDIT4\"");
    }
    hive_.prologue.assign(first.raw);
    hive_.lineEnd = first.raw.ends_with("\r\n") ? "\r\n" : "\n";
    return true;
}

bool Parser::ReadLine() {
    const Line& line = lines_[next_];
    const std::string_view content = TrimLeft(line.content);
    if (content.empty() || content.front() == ';') {
        ++next_;
        if (hive_.sections.empty()) {
            hive_.prologue.append(line.raw);
        } else {
            hive_.sections.back().entries.push_back(
                Entry{Entry::Kind::Text, Value{}, std::string(line.raw)});
        }
        return true;
    }
    if (content.front() == '[') {
        ++next_;
        return ReadSection(content);
    }
    if (content.front() == '"' || content.front() == '@') {
        return ReadValue();
    }
    ++next_;
    return Fail("a line that is neither a key, a value nor a comment");
}

bool Parser::ReadSection(std::string_view content) {
    content = TrimRight(content);
    if (!content.ends_with(']')) {
        return Fail("a key line without its closing ']'");
    }
    Section section;
    std::string_view path = content.substr(1, content.size() - 2);
    if (path.starts_with('-')) {
        section.deletion = true;
        path.remove_prefix(1);
    }
    if (!IsValidKeyPath(path)) {
        return Fail("a key path that does not begin with a root key or has an empty name");
    }
    section.path.assign(path);
    section.text.assign(lines_[next_ - 1].raw);
    hive_.sections.push_back(std::move(section));
    return true;
}

bool Parser::ReadValue() {
    if (hive_.sections.empty()) {
        ++next_;
        return Fail("a value before the first key");
    }
    Entry entry{Entry::Kind::Value, Value{}, std::string(lines_[next_].raw)};
    Cursor cursor{TrimLeft(lines_[next_].content)};
    ++next_;
    if (!cursor.Eat('@') && !EatQuoted(cursor, &entry.value.name)) {
        return Fail("a value name without its closing quote or with an unknown escape");
    }
    cursor.SkipBlanks();
    if (!cursor.Eat('=')) {
        return Fail("a value name not followed by '='");
    }
    cursor.SkipBlanks();
    std::string logical;
    const bool hexForm = StartsWithNoCase(cursor.rest, "hex");
    if (hexForm) {
        if (!GatherContinuations(cursor.rest, &logical, &entry.text)) return false;
        cursor.rest = logical;
    }
    if (!ReadValueData(cursor, &entry.value)) return false;
    entry.hexText = hexForm && IsStringType(entry.value.type);
    if (hive_.sections.back().deletion) {
        return Fail("a value inside a key deletion");
    }
    hive_.sections.back().entries.push_back(std::move(entry));
    return true;
}

// Joins the lines of hex data that end in '\' with the lines that follow.
bool Parser::GatherContinuations(std::string_view first, std::string* logical,
                                 std::string* raw) {
    logical->assign(TrimRight(first));
    while (logical->ends_with('\\')) {
        logical->pop_back();
        if (next_ == lines_.size()) {
            return Fail("hex data continued past the end of the file");
        }
        const Line& line = lines_[next_++];
        logical->append(TrimRight(TrimLeft(line.content)));
        raw->append(line.raw);
    }
    return true;
}

// Text data as 8-bit characters (Windows-1252), as UTF-16LE.
std::vector<uint8_t> WidenWindows1252(const std::vector<uint8_t>& bytes) {
    std::u16string units;
    for (uint8_t byte : bytes) units.push_back(utf::FromWindows1252(byte));
    return Utf16Bytes(units);
}

// Hex bytes "aa,bb,..." up to the end of the line; none at all is allowed.
bool EatHexBytes(Cursor& cursor, std::vector<uint8_t>* data) {
    cursor.SkipBlanks();
    if (cursor.AtEnd()) return true;
    for (;;) {
        uint32_t byte = 0;
        if (!cursor.EatHex(2, &byte)) return false;
        data->push_back(static_cast<uint8_t>(byte));
        cursor.SkipBlanks();
        if (cursor.AtEnd()) return true;
        if (!cursor.Eat(',')) return false;
        cursor.SkipBlanks();
    }
}

bool Parser::ReadValueData(Cursor& cursor, Value* value) {
    bool ok = true;
    if (cursor.Eat('-')) {
        value->deleted = true;
    } else if (cursor.rest.starts_with('"')) {
        std::string text;
        std::u16string units;
        ok = EatQuoted(cursor, &text) && utf::Utf8ToUtf16(text, &units);
        units.push_back(u'\0');
        value->type = REG_SZ;
        value->data = Utf16Bytes(units);
    } else if (cursor.EatNoCase("dword:")) {
        uint32_t word = 0;
        ok = cursor.EatHex(8, &word);
        value->type = REG_DWORD;
        value->data = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                       static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    } else if (cursor.EatNoCase("hex:")) {
        value->type = REG_BINARY;
        ok = EatHexBytes(cursor, &value->data);
    } else if (cursor.EatNoCase("hex(")) {
        ok = cursor.EatHex(8, &value->type) && cursor.Eat(')') && cursor.Eat(':') &&
             EatHexBytes(cursor, &value->data);
        if (eightBit_ && IsStringType(value->type)) value->data = WidenWindows1252(value->data);
    } else {
        return Fail("value data that is not \"string\", dword:, hex: or hex(n):");
    }
    if (!ok || !cursor.AtEnd()) {
        return Fail("malformed value data");
    }
    return true;
}

// ---------------------------------------------------------------------------
// Writing

// Ends the last line of `out`. A line kept as it was read may end in a lone
// CR (a CRLF file cut between the two): that CR is finished with its LF, not
// followed by a second line end, which would leave a line holding a stray CR
// that the reader refuses.
void EndLine(std::string& out, std::string_view lineEnd) {
    if (out.empty() || out.back() == '\n') return;
    if (out.back() == '\r') {
        out += '\n';
        return;
    }
    out += lineEnd;
}

bool EndsWithBlankLine(std::string_view out) {
    return out.ends_with("\n\n") || out.ends_with("\n\r\n");
}

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        bool escaped = false;
        for (const auto& [escape, meaning] : kEscapes) {
            if (c == meaning) {
                out += '\\';
                out += escape;
                escaped = true;
                break;
            }
        }
        if (!escaped) out += c;
    }
    out += '"';
    return out;
}

std::string Hex(uint32_t value, size_t digits) {
    std::string out(digits, '0');
    for (size_t i = digits; i-- > 0; value >>= 4) {
        out[i] = kHexDigits[value & 0xF];
    }
    return out;
}

std::string HexNoPadding(uint32_t value) {
    std::string out = Hex(value, 8);
    const size_t first = out.find_first_not_of('0');
    return first == std::string::npos ? "0" : out.substr(first);
}

bool IsFourByteDword(const Value& value) {
    return value.type == REG_DWORD && value.data.size() == 4;
}

uint32_t DwordOf(const Value& value) {
    return static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
           static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
}

// A REG_SZ of printable ASCII characters and one terminating 0 is written as
// a quoted string; any other string goes as hex(1) so that the file stays
// ASCII and the data comes back exactly.
bool AsQuotedString(const Value& value, std::string* text) {
    const std::vector<uint8_t>& d = value.data;
    if (value.type != REG_SZ || d.size() < 2 || d.size() % 2 != 0) return false;
    text->clear();
    for (size_t i = 0; i + 2 < d.size(); i += 2) {
        if (d[i + 1] != 0 || d[i] < 0x20 || d[i] > 0x7E) return false;
        text->push_back(static_cast<char>(d[i]));
    }
    return d[d.size() - 2] == 0 && d[d.size() - 1] == 0;
}

// UTF-16LE text data as 8-bit characters (Windows-1252); false when it is
// not whole units or a unit has no byte there.
bool NarrowToWindows1252(const std::vector<uint8_t>& data, std::vector<uint8_t>* bytes) {
    if (data.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < data.size(); i += 2) {
        uint8_t byte = 0;
        if (!utf::ToWindows1252(static_cast<char16_t>(data[i] | data[i + 1] << 8), &byte)) {
            return false;
        }
        bytes->push_back(byte);
    }
    return true;
}

void AppendHexData(std::string& line, uint32_t type, const std::vector<uint8_t>& data,
                   std::string_view lineEnd) {
    line += type == REG_BINARY ? "hex:" : "hex(" + HexNoPadding(type) + "):";
    size_t column = line.size();
    for (size_t i = 0; i < data.size(); ++i) {
        std::string piece = Hex(data[i], 2);
        if (i + 1 < data.size()) piece += ',';
        if (i > 0 && column + piece.size() + 1 > kMaxLineWidth) {
            line += '\\';
            line += lineEnd;
            line += "  ";
            column = 2;
        }
        line += piece;
        column += piece.size();
    }
}

// The value's line(s) in regedit's form for an 8-bit or a UTF-16 file;
// false when an 8-bit file cannot hold its text data.
bool FormatValue(const Value& value, std::string_view lineEnd, bool eightBit, std::string* out) {
    std::string line = value.name.empty() ? "@" : Quote(value.name);
    line += '=';
    std::string text;
    std::vector<uint8_t> narrow;
    if (value.deleted) {
        line += '-';
    } else if (IsFourByteDword(value)) {
        line += "dword:" + Hex(DwordOf(value), 8);
    } else if (AsQuotedString(value, &text)) {
        line += Quote(text);
    } else if (eightBit && IsStringType(value.type)) {
        if (!NarrowToWindows1252(value.data, &narrow)) return false;
        AppendHexData(line, value.type, narrow, lineEnd);
    } else {
        AppendHexData(line, value.type, value.data, lineEnd);
    }
    *out += line;
    *out += lineEnd;
    return true;
}

// ---------------------------------------------------------------------------
// Lookups

// Sections before this index do not count for the key: a deletion of the key
// or of an ancestor follows them.
size_t FirstLiveSection(const Hive& hive, std::string_view keyPath) {
    size_t first = 0;
    for (size_t i = 0; i < hive.sections.size(); ++i) {
        const Section& s = hive.sections[i];
        if (s.deletion && IsSameOrBelow(keyPath, s.path)) first = i + 1;
    }
    return first;
}

// The entry that decides the value: its last mention in the key's live
// sections (a deletion line included).
template <typename HiveT>
auto* FindEntry(HiveT& hive, std::string_view keyPath, std::string_view name) {
    decltype(&hive.sections[0].entries[0]) found = nullptr;
    for (size_t i = FirstLiveSection(hive, keyPath); i < hive.sections.size(); ++i) {
        auto& section = hive.sections[i];
        if (section.deletion || !NamesEqual(section.path, keyPath)) continue;
        for (auto& entry : section.entries) {
            if (entry.kind == Entry::Kind::Value && NamesEqual(entry.value.name, name)) {
                found = &entry;
            }
        }
    }
    return found;
}

Section* LiveSection(Hive& hive, std::string_view keyPath) {
    Section* found = nullptr;
    for (size_t i = FirstLiveSection(hive, keyPath); i < hive.sections.size(); ++i) {
        Section& s = hive.sections[i];
        if (!s.deletion && NamesEqual(s.path, keyPath)) found = &s;
    }
    return found;
}

// The key path spelled as the file already spells its ancestors.
std::string SpellLikeFile(const Hive& hive, std::string_view keyPath) {
    const std::vector<std::string_view> parts = SplitPath(keyPath);
    std::string spelled;
    for (size_t level = 0; level < parts.size(); ++level) {
        std::string_view part = parts[level];
        const std::string prefix = spelled + (level > 0 ? "\\" : "") + std::string(part);
        for (const Section& s : hive.sections) {
            if (!s.deletion && IsSameOrBelow(s.path, prefix)) {
                part = SplitPath(s.path)[level];
                break;
            }
        }
        if (level > 0) spelled += '\\';
        spelled += part;
    }
    return spelled;
}

// The hive as UTF-8 text, for an 8-bit file or for a UTF-16 one. The lines
// of an 8-bit file's text values are kept only in an 8-bit file: in UTF-16
// their hex data means other text, so there they are written anew. False
// when an 8-bit file cannot hold a value's text data.
bool FormatText(const Hive& hive, bool eightBit, std::string* text) {
    const bool keepTextValues = eightBit || hive.encoding == utf::RegEncoding::Utf16Le;
    std::string& out = *text;
    out = hive.prologue;
    const std::string_view lineEnd = hive.lineEnd;
    for (const Section& section : hive.sections) {
        EndLine(out, lineEnd);
        if (section.text.empty()) {
            if (!EndsWithBlankLine(out)) out += lineEnd;
            out += (section.deletion ? "[-" : "[") + section.path + "]";
            out += lineEnd;
        } else {
            out += section.text;
        }
        for (const Entry& entry : section.entries) {
            EndLine(out, lineEnd);
            const bool anew = entry.text.empty() || (entry.hexText && !keepTextValues);
            if (!anew) {
                out += entry.text;
            } else if (!FormatValue(entry.value, lineEnd, eightBit, &out)) {
                return false;
            }
        }
    }
    return true;
}

// Whether a file of these bytes is read in the encoding they were written in.
// A file without a byte-order mark is read as UTF-8 when it is well-formed
// UTF-8 with non-ASCII characters: an 8-bit file whose ill-formed bytes were
// all in lines that a save replaced may be that, and would then mean other
// text for every non-ASCII name and value left in it.
bool ReadsBackIn(std::string_view bytes, utf::RegEncoding encoding) {
    return encoding != utf::RegEncoding::Windows1252 || utf::ReadsAsWindows1252(bytes);
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;  // the usual case, without folding each letter
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::optional<Hive> Parse(std::string_view bytes, ParseError* error) {
    std::string text;
    utf::RegEncoding encoding = utf::RegEncoding::Windows1252;
    if (!utf::DecodeRegText(bytes, &text, &encoding)) {
        if (error != nullptr) {
            *error = ParseError{0, "UTF-16 that is big-endian or ill-formed, UTF-8 after its "
                                   "byte-order mark that is ill-formed, or text that holds a NUL"};
        }
        return std::nullopt;
    }
    std::optional<Hive> hive = Parser(text, encoding != utf::RegEncoding::Utf16Le).Run(error);
    if (hive) hive->encoding = encoding;
    return hive;
}

std::string Format(const Hive& hive) {
    const bool eightBit = hive.encoding != utf::RegEncoding::Utf16Le;
    std::string text;
    std::string bytes;
    if (FormatText(hive, eightBit, &text) && utf::EncodeRegText(text, hive.encoding, &bytes) &&
        ReadsBackIn(bytes, hive.encoding)) {
        return bytes;
    }
    // A name or text that the 8-bit file cannot hold, or 8-bit bytes that
    // would read back as UTF-8: UTF-16LE holds any text, and says so.
    FormatText(hive, false, &text);
    utf::EncodeRegText(text, utf::RegEncoding::Utf16Le, &bytes);
    return bytes;
}

Hive NewHive() {
    Hive hive;
    hive.prologue = std::string(kHeader) + hive.lineEnd;
    return hive;
}

bool KeyExists(const Hive& hive, std::string_view keyPath) {
    bool exists = false;
    for (const Section& s : hive.sections) {
        if (s.deletion) {
            if (IsSameOrBelow(keyPath, s.path)) exists = false;
        } else if (IsSameOrBelow(s.path, keyPath)) {
            exists = true;
        }
    }
    return exists;
}

const Value* FindValue(const Hive& hive, std::string_view keyPath, std::string_view name) {
    const Entry* entry = FindEntry(hive, keyPath, name);
    return entry != nullptr && !entry->value.deleted ? &entry->value : nullptr;
}

void AddSection(Hive& hive, std::string_view keyPath) {
    if (LiveSection(hive, keyPath) != nullptr) return;
    size_t position = hive.sections.size();
    for (size_t i = FirstLiveSection(hive, keyPath); i < hive.sections.size(); ++i) {
        const Section& s = hive.sections[i];
        if (!s.deletion && IsSameOrBelow(s.path, keyPath)) {
            position = i;
            break;
        }
    }
    Section section;
    section.path = SpellLikeFile(hive, keyPath);
    section.entries.push_back(Entry{Entry::Kind::Text, Value{}, hive.lineEnd});
    hive.sections.insert(hive.sections.begin() + static_cast<std::ptrdiff_t>(position),
                         std::move(section));
}

void SetValue(Hive& hive, std::string_view keyPath, const Value& value) {
    if (Entry* entry = FindEntry(hive, keyPath, value.name)) {
        std::string name = std::move(entry->value.name);  // keeps its spelling
        entry->value = value;
        entry->value.name = std::move(name);
        entry->text.clear();
        return;
    }
    AddSection(hive, keyPath);
    std::vector<Entry>& entries = LiveSection(hive, keyPath)->entries;
    size_t position = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == Entry::Kind::Value) position = i + 1;
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position),
                   Entry{Entry::Kind::Value, value, std::string()});
}

}  // namespace tr917::reg
