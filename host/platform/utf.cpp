// SPDX-License-Identifier: MIT
#include "platform/utf.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <cstring>

namespace tr917::utf {
namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The writers put a code point at `out` and return the end of what they
// wrote. The converters size their result for the longest form first and cut
// it to what was written at the end: a push_back per byte costs a capacity
// check each, and in the fuzz build a traced comparison each.
constexpr char* PutUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

char16_t* PutUtf16(char32_t c, char16_t* out) {
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 | (c >> 10));
        *out++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
    return out;
}

// Whether the eight bytes at p are all ASCII.
bool EightAscii(const char* p) {
    uint64_t eight = 0;
    std::memcpy(&eight, p, sizeof eight);
    return (eight & 0x8080808080808080u) == 0;
}

// The number of continuation bytes after a lead byte; false for a byte that
// cannot begin a sequence.
bool ContinuationCount(uint8_t lead, size_t* extra) {
    constexpr uint8_t kMask[] = {0x80, 0xE0, 0xF0, 0xF8};
    constexpr uint8_t kPattern[] = {0x00, 0xC0, 0xE0, 0xF0};
    for (size_t n = 0; n < 4; ++n) {
        if ((lead & kMask[n]) == kPattern[n]) {
            *extra = n;
            return true;
        }
    }
    return false;
}

// Decodes one code point at in[*pos], advancing *pos; false if ill-formed.
bool NextUtf8(std::string_view in, size_t* pos, char32_t* c) {
    const auto lead = static_cast<uint8_t>(in[*pos]);
    if (lead < 0x80) {  // ASCII, nearly every byte of a .reg file
        *c = lead;
        ++*pos;
        return true;
    }
    size_t extra = 0;
    if (!ContinuationCount(lead, &extra)) {
        return false;
    }
    constexpr char32_t kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    const char32_t min = kShortest[extra];
    *c = lead & kLeadMask[extra];
    if (in.size() - *pos <= extra) {
        return false;
    }
    for (size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<uint8_t>(in[*pos + i]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        *c = (*c << 6) | (next & 0x3F);
    }
    *pos += extra + 1;
    return *c >= min && *c <= 0x10FFFF && !IsSurrogate(*c);
}

// Decodes one code point at in[*pos], advancing *pos; false on a lone
// surrogate.
bool NextUtf16(std::u16string_view in, size_t* pos, char32_t* c) {
    const char32_t unit = in[(*pos)++];
    if (!IsSurrogate(unit)) {
        *c = unit;
        return true;
    }
    if (unit >= 0xDC00 || *pos == in.size()) {
        return false;
    }
    const char32_t low = in[*pos];
    if (low < 0xDC00 || low > 0xDFFF) {
        return false;
    }
    ++*pos;
    *c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    return true;
}

bool DecodeUtf16Le(std::string_view bytes, std::string* text) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                         static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return Utf16ToUtf8(units, text);
}

bool IsValidUtf8(std::string_view in) {
    size_t pos = 0;
    char32_t c = 0;
    while (pos < in.size()) {
        if (in.size() - pos >= 8 && EightAscii(in.data() + pos)) {
            pos += 8;  // eight ASCII bytes at a time, the common case
            continue;
        }
        if (static_cast<uint8_t>(in[pos]) < 0x80) {
            ++pos;
        } else if (!NextUtf8(in, &pos, &c)) {
            return false;
        }
    }
    return true;
}

bool IsAscii(std::string_view in) {
    size_t pos = 0;
    for (; in.size() - pos >= 8; pos += 8) {
        if (!EightAscii(in.data() + pos)) return false;
    }
    for (; pos < in.size(); ++pos) {
        if (static_cast<unsigned char>(in[pos]) >= 0x80) return false;
    }
    return true;
}

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Windows-1252 bytes 0x80..0x9F; every other byte is the code point of its
// value (Latin-1). The five bytes the code page leaves open (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the C1 controls of their value, as Windows
// converts them, so that every byte has a character and back.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

constexpr char16_t Windows1252Unit(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

// The UTF-8 form of every byte of the code page, so that decoding is one
// look-up a byte.
struct Utf8Form {
    char bytes[3];
    uint8_t length;
};
constexpr std::array<Utf8Form, 256> MakeWindows1252Forms() {
    std::array<Utf8Form, 256> forms{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        char form[4] = {};
        const char* end = PutUtf8(Windows1252Unit(static_cast<unsigned char>(byte)), form);
        forms[byte] = {{form[0], form[1], form[2]}, static_cast<uint8_t>(end - form)};
    }
    return forms;
}
constexpr std::array<Utf8Form, 256> kWindows1252Forms = MakeWindows1252Forms();

// The units of 0x80..0x9F in order of their value, with their bytes: a
// binary search finds the byte of a unit.
struct HighByte {
    char16_t unit;
    unsigned char byte;
};
constexpr std::array<HighByte, 32> MakeHighBytes() {
    std::array<HighByte, 32> sorted{};
    for (unsigned i = 0; i < 32; ++i) {
        sorted[i] = {kWindows1252High[i], static_cast<unsigned char>(0x80 + i)};
    }
    for (unsigned i = 1; i < 32; ++i) {  // insertion sort, at compile time
        for (unsigned j = i; j > 0 && sorted[j - 1].unit > sorted[j].unit; --j) {
            const HighByte t = sorted[j];
            sorted[j] = sorted[j - 1];
            sorted[j - 1] = t;
        }
    }
    return sorted;
}
constexpr std::array<HighByte, 32> kHighBytes = MakeHighBytes();

// ASCII, the usual hive, is the same bytes in Windows-1252 and in UTF-8.
void DecodeWindows1252(std::string_view bytes, std::string* text) {
    if (IsAscii(bytes)) {
        text->assign(bytes);
        return;
    }
    text->resize(3 * bytes.size());  // a character of the code page is at most 3 bytes
    char* out = text->data();
    const char* in = bytes.data();
    const size_t size = bytes.size();
    size_t pos = 0;
    while (pos < size) {
        if (size - pos >= 8 && EightAscii(in + pos)) {
            std::memcpy(out, in + pos, 8);
            out += 8;
            pos += 8;
            continue;
        }
        const Utf8Form& form = kWindows1252Forms[static_cast<unsigned char>(in[pos++])];
        std::memcpy(out, form.bytes, sizeof form.bytes);  // within the 3 bytes of this one
        out += form.length;
    }
    text->resize(static_cast<size_t>(out - text->data()));
}

bool EncodeWindows1252(std::string_view text, std::string* bytes) {
    if (IsAscii(text)) {
        bytes->assign(text);
        return true;
    }
    bytes->resize(text.size());  // one byte for each character, of 1 to 3 bytes
    char* out = bytes->data();
    const size_t size = text.size();
    size_t pos = 0;
    char32_t c = 0;
    unsigned char byte = 0;
    while (pos < size) {
        if (size - pos >= 8 && EightAscii(text.data() + pos)) {
            std::memcpy(out, text.data() + pos, 8);
            out += 8;
            pos += 8;
            continue;
        }
        if (!NextUtf8(text, &pos, &c) || c > 0xFFFF ||
            !ToWindows1252(static_cast<char16_t>(c), &byte)) {
            return false;
        }
        *out++ = static_cast<char>(byte);
    }
    bytes->resize(static_cast<size_t>(out - bytes->data()));
    return true;
}

bool EncodeUtf16Le(std::string_view text, std::string* bytes) {
    std::u16string units;
    if (!Utf8ToUtf16(text, &units)) {
        return false;
    }
    bytes->resize(kUtf16LeMark.size() + 2 * units.size());
    std::memcpy(bytes->data(), kUtf16LeMark.data(), kUtf16LeMark.size());
    char* out = bytes->data() + kUtf16LeMark.size();
    for (char16_t unit : units) {
        *out++ = static_cast<char>(unit & 0xFF);
        *out++ = static_cast<char>(unit >> 8);
    }
    return true;
}

}  // namespace

bool Utf8ToUtf16(std::string_view in, std::u16string* out) {
    out->resize(in.size());  // a UTF-16 unit for each byte at most
    char16_t* end = out->data();
    size_t pos = 0;
    char32_t c = 0;
    while (pos < in.size()) {
        if (!NextUtf8(in, &pos, &c)) {
            out->clear();
            return false;
        }
        end = PutUtf16(c, end);
    }
    out->resize(static_cast<size_t>(end - out->data()));
    return true;
}

bool Utf16ToUtf8(std::u16string_view in, std::string* out) {
    out->resize(3 * in.size());  // 3 bytes a unit at most (a pair is 4 bytes)
    char* end = out->data();
    size_t pos = 0;
    char32_t c = 0;
    while (pos < in.size()) {
        if (!NextUtf16(in, &pos, &c)) {
            out->clear();
            return false;
        }
        end = PutUtf8(c, end);
    }
    out->resize(static_cast<size_t>(end - out->data()));
    return true;
}

char16_t FromWindows1252(unsigned char byte) { return Windows1252Unit(byte); }

bool ToWindows1252(char16_t unit, unsigned char* byte) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        *byte = static_cast<unsigned char>(unit);
        return true;
    }
    size_t low = 0;
    size_t high = kHighBytes.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (kHighBytes[middle].unit < unit) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == kHighBytes.size() || kHighBytes[low].unit != unit) return false;
    *byte = kHighBytes[low].byte;
    return true;
}

bool ReadsAsWindows1252(std::string_view bytes) {
    return !bytes.starts_with(kUtf16LeMark) && !bytes.starts_with(kUtf16BeMark) &&
           !bytes.starts_with(kUtf8Mark) && (IsAscii(bytes) || !IsValidUtf8(bytes));
}

bool DecodeRegText(std::string_view bytes, std::string* text, RegEncoding* encoding) {
    bool ok = false;
    if (bytes.starts_with(kUtf16LeMark)) {
        *encoding = RegEncoding::Utf16Le;
        ok = DecodeUtf16Le(bytes.substr(kUtf16LeMark.size()), text);
    } else if (bytes.starts_with(kUtf16BeMark)) {
        ok = false;  // regedit never writes big-endian UTF-16
    } else if (bytes.starts_with(kUtf8Mark)) {
        *encoding = RegEncoding::Utf8WithMark;
        bytes.remove_prefix(kUtf8Mark.size());
        ok = IsValidUtf8(bytes);
        if (ok) text->assign(bytes);
    } else if (!IsAscii(bytes) && IsValidUtf8(bytes)) {
        *encoding = RegEncoding::Utf8;
        text->assign(bytes);
        ok = true;
    } else {
        *encoding = RegEncoding::Windows1252;
        DecodeWindows1252(bytes, text);
        ok = true;
    }
    return ok && text->find('\0') == std::string::npos;
}

bool EncodeRegText(std::string_view text, RegEncoding encoding, std::string* bytes) {
    switch (encoding) {
    case RegEncoding::Utf8:
        bytes->assign(text);
        return IsValidUtf8(text);
    case RegEncoding::Utf8WithMark:
        bytes->assign(kUtf8Mark);
        bytes->append(text);
        return IsValidUtf8(text);
    case RegEncoding::Windows1252:
        return EncodeWindows1252(text, bytes);
    case RegEncoding::Utf16Le:
        return EncodeUtf16Le(text, bytes);
    }
    return false;
}

}  // namespace tr917::utf
