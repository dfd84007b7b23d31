// SPDX-License-Identifier: MIT
// The stored settings when the hive fails: a folder that cannot be written,
// a disk that fills up while a save is written, a hive path that is a
// folder, a hive cut off at any byte, a hive that is not text.
//
// Whatever the hive does, the module keeps working: Initialize finds and
// starts the encoder (TRUE) on the values it could load, or on its start-up
// values; a set through EncoderSettingSet returns the result of its
// programming pass (a failed save is not reported, there is nothing to
// report it through); and nothing the module could not read is overwritten
// or removed, nor is a temporary file left behind.
//
// Every test has a folder of its own with TR917_HIVE at "machine.reg" in it.
// Faults that need another user's rights or a file-size limit run in a child
// process.
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sim/blocks.h"
#include "sim/device.h"
#include "sim/host.h"
#include "tr917.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The seven stored settings in the order of the key: Color, Sharpness,
// ChromaFilter, LumaFilter, OutputFormat, ScanSizeX, ScanSizeY.
using Settings = std::array<uint32_t, 7>;

constexpr Settings kStartUp = {50, 1000, 1, 1, 3, 0, 0};
constexpr Settings kStored = {70, 300, 0, 0, 2, 0xFFFFFF9Cu, 50};
constexpr Settings kNew = {20, 900, 1, 1, 4, 10, 0xFFFFFFECu};

constexpr const char* kNames[7] = {"Color",        "Sharpness", "ChromaFilter", "LumaFilter",
                                   "OutputFormat", "ScanSizeX", "ScanSizeY"};

std::string Dword(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

const std::string kForeignSection =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
    "\"Keep\"=\"me\"\n";

// A hive with another program's key first and the seven stored settings,
// with the line end given.
std::string StoredHive(const std::string& lineEnd = "\n") {
    std::string text = "Windows Registry Editor Version 5.00\n\n" + kForeignSection +
                       "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\n";
    for (size_t i = 0; i < kStored.size(); ++i) {
        text += "\"" + std::string(kNames[i]) + "\"=dword:" + Dword(kStored[i]) + "\n";
    }
    std::string out;
    for (char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
}

// The other program's key as StoredHive(lineEnd) holds it.
std::string ForeignSection(const std::string& lineEnd) {
    std::string out;
    for (char c : kForeignSection) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A device of the linked-in module that runs the start-up and one save.
// The output starts in TvOff, where no loaded value can fail the start-up
// (an OutputFormat outside 1..4 fails only TvOn and TvBlank).
struct Outcome {
    Tr917Bool started = TR917_FALSE;
    Settings loaded{};
    Tr917Bool saved = TR917_FALSE;
};

Settings SettingsOf(const EncoderState& s) {
    return {static_cast<uint32_t>(s.Color),
            static_cast<uint32_t>(s.Sharpness),
            s.ChromaFilter,
            s.LumaFilter,
            s.OutputFormat,
            static_cast<uint32_t>(s.ScanSizeX),
            static_cast<uint32_t>(s.ScanSizeY)};
}

Outcome StartAndSave(std::optional<Settings> save = kNew) {
    sim::Host host;
    host.chip().SetAddress(0xD4);
    host.chip().SetWord(0x0C, 0x001B);
    sim::Device device(host, DeviceGetInterface(), sim::DeviceSetup{.outputState = TvOff});
    Outcome out;
    out.started = device.Initialize();
    out.loaded = SettingsOf(device.state());
    if (save) {
        EncoderSettingBlock block = sim::EncoderSettings(ENCODER_SETTING_SET, SETTING_MASK_ALL);
        block.Color = (*save)[0];
        block.Sharpness = (*save)[1];
        block.ChromaFilter = (*save)[2];
        block.LumaFilter = (*save)[3];
        block.OutputFormat = (*save)[4];
        block.ScanSizeX = static_cast<int32_t>((*save)[5]);
        block.ScanSizeY = static_cast<int32_t>((*save)[6]);
        out.saved = device.ParameterRequest(&block);
    }
    if (!host.Violations().empty()) out.started = TR917_FALSE;
    return out;
}

// The outcome that a child process reports through its exit code.
enum ChildResult : int {
    kAsExpected = 0,
    kNoRights = 2,       // could not become an ordinary user
    kStillWritable = 3,  // the folder is writable all the same
    kStartFailed = 4,
    kWrongSettings = 5,
    kSaveFailed = 6,
};

template <typename Body>
int RunInChild(Body&& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = -1;
    if (child > 0) ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Judge(const Outcome& out, const Settings& loaded) {
    if (out.started != TR917_TRUE) return kStartFailed;
    if (out.loaded != loaded) return kWrongSettings;
    if (out.saved != TR917_TRUE) return kSaveFailed;
    return kAsExpected;
}

class HiveFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tr917-hive-faults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        hive_ = folder_ / "machine.reg";
        if (const char* old = std::getenv("TR917_HIVE")) savedEnv_ = old;
        ::setenv("TR917_HIVE", hive_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
        savedEnv_ ? ::setenv("TR917_HIVE", savedEnv_->c_str(), 1) : ::unsetenv("TR917_HIVE");
    }

    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // No temporary file of a save is left in the folder.
    bool NoTemporaries() const {
        for (const std::string& name : Listing()) {
            if (name.ends_with(".tmp")) return false;
        }
        return true;
    }

    fs::path folder_;
    fs::path hive_;
    std::optional<std::string> savedEnv_;
};

// ---------------------------------------------------------------------------
// A folder that cannot be written
// ---------------------------------------------------------------------------

// The key is opened for reading and writing, so in a folder that cannot be
// written neither the load nor the save gets it: the module runs on its
// start-up values and the hive stays as it is. As root every folder is
// writable; the child gives up root's rights first.
class ReadOnlyFolderTest : public HiveFaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadOnlyFolderTest, RunsOnStartUpValuesAndLeavesTheHive) {
    const std::string text = StoredHive();
    WriteFile(hive_, text);
    ::chmod(hive_.c_str(), 0644);
    if (GetParam()) {  // a lock file left by an earlier run
        WriteFile(hive_.string() + ".lock", "");
        ::chmod((hive_.string() + ".lock").c_str(), 0666);
    }
    const std::vector<std::string> listing = Listing();
    ::chmod(folder_.c_str(), 0555);
    const int result = RunInChild([&] {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return int{kNoRights};
        }
        if (::access(folder_.c_str(), W_OK) == 0) return int{kStillWritable};
        return Judge(StartAndSave(), kStartUp);
    });
    ::chmod(folder_.c_str(), 0700);
    if (result == kNoRights || result == kStillWritable) {
        GTEST_SKIP() << "cannot take the rights of an ordinary user";
    }
    EXPECT_EQ(result, kAsExpected);
    EXPECT_EQ(Listing(), listing);
    EXPECT_EQ(ReadFile(hive_), text);
}

INSTANTIATE_TEST_SUITE_P(LockFile, ReadOnlyFolderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Present" : "Absent"; });

// ---------------------------------------------------------------------------
// A disk that fills up during a save
// ---------------------------------------------------------------------------

// The child may write files of at most `limit` bytes (RLIMIT_FSIZE, with
// SIGXFSZ ignored so that a write past it fails with EFBIG): the new hive
// text is cut off at that byte while it is written.
int StartAndSaveWithFileLimit(rlim_t limit, const Settings& loaded) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return kNoRights;
    return Judge(StartAndSave(), loaded);
}

class DiskFullTest : public HiveFaultTest, public ::testing::WithParamInterface<double> {};

TEST_P(DiskFullTest, KeepsTheOldHiveWhole) {
    const std::string text = StoredHive();
    WriteFile(hive_, text);
    // The new text is about as long as the old one: the limit falls at this
    // fraction of it.
    const rlim_t limit = static_cast<rlim_t>(GetParam() * static_cast<double>(text.size()));
    const std::vector<std::string> listing = {"machine.reg"};

    EXPECT_EQ(RunInChild([&] { return StartAndSaveWithFileLimit(limit, kStored); }), kAsExpected);
    EXPECT_EQ(ReadFile(hive_), text);
    EXPECT_EQ(Listing(), listing);
    // Nothing was lost: the next start loads the old values.
    EXPECT_EQ(StartAndSave(std::nullopt).loaded, kStored);
}

INSTANTIATE_TEST_SUITE_P(LimitAt, DiskFullTest, ::testing::Values(0.0, 0.01, 0.25, 0.5, 0.9, 0.99),
                         [](const auto& info) {
                             return "Percent" + std::to_string(static_cast<int>(info.param * 100));
                         });

TEST_F(HiveFaultTest, ASaveWithRoomToSpareGoesThrough) {
    WriteFile(hive_, StoredHive());
    EXPECT_EQ(RunInChild([&] { return StartAndSaveWithFileLimit(1 << 20, kStored); }), kAsExpected);
    EXPECT_EQ(StartAndSave(std::nullopt).loaded, kNew);
    EXPECT_NE(ReadFile(hive_).find(kForeignSection), std::string::npos);
}

TEST_F(HiveFaultTest, AFirstStartOnAFullDiskRunsOnStartUpValues) {
    EXPECT_EQ(RunInChild([&] { return StartAndSaveWithFileLimit(0, kStartUp); }), kAsExpected);
    EXPECT_TRUE(NoTemporaries());
    EXPECT_TRUE(!fs::exists(hive_) || fs::file_size(hive_) == 0) << ReadFile(hive_);
    // With room again, the key is created and the save lands.
    const Outcome again = StartAndSave();
    EXPECT_EQ(again.loaded, kStartUp);
    EXPECT_EQ(StartAndSave(std::nullopt).loaded, kNew);
}

// ---------------------------------------------------------------------------
// A hive path that is a folder
// ---------------------------------------------------------------------------

TEST_F(HiveFaultTest, AHivePathThatIsAFolderIsLeftAlone) {
    fs::create_directory(hive_);
    WriteFile(hive_ / "inside", "kept");
    const Outcome out = StartAndSave();
    EXPECT_EQ(out.started, TR917_TRUE);
    EXPECT_EQ(out.loaded, kStartUp);
    EXPECT_EQ(out.saved, TR917_TRUE);
    EXPECT_TRUE(fs::is_directory(hive_));
    EXPECT_EQ(ReadFile(hive_ / "inside"), "kept");
    std::vector<std::string> inside;
    for (const auto& e : fs::directory_iterator(hive_)) inside.push_back(e.path().filename());
    EXPECT_THAT(inside, ElementsAre("inside"));
    EXPECT_TRUE(NoTemporaries());
}

// ---------------------------------------------------------------------------
// A hive cut off at any byte
// ---------------------------------------------------------------------------

// Whether the first `cut` bytes of a StoredHive() are a hive that can be
// read: yes when the cut falls at the end of a line (before its line end or
// after it), or inside the hex digits of a dword after at least one of them.
// Anywhere else the last line is broken (a header, a key or a name cut
// short, "dword:" without digits), and a broken line makes the whole file
// unreadable. A cut between the CR and the LF of a line end leaves a lone CR
// at the end, which a reader may take as the end of the line or refuse.
enum class Readability { kYes, kNo, kEither };

Readability Readable(const std::string& text, size_t cut) {
    if (text[cut - 1] == '\r') return Readability::kEither;
    const size_t newline = text.rfind('\n', cut - 1);
    const size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
    if (lineStart == cut || text[cut] == '\n' || text[cut] == '\r') return Readability::kYes;
    const std::string line = text.substr(lineStart, cut - lineStart);
    const size_t dword = line.find("=dword:");
    return dword != std::string::npos && line.size() > dword + 7 ? Readability::kYes
                                                                  : Readability::kNo;
}

// What a load of a readable cut gives: the values whose lines are there,
// the value whose hex digits were cut (as far as they go), the start-up
// values for the rest.
Settings Loaded(const std::string& text, size_t cut) {
    Settings s = kStartUp;
    const std::string prefix = text.substr(0, cut);
    for (size_t i = 0; i < s.size(); ++i) {
        const std::string head = "\"" + std::string(kNames[i]) + "\"=dword:";
        const size_t at = prefix.find(head);
        if (at == std::string::npos) continue;
        const std::string digits = prefix.substr(at + head.size(), 8);
        if (!digits.empty()) s[i] = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    }
    return s;
}

// Cut after every byte, with LF and with CRLF line ends (a cut between CR
// and LF included). A readable cut is loaded as far as it goes and the save
// replaces it with a hive that the next start reads; an unreadable one
// starts on the start-up values and is left byte for byte. What is never
// allowed: a hive written that the next start cannot read.
class TruncatedHiveTest : public HiveFaultTest,
                          public ::testing::WithParamInterface<std::string> {};

TEST_P(TruncatedHiveTest, CutOffAtAnyByte) {
    const std::string& lineEnd = GetParam();
    const std::string text = StoredHive(lineEnd);
    const std::string foreign = ForeignSection(lineEnd);
    size_t unreadable = 0;
    for (size_t cut = 1; cut < text.size(); ++cut) {
        SCOPED_TRACE("the hive cut off after " + std::to_string(cut) + " bytes");
        const std::string truncated = text.substr(0, cut);
        WriteFile(hive_, truncated);

        const Outcome out = StartAndSave();
        EXPECT_EQ(out.started, TR917_TRUE);
        EXPECT_EQ(out.saved, TR917_TRUE);
        EXPECT_TRUE(NoTemporaries());
        const std::string after = ReadFile(hive_);
        Readability readable = Readable(text, cut);
        if (readable == Readability::kEither) {
            const bool refused = out.loaded == kStartUp && after == truncated;
            readable = refused ? Readability::kNo : Readability::kYes;
        }
        if (readable == Readability::kYes) {
            EXPECT_EQ(out.loaded, Loaded(text, cut));
            // The save went through, readably, and kept the other
            // program's key.
            EXPECT_EQ(StartAndSave(std::nullopt).loaded, kNew) << "the hive as saved:\n" << after;
            if (truncated.find(foreign) != std::string::npos) {
                EXPECT_NE(after.find(foreign), std::string::npos);
            }
        } else {
            ++unreadable;
            EXPECT_EQ(out.loaded, kStartUp);
            EXPECT_EQ(after, truncated) << "a hive that could not be read was rewritten";
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(unreadable, text.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, TruncatedHiveTest, ::testing::Values("\n", "\r\n"),
                         [](const auto& info) { return info.param == "\n" ? "Lf" : "CrLf"; });

// ---------------------------------------------------------------------------
// A hive that is not text
// ---------------------------------------------------------------------------

struct NotTextCase {
    const char* name;
    std::string bytes;

    friend void PrintTo(const NotTextCase& c, std::ostream* os) { *os << c.name; }
};

std::string Noise(size_t n, uint32_t seed) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string WithNul(std::string text) {
    text.insert(text.find("\"Sharpness\""), std::string("\0", 1));
    return text;
}

std::string Utf16NoMark(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

class NotTextTest : public HiveFaultTest, public ::testing::WithParamInterface<NotTextCase> {};

TEST_P(NotTextTest, RunsOnStartUpValuesAndLeavesTheFile) {
    const std::string& bytes = GetParam().bytes;
    WriteFile(hive_, bytes);
    const Outcome out = StartAndSave();
    EXPECT_EQ(out.started, TR917_TRUE);
    EXPECT_EQ(out.loaded, kStartUp);
    EXPECT_EQ(out.saved, TR917_TRUE);
    EXPECT_EQ(ReadFile(hive_), bytes);
    EXPECT_TRUE(NoTemporaries());
}

INSTANTIATE_TEST_SUITE_P(
    Hives, NotTextTest,
    ::testing::Values(NotTextCase{"Noise", Noise(4096, 917)},
                      NotTextCase{"NoiseAfterTheHeader",
                                  "Windows Registry Editor Version 5.00\n" + Noise(300, 42)},
                      NotTextCase{"ElfImage", std::string("\x7f"
                                                          "ELF\x01\x01\x01\0",
                                                          8) +
                                                  Noise(200, 7)},
                      NotTextCase{"NulInsideTheKey", WithNul(StoredHive())},
                      NotTextCase{"Utf16WithoutByteOrderMark", Utf16NoMark(StoredHive())},
                      NotTextCase{"Utf16MarkAndAnOddByte",
                                  "\xFF\xFE" + Utf16NoMark(StoredHive()) + "x"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
