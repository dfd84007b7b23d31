// SPDX-License-Identifier: MIT
// regedit_hive: the registry stand-in's side of the round trips with Wine's
// regedit (regedit-check).
//
//   regedit_hive write FILE latin|wide
//       Writes, through the stand-in's services (TR917_HIVE=FILE), a hive
//       under HKEY_LOCAL_MACHINE\SOFTWARE\Quillmere with values of every
//       kind, non-ASCII names and text among them. "latin" keeps to
//       Windows-1252, so the file stays 8-bit; "wide" adds text beyond it,
//       which makes the file UTF-16LE.
//   regedit_hive dump FILE KEY
//       Reads FILE with the stand-in's reader and prints every key at or
//       below KEY and every value in them, one sorted line each, so that two
//       files can be compared by what they hold rather than by their bytes:
//         key <TAB> value name <TAB> type <TAB> data
//       Text (REG_SZ, REG_EXPAND_SZ with its final 0) shows as "text:" and
//       the text; other data as hex. Key paths are in lower case (names
//       compare without case); "@" is the default value.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/registry.h"
#include "platform/reg_file.h"
#include "platform/utf.h"

namespace {

using namespace tr917;
using Bytes = std::vector<uint8_t>;

Bytes Text16(std::u16string_view text) {
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

struct Setting {
    const char16_t* name;
    ULONG type;
    Bytes data;
};

struct KeyValues {
    const char16_t* path;
    std::vector<Setting> values;
};

std::vector<KeyValues> Contents(bool wide) {
    std::vector<KeyValues> keys = {
        {u"\\Registry\\Machine\\Software\\Quillmere", {}},
        {u"\\Registry\\Machine\\Software\\Quillmere\\TR917",
         {{u"Color", REG_DWORD, {0x28, 0, 0, 0}},
          {u"Note", REG_SZ, Text16(u"Wohnzimmer \u2013 Fernseher \u00FC")},
          {u"Name", REG_SZ, Text16(u"TR917 \"encoder\" \\ out")},
          {u"Path", REG_EXPAND_SZ, Text16(u"%SystemRoot%\\tr917 \u00E9")},
          {u"List", REG_MULTI_SZ, {0x61, 0, 0, 0, 0xE4, 0, 0, 0, 0, 0}},
          {u"Blob", REG_BINARY, {0x00, 0xFF, 0x7F}},
          {u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
          {u"Gr\u00F6\u00DFe", REG_DWORD, {0x07, 0, 0, 0}},
          {u"", REG_SZ, Text16(u"Standard")}}},
        {u"\\Registry\\Machine\\Software\\Quillmere\\TR917\\Geh\u00E4use",
         {{u"Empty", REG_SZ, Text16(u"")}, {u"None", REG_BINARY, {}}}},
    };
    if (wide) {
        keys[2].values.push_back({u"Wide", REG_SZ, Text16(u"\u65E5\u672C \U0001F4FA")});
        keys.push_back({u"\\Registry\\Machine\\Software\\Quillmere\\\u30C6\u30EC\u30D3", {}});
    }
    return keys;
}

int Write(const char* file, std::string_view variant) {
    if (variant != "latin" && variant != "wide") {
        std::cerr << "regedit_hive: write: variant " << variant << " is not latin or wide\n";
        return 2;
    }
    ::setenv("TR917_HIVE", file, 1);
    for (const KeyValues& key : Contents(variant == "wide")) {
        UNICODE_STRING path;
        RtlInitUnicodeString(&path, key.path);
        OBJECT_ATTRIBUTES attributes{};
        attributes.Length = sizeof attributes;
        attributes.ObjectName = &path;
        attributes.Attributes = OBJ_CASE_INSENSITIVE;
        HANDLE handle = nullptr;
        NTSTATUS status = ZwCreateKey(&handle, KEY_READ | KEY_WRITE, &attributes, 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, nullptr);
        for (const Setting& v : key.values) {
            if (status != STATUS_SUCCESS) break;
            UNICODE_STRING name;
            RtlInitUnicodeString(&name, v.name);
            Bytes data = v.data;
            status = ZwSetValueKey(handle, &name, 0, v.type, data.data(),
                                   static_cast<ULONG>(data.size()));
        }
        if (handle != nullptr && ZwClose(handle) != STATUS_SUCCESS) status = STATUS_REGISTRY_IO_FAILED;
        if (status != STATUS_SUCCESS) {
            std::fprintf(stderr, "regedit_hive: write: status 0x%08X\n", static_cast<unsigned>(status));
            return 1;
        }
    }
    return 0;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool IsAtOrBelow(std::string_view path, std::string_view root) {
    return path.size() >= root.size() && reg::NamesEqual(path.substr(0, root.size()), root) &&
           (path.size() == root.size() || path[root.size()] == '\\');
}

// Text data with its final 0 as UTF-8, or nothing.
bool AsText(const reg::Value& value, std::string* text) {
    const Bytes& d = value.data;
    if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || d.size() < 2 || d.size() % 2 != 0 ||
        d[d.size() - 2] != 0 || d[d.size() - 1] != 0) {
        return false;
    }
    std::u16string units;
    for (size_t i = 0; i + 2 < d.size(); i += 2) {
        units.push_back(static_cast<char16_t>(d[i] | d[i + 1] << 8));
    }
    return units.find(u'\0') == std::u16string::npos && utf::Utf16ToUtf8(units, text);
}

std::string DataOf(const reg::Value& value) {
    std::string text;
    if (AsText(value, &text)) return "text:" + text;
    std::string hex = "hex:";
    static constexpr char kDigits[] = "0123456789abcdef";
    for (uint8_t b : value.data) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

int Dump(const char* file, std::string_view root) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    reg::ParseError error;
    const std::optional<reg::Hive> hive = reg::Parse(bytes, &error);
    if (!in || !hive) {
        std::cerr << "regedit_hive: dump: " << file << " cannot be read: line " << error.line << ": "
                  << error.message << "\n";
        return 1;
    }
    std::set<std::string> lines;
    for (const reg::Section& section : hive->sections) {
        if (section.deletion || !IsAtOrBelow(section.path, root)) continue;
        // The key and every key between it and the root.
        for (std::string path = section.path; IsAtOrBelow(path, root);
             path = path.substr(0, path.rfind('\\'))) {
            if (reg::KeyExists(*hive, path)) lines.insert(Lower(path));
            if (path.size() == root.size()) break;
        }
        if (!reg::KeyExists(*hive, section.path)) continue;
        for (const reg::Entry& entry : section.entries) {
            if (entry.kind != reg::Entry::Kind::Value) continue;
            const reg::Value* value = reg::FindValue(*hive, section.path, entry.value.name);
            if (value == nullptr) continue;
            lines.insert(Lower(section.path) + "\t" +
                         (value->name.empty() ? std::string("@") : value->name) + "\t" +
                         std::to_string(value->type) + "\t" + DataOf(*value));
        }
    }
    for (const std::string& line : lines) std::cout << line << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (argc == 4 && command == "write") return Write(argv[2], argv[3]);
    if (argc == 4 && command == "dump") return Dump(argv[2], argv[3]);
    std::cerr << "usage: regedit_hive write FILE latin|wide | regedit_hive dump FILE KEY\n";
    return 2;
}
