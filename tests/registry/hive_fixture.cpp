// SPDX-License-Identifier: MIT
#include "hive_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/utf.h"

namespace tr917::test {

namespace fs = std::filesystem;

// Copies the earlier value into a string before the change, since setenv or unsetenv can
// invalidate the pointer from getenv. A null value unsets the variable for the scope.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

// An empty saved_ means the variable did not exist, so it is removed again; a variable that was
// set to "" comes back as "".
ScopedEnv::~ScopedEnv() {
    if (saved_) {
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}


void TempHive::Write(std::string_view bytes) const { WriteFile(path(), bytes); }

// The check is non-fatal: with the file missing, the test is marked failed but goes on with an
// empty string.
std::string TempHive::Read() const {
    EXPECT_TRUE(Exists()) << path();
    return ReadFile(path());
}

bool TempHive::Exists() const { return fs::exists(path()); }

std::vector<std::string> TempHive::Listing() const { return ListFolder(folder()); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE needs a function returning void, and it leaves only this function; the calling
    // test runs on.
    ASSERT_TRUE(out.good()) << path;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no particular order, and tests compare the list with ElementsAre.
    // Names with a leading dot sort before those starting with a letter.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Utf16Le(std::string_view text) {
    std::u16string units;
    EXPECT_TRUE(utf::Utf8ToUtf16(text, &units)) << "not UTF-8: " << text;
    std::string out = "\xFF\xFE";
    for (char16_t unit : units) {
        // Low byte first: U+00FC becomes FC 00. Characters beyond the BMP are already two
        // surrogate units here.
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

StateWords WordsOf(const EncoderState& state) {
    StateWords words{};
    // Copies sizeof state bytes, so EncoderState must not outgrow the ENCODER_STATE_SIZE bytes of
    // the array.
    std::memcpy(words.data(), &state, sizeof state);
    return words;
}

EncoderState StateOf(const StateWords& words) {
    EncoderState state{};
    std::memcpy(&state, words.data(), sizeof state);
    return state;
}

StateWords StartupWords() {
    StateWords words{};
    // Marks every word first, so this must run before the assignments below; word 6, for one,
    // keeps 0xA5000006.
    for (size_t k = 0; k < words.size(); ++k) {
        words[k] = 0xA5000000u + static_cast<uint32_t>(k);  // not stored: must not change
    }
    words[kColor] = 50;
    words[kSharpness] = 1000;
    words[kChromaFilter] = 1;
    words[kLumaFilter] = 1;
    words[kOutputFormat] = 3;
    words[kScanSizeX] = 0;
    words[kScanSizeY] = 0;
    return words;
}

// An empty line in the list becomes a blank line, as in {"", kSettingsSection}.
std::string HiveText(std::initializer_list<std::string_view> lines) {
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (std::string_view line : lines) {
        text.append(line);
        text += '\n';
    }
    return text;
}

Key::Key(const char16_t* kernelPath, ACCESS_MASK access) {
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, kernelPath);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &path;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    status_ = ZwCreateKey(&handle_, access, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          &disposition_);
    // Only a successful create leaves something for the destructor to close; callers check
    // status() themselves.
    open_ = status_ == STATUS_SUCCESS;
}

// Drops the status of the close; a test that cares whether the close succeeded calls Close itself.
Key::~Key() {
    if (open_) Close();
}

NTSTATUS Key::Set(const char16_t* name, ULONG type, const void* data, ULONG size) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    return ZwSetValueKey(handle_, &valueName, 0, type, const_cast<void*>(data), size);
}

NTSTATUS Key::SetDword(const char16_t* name, uint32_t value) {
    return Set(name, REG_DWORD, &value, sizeof value);
}

NTSTATUS Key::Query(const char16_t* name, ULONG* type, std::vector<uint8_t>* data) {
    UNICODE_STRING valueName;
    RtlInitUnicodeString(&valueName, name);
    // The 4096 bytes hold the header as well as the data. On a failing status, type and data stay
    // untouched.
    std::vector<uint8_t> buffer(4096);
    ULONG length = 0;
    const NTSTATUS status =
        ZwQueryValueKey(handle_, &valueName, KeyValuePartialInformation, buffer.data(),
                        static_cast<ULONG>(buffer.size()), &length);
    if (status == STATUS_SUCCESS) {
        KEY_VALUE_PARTIAL_INFORMATION header;
        // Copies just the fields before Data, whose bytes follow directly at that offset.
        std::memcpy(&header, buffer.data(), offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data));
        *type = header.Type;
        const auto* bytes = buffer.data() + offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
        data->assign(bytes, bytes + header.DataLength);
    }
    return status;
}

NTSTATUS Key::Close() {
    // Cleared before the call, so the destructor does not close the handle a second time even if
    // ZwClose fails.
    open_ = false;
    return ZwClose(handle_);
}

}  // namespace tr917::test
