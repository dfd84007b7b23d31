// SPDX-License-Identifier: MIT
// Test support for the registry stand-in: a fresh folder and hive per test,
// file helpers, and the EncoderState as an array of its seventeen words.
#ifndef TR917_TESTS_REGISTRY_HIVE_FIXTURE_H
#define TR917_TESTS_REGISTRY_HIVE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/registry.h"
#include "sim/scoped_hive.h"
#include "tr917.h"

namespace tr917::test {

// Sets an environment variable for the lifetime of the object and restores
// its earlier value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// A fresh temporary folder with TR917_HIVE pointing at "machine.reg" in it.
class TempHive {
public:
    const std::string& folder() const { return hive_.folder(); }
    const std::string& path() const { return hive_.path(); }

    void Write(std::string_view bytes) const;
    std::string Read() const;  // fails the test if the hive is missing
    bool Exists() const;
    std::vector<std::string> Listing() const;  // names in the folder, sorted

private:
    sim::ScopedHive hive_;
};

class RegistryTest : public ::testing::Test {
protected:
    TempHive hive_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
std::vector<std::string> ListFolder(const std::string& folder);

// The file's text (UTF-8) as UTF-16LE with a byte-order mark.
std::string Utf16Le(std::string_view text);

// Words of the EncoderState, for comparing the whole state at once.
enum Word : uint32_t {
    kColor = 1,
    kSharpness = 2,
    kChromaFilter = 3,
    kLumaFilter = 4,
    kOutputFormat = 5,
    kEncoderOption = 6,
    kScanSizeX = 7,
    kScanSizeY = 8,
};
using StateWords = std::array<uint32_t, ENCODER_STATE_SIZE / 4>;

StateWords WordsOf(const EncoderState& state);
EncoderState StateOf(const StateWords& words);

// The start-up values that Initialize writes before loading, with the words
// that are not stored set to marker values, so that a stray write shows.
StateWords StartupWords();

// A hive file: the header line, then the lines given, each ended with LF.
std::string HiveText(std::initializer_list<std::string_view> lines);

// The settings key's section header as the tests write it.
inline constexpr std::string_view kSettingsSection =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]";
inline constexpr char16_t kSettingsKernelPath[] =
    u"\\Registry\\Machine\\Software\\Quillmere\\TR917";

// An open key of the stand-in, closed at the end of the scope.
class Key {
public:
    explicit Key(const char16_t* kernelPath = kSettingsKernelPath,
                 ACCESS_MASK access = KEY_READ | KEY_WRITE);
    ~Key();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    NTSTATUS status() const { return status_; }
    ULONG disposition() const { return disposition_; }
    HANDLE handle() const { return handle_; }

    NTSTATUS Set(const char16_t* name, ULONG type, const void* data, ULONG size);
    NTSTATUS SetDword(const char16_t* name, uint32_t value);
    // The value's type and data, or the failing status.
    NTSTATUS Query(const char16_t* name, ULONG* type, std::vector<uint8_t>* data);
    NTSTATUS Close();

private:
    HANDLE handle_ = nullptr;
    NTSTATUS status_;
    ULONG disposition_ = 0;
    bool open_ = false;
};

// Runs body in a child process and returns its wait status; body's result
// is the child's exit code.
template <typename Body>
int RunInChild(Body&& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = -1;
    if (child > 0) ::waitpid(child, &status, 0);
    return status;
}

}  // namespace tr917::test

#endif
