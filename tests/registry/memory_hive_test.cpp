// SPDX-License-Identifier: MIT
// The registry stand-in's five services with the hive in memory (the fuzz
// targets' registry): the same answers as from the file, no file written,
// and the failures a caller scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hive_fixture.h"
#include "params/params.h"
#include "platform/memory_hive.h"
#include "platform/reg_file.h"

namespace tr917::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using hive::MemoryHive;

constexpr ULONG kRegDword = 4;
constexpr std::string_view kSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917";

// TR917_HIVE names a fresh folder's hive, which must stay untouched.
class MemoryHiveTest : public RegistryTest {
protected:
    MemoryHive memory_;
    MemoryHive::Use use_{memory_};

    std::vector<uint8_t> Stored(std::string_view name) const {
        const std::optional<reg::Hive> hive = reg::Parse(memory_.bytes.value_or(""));
        EXPECT_TRUE(hive.has_value());
        const reg::Value* value = hive ? reg::FindValue(*hive, kSettingsKey, name) : nullptr;
        return value != nullptr ? value->data : std::vector<uint8_t>{};
    }
    void ExpectNoFile() const { EXPECT_THAT(hive_.Listing(), IsEmpty()); }
};

TEST_F(MemoryHiveTest, AnswersFromTheBytesAndSavesIntoThem) {
    memory_.bytes = HiveText({"", kSettingsSection, "\"Color\"=dword:00000021"});
    {
        Key key;
        ASSERT_EQ(key.status(), STATUS_SUCCESS);
        EXPECT_EQ(key.disposition(), ULONG{REG_OPENED_EXISTING_KEY});
        ULONG type = 0;
        std::vector<uint8_t> data;
        ASSERT_EQ(key.Query(u"Color", &type, &data), STATUS_SUCCESS);
        EXPECT_EQ(type, kRegDword);
        EXPECT_THAT(data, ElementsAre(0x21, 0, 0, 0));
        EXPECT_EQ(key.Query(u"Sharpness", &type, &data), STATUS_OBJECT_NAME_NOT_FOUND);
        EXPECT_EQ(key.SetDword(u"Sharpness", 400), STATUS_SUCCESS);
        EXPECT_EQ(memory_.open(), 1u);
        EXPECT_EQ(memory_.saves(), 0u);  // the save is the close's
        EXPECT_EQ(key.Close(), STATUS_SUCCESS);
    }
    EXPECT_EQ(memory_.open(), 0u);
    EXPECT_EQ(memory_.saves(), 1u);
    EXPECT_EQ(memory_.bytes, HiveText({"", kSettingsSection, "\"Color\"=dword:00000021",
                                       "\"Sharpness\"=dword:00000190"}));
    ExpectNoFile();
}

TEST_F(MemoryHiveTest, WithNoHiveYetTheFirstCreatedKeyWritesOne) {
    {
        Key key(u"\\Registry\\Machine\\Software\\Quillmere");
        ASSERT_EQ(key.status(), STATUS_SUCCESS);
        EXPECT_EQ(key.disposition(), ULONG{REG_CREATED_NEW_KEY});
    }
    ASSERT_TRUE(memory_.bytes.has_value());
    const std::optional<reg::Hive> hive = reg::Parse(*memory_.bytes);
    ASSERT_TRUE(hive.has_value());
    EXPECT_TRUE(reg::KeyExists(*hive, "HKEY_LOCAL_MACHINE\\Software\\Quillmere"));
    ExpectNoFile();
}

TEST_F(MemoryHiveTest, AHiveItCannotReadFailsTheOpenAndIsNeverWritten) {
    memory_.bytes = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\n";
    const std::optional<std::string> before = memory_.bytes;
    Key key;
    EXPECT_EQ(key.status(), STATUS_REGISTRY_CORRUPT);
    EXPECT_EQ(key.handle(), nullptr);
    EXPECT_EQ(memory_.bytes, before);
    EXPECT_EQ(memory_.saves(), 0u);
    EXPECT_EQ(memory_.open(), 0u);
    ExpectNoFile();
}

// One key's calls, 0 create, 1 query, 2 set, 3 close, with one of them
// failing: it answers the status and does none of its work.
struct FailureCase {
    const char* name;
    size_t call;
    NTSTATUS status;
    NTSTATUS create, query, set, close;
    bool sharpnessSaved;
};

class ScriptedFailureTest : public MemoryHiveTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ScriptedFailureTest, TheCallAnswersTheStatusAndDoesNothingElse) {
    const FailureCase& c = GetParam();
    memory_.bytes = HiveText({"", kSettingsSection, "\"Color\"=dword:00000021"});
    const std::string before = *memory_.bytes;
    memory_.Fail(c.call, c.status);
    {
        Key key;
        EXPECT_EQ(key.status(), c.create);
        if (key.status() != STATUS_SUCCESS) {
            EXPECT_EQ(key.handle(), nullptr);
        } else {
            ULONG type = 0;
            std::vector<uint8_t> data = {0xAA};
            EXPECT_EQ(key.Query(u"Color", &type, &data), c.query);
            if (c.query != STATUS_SUCCESS) EXPECT_THAT(data, ElementsAre(0xAA));
            EXPECT_EQ(key.SetDword(u"Sharpness", 400), c.set);
            EXPECT_EQ(key.Close(), c.close);
        }
    }
    EXPECT_EQ(memory_.open(), 0u);
    EXPECT_EQ(memory_.failed(), 1u);
    EXPECT_EQ(memory_.calls(), c.create == STATUS_SUCCESS ? 4u : 1u);
    if (c.sharpnessSaved) {
        EXPECT_THAT(Stored("Sharpness"), ElementsAre(0x90, 0x01, 0, 0));
    } else {
        EXPECT_EQ(memory_.bytes, before);
    }
    ExpectNoFile();
}

constexpr NTSTATUS kOk = STATUS_SUCCESS;
INSTANTIATE_TEST_SUITE_P(
    Calls, ScriptedFailureTest,
    ::testing::Values(
        FailureCase{"CreateDenied", 0, STATUS_ACCESS_DENIED, STATUS_ACCESS_DENIED, kOk, kOk, kOk, false},
        FailureCase{"CreateNotFound", 0, STATUS_OBJECT_NAME_NOT_FOUND, STATUS_OBJECT_NAME_NOT_FOUND, kOk, kOk, kOk, false},
        FailureCase{"QueryOverflows", 1, STATUS_BUFFER_OVERFLOW, kOk, STATUS_BUFFER_OVERFLOW, kOk, kOk, true},
        FailureCase{"SetFails", 2, STATUS_REGISTRY_IO_FAILED, kOk, kOk, STATUS_REGISTRY_IO_FAILED, kOk, false},
        FailureCase{"CloseFailsAndSavesNothing", 3, STATUS_REGISTRY_IO_FAILED, kOk, kOk, kOk, STATUS_REGISTRY_IO_FAILED, false},
        FailureCase{"AnyStatusAtAll", 1, static_cast<NTSTATUS>(0x00000103), kOk, static_cast<NTSTATUS>(0x00000103), kOk, kOk, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure is set for a call counted from the moment it is set.
TEST_F(MemoryHiveTest, FailuresCountFromWhenTheyAreSet) {
    memory_.bytes = HiveText({"", kSettingsSection});
    { Key first; }  // calls 0 and 1: create, close
    memory_.Fail(0, STATUS_INSUFFICIENT_RESOURCES);
    memory_.Fail(2, STATUS_ACCESS_DENIED);
    memory_.Fail(2, STATUS_SUCCESS);  // taken back
    EXPECT_EQ(Key().status(), STATUS_INSUFFICIENT_RESOURCES);
    {
        Key key;
        EXPECT_EQ(key.status(), STATUS_SUCCESS);
    }
    EXPECT_EQ(memory_.failed(), 1u);
    EXPECT_EQ(memory_.calls(), 5u);
}

// Unchanged bytes are parsed once and their hive shared by the keys opened
// on them: a key that changes its hive changes a copy of its own, and bytes
// that changed are read again.
TEST_F(MemoryHiveTest, KeysOnTheSameBytesShareNoChange) {
    memory_.bytes = HiveText({"", kSettingsSection, "\"Color\"=dword:00000021"});
    ULONG type = 0;
    std::vector<uint8_t> data;
    {
        Key first;
        Key second;  // on the same bytes, while the first is open
        ASSERT_EQ(first.status(), STATUS_SUCCESS);
        ASSERT_EQ(second.status(), STATUS_SUCCESS);
        EXPECT_EQ(first.SetDword(u"Color", 7), STATUS_SUCCESS);
        EXPECT_EQ(first.Query(u"Color", &type, &data), STATUS_SUCCESS);
        EXPECT_THAT(data, ElementsAre(7, 0, 0, 0));
        EXPECT_EQ(second.Query(u"Color", &type, &data), STATUS_SUCCESS);
        EXPECT_THAT(data, ElementsAre(0x21, 0, 0, 0));
        memory_.Fail(1, STATUS_REGISTRY_IO_FAILED);  // the first one's close saves nothing
        EXPECT_EQ(second.Close(), STATUS_SUCCESS);
        EXPECT_EQ(first.Close(), STATUS_REGISTRY_IO_FAILED);
    }
    {
        Key key;
        EXPECT_EQ(key.Query(u"Color", &type, &data), STATUS_SUCCESS);
        EXPECT_THAT(data, ElementsAre(0x21, 0, 0, 0));
    }
    memory_.bytes = HiveText({"", kSettingsSection, "\"Color\"=dword:00000042"});
    {
        Key key;
        EXPECT_EQ(key.Query(u"Color", &type, &data), STATUS_SUCCESS);
        EXPECT_THAT(data, ElementsAre(0x42, 0, 0, 0));
    }
    EXPECT_EQ(memory_.saves(), 0u);
}

// The module's own load and save run on the memory hive as on the file.
TEST_F(MemoryHiveTest, TheModulesSaveIsWhatItsNextLoadReads) {
    EncoderState saved = StateOf(StartupWords());
    saved.Color = 70;
    saved.ScanSizeX = -100;
    SaveSettings(&saved);
    EncoderState loaded = StateOf(StartupWords());
    LoadSettings(&loaded);
    EXPECT_EQ(loaded.Color, 70);
    EXPECT_EQ(loaded.ScanSizeX, -100);
    EXPECT_EQ(loaded.Sharpness, saved.Sharpness);
    EXPECT_EQ(memory_.open(), 0u);
    ExpectNoFile();
}

}  // namespace
}  // namespace tr917::test
