// SPDX-License-Identifier: MIT
// The registry stand-in's five services: their statuses, the query buffer
// rules, key paths, where the hive lies, and when it is written.
#include <grp.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hive_fixture.h"
#include "platform/kernel_inputs.h"

namespace tr917::test {
namespace {

using ::testing::ElementsAre;

// Offset of Data rather than sizeof: the three ULONGs before it take 12 bytes, while sizeof would
// also count the one-byte array and its padding.
constexpr ULONG kHeaderSize = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);

// Both lengths count bytes, not characters: five UTF-16 units give Length 10, and the final zero
// brings MaximumLength to 12.
TEST(RtlInitUnicodeString, CountsBytesWithoutAndWithTheFinalZero) {
    const char16_t text[] = u"TR917";
    UNICODE_STRING s;
    RtlInitUnicodeString(&s, text);
    EXPECT_EQ(s.Length, 10);
    EXPECT_EQ(s.MaximumLength, 12);
    // The pointers must be the same: the string borrows the caller's text, so that text has to
    // outlive it.
    EXPECT_EQ(s.Buffer, text);
    // A null source is allowed and has to clear what the first call left behind.
    RtlInitUnicodeString(&s, nullptr);
    EXPECT_EQ(s.Length, 0);
    EXPECT_EQ(s.MaximumLength, 0);
    EXPECT_EQ(s.Buffer, nullptr);
}

// A key whose parent, the machine hive's first level, always exists.
constexpr char16_t kKeyBelowSoftware[] = u"\\Registry\\Machine\\Software\\TR917";

// As in the kernel, a create makes only the last level of the path: a key
// whose parent is missing is not created, and nothing is written.
TEST_F(RegistryTest, CreateMakesOnlyTheLastLevelOfThePath) {
    {
        // A Key without arguments opens the settings key. Its parent Quillmere does not exist yet,
        // so the create is refused.
        Key key;
        EXPECT_EQ(key.status(), STATUS_OBJECT_NAME_NOT_FOUND);
    }
    EXPECT_FALSE(hive_.Exists());
    // One open in a sequence, with the disposition that tells a found key from a newly made one.
    struct Step {
        const char16_t* path;
        ULONG disposition;
    };
    // The order matters: Quillmere has to be made before the settings key below it can be. The
    // last step spells the same path in another case and must find the key just made.
    const Step steps[] = {
        {u"\\Registry\\Machine\\SOFTWARE", REG_OPENED_EXISTING_KEY},
        {u"\\Registry\\Machine\\System", REG_OPENED_EXISTING_KEY},
        {u"\\Registry\\Machine\\Software\\Quillmere", REG_CREATED_NEW_KEY},
        {kSettingsKernelPath, REG_CREATED_NEW_KEY},
        {u"\\Registry\\Machine\\Software\\QUILLMERE\\tr917", REG_OPENED_EXISTING_KEY},
    };
    // The Key lives for one round only. Kept open, it would hold the hive, and the next open by
    // this thread would fail.
    for (const Step& step : steps) {
        Key key(step.path);
        ASSERT_EQ(key.status(), STATUS_SUCCESS);
        EXPECT_EQ(key.disposition(), step.disposition);
    }
    // Two sections for five opens: the two first-level keys and the reopened key leave no trace,
    // and the new keys keep the spelling of the path that made them.
    EXPECT_EQ(hive_.Read(), HiveText({"", "[HKEY_LOCAL_MACHINE\\Software\\Quillmere]", "",
                                      "[HKEY_LOCAL_MACHINE\\Software\\Quillmere\\TR917]", ""}));
}

// The first level of the machine hive is opened without being written.
TEST_F(RegistryTest, OpenOfTheMachinesFirstLevelWritesNothing) {
    Key key(u"\\Registry\\Machine\\Software");
    ASSERT_EQ(key.status(), STATUS_SUCCESS);
    EXPECT_EQ(key.disposition(), REG_OPENED_EXISTING_KEY);
    EXPECT_FALSE(hive_.Exists());
}

// A section for Sub implies the keys above it, so the settings key counts as existing although it
// has no section of its own. Opening it must not add one.
TEST_F(RegistryTest, KeyWithOnlySubkeysExistsAndIsNotRewritten) {
    const std::string text = HiveText({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917\\Sub]"});
    hive_.Write(text);
    {
        Key key;
        ASSERT_EQ(key.status(), STATUS_SUCCESS);
        EXPECT_EQ(key.disposition(), REG_OPENED_EXISTING_KEY);
    }
    EXPECT_EQ(hive_.Read(), text);
}

// Query of a value with 8 data bytes into buffers of every interesting size.
// As Wine's kernel does, the record is filled as far as the buffer goes.
struct QueryCase {
    // The length told to the query; the real buffer is 64 bytes in each case.
    ULONG length;
    NTSTATUS status;
};

// GoogleTest finds this overload by the argument's type and prints the length in failure messages
// instead of the struct's raw bytes.
void PrintTo(const QueryCase& c, std::ostream* os) { *os << "length " << c.length; }

// Joins the hive fixture with a parameter, so that a TEST_P body can use both hive_ and
// GetParam().
class QueryBufferTest : public RegistryTest, public ::testing::WithParamInterface<QueryCase> {};

// Compares the whole 64-byte buffer with a record built by hand and cut at the offered length.
// That checks the copied part and the untouched rest in one step.
TEST_P(QueryBufferTest, FillsWhatFitsAndReportsTheNeededLength) {
    const QueryCase& c = GetParam();
    hive_.Write(HiveText({"", kSettingsSection,
                          "\"Eight\"=hex(b):01,02,03,04,05,06,07,08"}));
    Key key;
    ASSERT_EQ(key.status(), STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Eight");
    // The fill value makes a write past the offered length visible, since those bytes must still
    // be 0xCC afterwards.
    std::vector<uint8_t> buffer(64, 0xCC);
    ULONG needed = 0;
    EXPECT_EQ(ZwQueryValueKey(key.handle(), &name, KeyValuePartialInformation, buffer.data(),
                              c.length, &needed),
              c.status);
    // The full need, 12 + 8 = 20 bytes, is reported whatever length was offered, even 0, so a
    // caller can size its next buffer from it.
    EXPECT_EQ(needed, kHeaderSize + 8);
    // The record as little-endian bytes: title index 0, the type, data length 8, then the eight
    // data bytes.
    const std::vector<uint8_t> record = {0, 0, 0, 0, REG_QWORD, 0, 0, 0, 8, 0, 0, 0,
                                         1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> expected(64, 0xCC);
    // With length 5 the four zero bytes and the type's low byte are expected; with length 64 the
    // copy stops at the record's own 20 bytes.
    std::copy_n(record.begin(), std::min<size_t>(c.length, record.size()), expected.begin());
    EXPECT_EQ(buffer, expected);
}

// The lengths sit on both sides of the two limits. At 11 the 12-byte header does not fit, which is
// "too small"; from 12 to 19 the header fits but the data is cut, which is "overflow"; from 20 on
// the query succeeds.
INSTANTIATE_TEST_SUITE_P(
    Lengths, QueryBufferTest,
    ::testing::Values(QueryCase{0, STATUS_BUFFER_TOO_SMALL}, QueryCase{5, STATUS_BUFFER_TOO_SMALL},
                      QueryCase{11, STATUS_BUFFER_TOO_SMALL}, QueryCase{12, STATUS_BUFFER_OVERFLOW},
                      QueryCase{19, STATUS_BUFFER_OVERFLOW}, QueryCase{20, STATUS_SUCCESS},
                      QueryCase{64, STATUS_SUCCESS}));

// A create below a missing parent gives this same status. The key used here has a parent that
// exists, so the status speaks of the value.
TEST_F(RegistryTest, QueryOfAMissingValueIsNotFound) {
    Key key(kKeyBelowSoftware);
    ULONG type = 0;
    std::vector<uint8_t> data;
    EXPECT_EQ(key.Query(u"Color", &type, &data), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(RegistryTest, QueryAsksForPartialInformationOnly) {
    Key key(kKeyBelowSoftware);
    ASSERT_EQ(key.SetDword(u"Color", 5), STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Color");
    uint8_t buffer[64];
    ULONG needed = 0;
    EXPECT_EQ(ZwQueryValueKey(key.handle(), &name, KeyValueFullInformation, buffer, sizeof buffer,
                              &needed),
              STATUS_INVALID_PARAMETER);
}

// The key is still open, so the value comes from what the handle has pending, not from a finished
// write. The query spells the name in another case to show that lookup ignores it.
TEST_F(RegistryTest, SetThenQueryOnOneHandleGivesTheValueBack) {
    Key key(kKeyBelowSoftware);
    const uint8_t blob[] = {9, 8, 7};
    ASSERT_EQ(key.Set(u"Blob", REG_BINARY, blob, sizeof blob), STATUS_SUCCESS);
    ULONG type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(key.Query(u"BLOB", &type, &data), STATUS_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_THAT(data, ElementsAre(9, 8, 7));
}

TEST_F(RegistryTest, ClosedOrUnknownHandlesAreInvalid) {
    Key key(kKeyBelowSoftware);
    ASSERT_EQ(key.status(), STATUS_SUCCESS);
    // The raw value is kept aside so that the services can be called with it after the close.
    const HANDLE handle = key.handle();
    ASSERT_EQ(key.Close(), STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Color");
    uint32_t word = 0;
    ULONG needed = 0;
    // A second close of the same value must be reported, not taken as done.
    EXPECT_EQ(ZwClose(handle), STATUS_INVALID_HANDLE);
    EXPECT_EQ(ZwSetValueKey(handle, &name, 0, REG_DWORD, &word, 4), STATUS_INVALID_HANDLE);
    // Four bytes could not hold the 12-byte header, so STATUS_INVALID_HANDLE also shows that the
    // handle is judged before the buffer's size.
    EXPECT_EQ(ZwQueryValueKey(handle, &name, KeyValuePartialInformation, &word, 4, &needed),
              STATUS_INVALID_HANDLE);
    EXPECT_EQ(ZwClose(nullptr), STATUS_INVALID_HANDLE);
}

// Rights are fixed when the key is opened and checked on each later call, in both directions: a
// reader may not set and a setter may not query.
TEST_F(RegistryTest, AccessRightsOfTheHandleAreEnforced) {
    hive_.Write(HiveText({"", kSettingsSection, "\"Color\"=dword:00000001"}));
    ULONG type = 0;
    std::vector<uint8_t> data;
    {
        // The block closes the reader before the writer opens; the same thread cannot hold the
        // hive twice.
        Key reader(kSettingsKernelPath, KEY_READ);
        ASSERT_EQ(reader.status(), STATUS_SUCCESS);
        EXPECT_EQ(reader.Query(u"Color", &type, &data), STATUS_SUCCESS);
        EXPECT_EQ(reader.SetDword(u"Color", 2), STATUS_ACCESS_DENIED);
    }
    // KEY_SET_VALUE alone does not include the right to query, so a handle that can change Color
    // still cannot read it.
    Key writer(kSettingsKernelPath, KEY_SET_VALUE);
    ASSERT_EQ(writer.status(), STATUS_SUCCESS);
    EXPECT_EQ(writer.Query(u"Color", &type, &data), STATUS_ACCESS_DENIED);
    EXPECT_EQ(writer.SetDword(u"Color", 2), STATUS_SUCCESS);
}

// Starts from valid attributes and breaks one thing per call, so a failure can be traced to that
// one argument.
TEST_F(RegistryTest, CreateChecksItsArguments) {
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, kSettingsKernelPath);
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &path;
    HANDLE handle = nullptr;
    ULONG disposition = 0;

    // Changes go into copies, which leaves the valid attributes intact for the calls that follow.
    OBJECT_ATTRIBUTES shortAttributes = attributes;
    shortAttributes.Length = sizeof attributes - 4;
    EXPECT_EQ(ZwCreateKey(&handle, KEY_READ, &shortAttributes, 0, nullptr, 0, &disposition),
              STATUS_INVALID_PARAMETER);
    OBJECT_ATTRIBUTES relative = attributes;
    // Any value but null will do: names relative to an open key are not supported, so the handle
    // is not looked up.
    relative.RootDirectory = reinterpret_cast<HANDLE>(4);
    EXPECT_EQ(ZwCreateKey(&handle, KEY_READ, &relative, 0, nullptr, 0, &disposition),
              STATUS_INVALID_PARAMETER);
    // Volatile is an option the kernel knows, but it is refused here, unlike 0x10 in the table
    // below, which lies outside the known bits.
    EXPECT_EQ(ZwCreateKey(&handle, KEY_READ, &attributes, 0, nullptr, 1 /* volatile */, &disposition),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ZwCreateKey(nullptr, KEY_READ, &attributes, 0, nullptr, 0, &disposition),
              STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(hive_.Exists());
}

// Every field the kernel reads, one wrong at a time: the call fails with
// STATUS_INVALID_PARAMETER, names the field, and touches no hive.
struct InputCase {
    // Shown by SCOPED_TRACE when a check fails, since the cases share one test.
    const char* what;
    // Gets valid attributes and the string their ObjectName points to. Changing the string
    // therefore also changes what a create sees.
    std::function<NTSTATUS(OBJECT_ATTRIBUTES&, UNICODE_STRING&)> call;
    const char* refusal;  // a part of the refusal's text
};

// For calls that are expected to fail: the handle is dropped, so a success would leave the key
// open and the hive held. The disposition pointer is optional and passed as null.
NTSTATUS Create(OBJECT_ATTRIBUTES& a) {
    HANDLE handle = nullptr;
    return ZwCreateKey(&handle, KEY_READ, &a, 0, nullptr, 0, nullptr);
}

// The calls on values use handle 4, which was not opened. They must still end in
// STATUS_INVALID_PARAMETER and not STATUS_INVALID_HANDLE, so the arguments have to be checked
// before the handle is looked up.
const InputCase kInputCases[] = {
    {"no key handle", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         return ZwCreateKey(nullptr, KEY_READ, &a, 0, nullptr, 0, nullptr); }, "KeyHandle is null"},
    {"no attributes", [](OBJECT_ATTRIBUTES&, UNICODE_STRING&) {
         HANDLE h = nullptr; return ZwCreateKey(&h, KEY_READ, nullptr, 0, nullptr, 0, nullptr); },
     "ObjectAttributes is null"},
    {"short Length", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         a.Length -= 4; return Create(a); }, "ObjectAttributes->Length"},
    {"a root directory", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         a.RootDirectory = reinterpret_cast<HANDLE>(4); return Create(a); }, "RootDirectory"},
    {"an attribute bit the kernel does not know", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         // The message shows the whole field: the bad bit 0x00010000 together with
         // OBJ_CASE_INSENSITIVE, 0x40, which the test sets beforehand.
         a.Attributes |= 0x00010000; return Create(a); }, "Attributes 0x00010040"},
    {"a security descriptor", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         // The address only has to be non-null; the attributes themselves are at hand for that.
         a.SecurityDescriptor = &a; return Create(a); }, "SecurityDescriptor"},
    {"a quality of service", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         a.SecurityQualityOfService = &a; return Create(a); }, "SecurityQualityOfService"},
    {"no object name", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         a.ObjectName = nullptr; return Create(a); }, "ObjectName is null"},
    {"an odd name length", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING& n) {
         n.Length = 7; return Create(a); }, "ObjectName->Length 7 is odd"},
    {"a name longer than its maximum", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING& n) {
         // Adding two keeps the length even, so the odd-length rule cannot be what refuses it. The
         // sum is an int and needs the cast back to USHORT.
         n.Length = static_cast<USHORT>(n.MaximumLength + 2); return Create(a); },
     "is above MaximumLength"},
    {"a name without a buffer", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING& n) {
         // Length stays as it was, so the string claims text that it has no buffer for.
         n.Buffer = nullptr; return Create(a); }, "ObjectName->Buffer is null"},
    {"a class with an odd length", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING& n) {
         // The class gets a changed copy, so the object name stays valid and the refusal can only
         // concern Class.
         UNICODE_STRING c = n; c.Length = 3; HANDLE h = nullptr;
         return ZwCreateKey(&h, KEY_READ, &a, 0, &c, 0, nullptr); }, "Class->Length 3"},
    {"a query without a result length", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         uint8_t b[16]; return ZwQueryValueKey(reinterpret_cast<HANDLE>(4), &n,
                                               KeyValuePartialInformation, b, sizeof b, nullptr); },
     "ResultLength is null"},
    {"a query of a length without a buffer", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         // The result length is given here, so the null buffer with a nonzero length is the one
         // fault.
         ULONG r = 0; return ZwQueryValueKey(reinterpret_cast<HANDLE>(4), &n,
                                             KeyValuePartialInformation, nullptr, 16, &r); },
     "KeyValueInformation is null with Length 16"},
    {"a query of an odd name", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         uint8_t b[16]; ULONG r = 0; n.Length = 1;
         return ZwQueryValueKey(reinterpret_cast<HANDLE>(4), &n, KeyValuePartialInformation, b,
                                sizeof b, &r); }, "ValueName->Length 1 is odd"},
    {"a set of a size without data", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         return ZwSetValueKey(reinterpret_cast<HANDLE>(4), &n, 0, REG_DWORD, nullptr, 4); },
     "Data is null with DataSize 4"},
    {"a set of a name without a buffer", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         uint32_t d = 0; n.Buffer = nullptr;
         return ZwSetValueKey(reinterpret_cast<HANDLE>(4), &n, 0, REG_DWORD, &d, 4); },
     "ValueName->Buffer is null"},
    // What the kernel takes but drivers are told to pass as 0.
    {"a create with a title index", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         HANDLE h = nullptr; return ZwCreateKey(&h, KEY_READ, &a, 1, nullptr, 0, nullptr); },
     "ZwCreateKey: TitleIndex 1 is not 0"},
    {"a set with a title index", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         uint32_t d = 0;
         return ZwSetValueKey(reinterpret_cast<HANDLE>(4), &n, 1, REG_DWORD, &d, 4); },
     "ZwSetValueKey: TitleIndex 1 is not 0"},
    {"a create asking for no right", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         HANDLE h = nullptr; return ZwCreateKey(&h, 0, &a, 0, nullptr, 0, nullptr); },
     "DesiredAccess 0x00000000 asks for no right"},
    {"a create asking for a right keys do not have", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         HANDLE h = nullptr;
         // KEY_READ is 0x00020019; with the extra bit 0x00000400 it becomes the 0x00020419 in the
         // message.
         return ZwCreateKey(&h, KEY_READ | 0x00000400, &a, 0, nullptr, 0, nullptr); },
     "DesiredAccess 0x00020419 has bits outside"},
    {"a create option the kernel does not know", [](OBJECT_ATTRIBUTES& a, UNICODE_STRING&) {
         // 0x10 is the first bit above the mask 0x0000000F.
         HANDLE h = nullptr; return ZwCreateKey(&h, KEY_READ, &a, 0, nullptr, 0x10, nullptr); },
     "CreateOptions 0x00000010 has bits outside 0x0000000F"},
    {"a query of an information class the kernel does not know",
     [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         uint8_t b[16]; ULONG r = 0;
         // The first number past the known classes 0 to 5; the cast is needed because the
         // enumeration has no name for it.
         return ZwQueryValueKey(reinterpret_cast<HANDLE>(4), &n,
                                static_cast<KEY_VALUE_INFORMATION_CLASS>(6), b, sizeof b, &r); },
     "KeyValueInformationClass 6 is not one of 0 to 5"},
    {"a set of a type the platform does not define", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         // REG_QWORD, 11, is the highest type, so 12 is the first one beyond it.
         uint32_t d = 0; return ZwSetValueKey(reinterpret_cast<HANDLE>(4), &n, 0, 12, &d, 4); },
     "Type 12 is not a value type"},
    {"a set of a REG_DWORD of two bytes", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         uint32_t d = 0;
         // Fixed-size types must come with their exact size; the type 4 in the message is
         // REG_DWORD.
         return ZwSetValueKey(reinterpret_cast<HANDLE>(4), &n, 0, REG_DWORD, &d, 2); },
     "DataSize 2 of a value of type 4 is not 4"},
    {"a set of a REG_QWORD of four bytes", [](OBJECT_ATTRIBUTES&, UNICODE_STRING& n) {
         uint32_t d = 0;
         return ZwSetValueKey(reinterpret_cast<HANDLE>(4), &n, 0, REG_QWORD, &d, 4); },
     "DataSize 4 of a value of type 11 is not 8"},
};

// Runs each case on fresh arguments and expects exactly one refusal that names the fault. Refusals
// left over from earlier work are taken out first, as they would upset the count.
TEST_F(RegistryTest, RefusesWhatTheKernelWouldRefuseOrFollow) {
    (void)kernel_inputs::TakeRefusals();
    for (const InputCase& c : kInputCases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each case, because the call changes the string and the attributes in place.
        UNICODE_STRING path;
        RtlInitUnicodeString(&path, kKeyBelowSoftware);
        OBJECT_ATTRIBUTES attributes{};
        attributes.Length = sizeof attributes;
        attributes.ObjectName = &path;
        attributes.Attributes = OBJ_CASE_INSENSITIVE;
        EXPECT_EQ(c.call(attributes, path), STATUS_INVALID_PARAMETER);
        const std::vector<std::string> refusals = kernel_inputs::TakeRefusals();
        // An ASSERT, since the next line reads element 0 and must not run on an empty list.
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_THAT(refusals[0], ::testing::HasSubstr(c.refusal));
    }
    EXPECT_FALSE(hive_.Exists());
    // The same arguments made whole are taken.
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, kKeyBelowSoftware);
    // The fields in order: length, root directory, name, attributes, security descriptor, quality
    // of service. This is the loop's starting state, which shows that the refusals came from the
    // changes alone.
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &path, OBJ_CASE_INSENSITIVE,
                                 nullptr, nullptr};
    HANDLE handle = nullptr;
    ASSERT_EQ(ZwCreateKey(&handle, KEY_READ, &attributes, 0, nullptr, 0, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(handle), STATUS_SUCCESS);
    EXPECT_THAT(kernel_inputs::TakeRefusals(), ::testing::IsEmpty());
}

// A thread that opens a key while it holds another one would wait for its
// own lock of the hive for ever: the open fails at once and says why. Another
// thread still waits its turn and gets the key once the first is closed.
TEST_F(RegistryTest, AnOpenByTheThreadThatHoldsTheHiveFailsInsteadOfWaiting) {
    (void)kernel_inputs::TakeRefusals();
    // Stays open across the second open and the start of the other thread; its close further down
    // is what lets that thread go on.
    Key first(kKeyBelowSoftware);
    ASSERT_EQ(first.status(), STATUS_SUCCESS);
    {
        Key second(kKeyBelowSoftware);
        EXPECT_EQ(second.status(), kernel_inputs::kStatusPossibleDeadlock);
        // A failed open leaves no handle, so the end of this block has nothing of the hive to give
        // back.
        EXPECT_EQ(second.handle(), nullptr);
    }
    EXPECT_THAT(kernel_inputs::TakeRefusals(),
                ElementsAre(::testing::HasSubstr("this thread still holds the hive")));

    // Starts as a failure, so that a thread that stored nothing could not pass for a success.
    NTSTATUS other = STATUS_REGISTRY_IO_FAILED;
    // The temporary Key lives until the end of the statement: it opens, its status is copied, and
    // it closes inside the thread. The result is read after join, so the two threads do not race
    // for it.
    std::thread waiting([&] { other = Key(kKeyBelowSoftware).status(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach the lock
    EXPECT_EQ(first.Close(), STATUS_SUCCESS);
    waiting.join();
    EXPECT_EQ(other, STATUS_SUCCESS);
    EXPECT_EQ(Key(kKeyBelowSoftware).status(), STATUS_SUCCESS);  // the thread's own hold ended
    // Waiting for another thread is normal and must not be recorded as a refusal.
    EXPECT_THAT(kernel_inputs::TakeRefusals(), ::testing::IsEmpty());
}

struct PathCase {
    // Also used as the test's name suffix, so it has to consist of letters and digits.
    const char* label;
    const char16_t* kernelPath;
    NTSTATUS status;
    const char* section;  // the key's section in the new hive, on success
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.label; }

class KeyPathTest : public RegistryTest, public ::testing::WithParamInterface<PathCase> {};

// Each path is opened against a folder without a hive, so what lies there afterwards comes from
// this one open.
TEST_P(KeyPathTest, MapsToTheHivesKeyOrFailsWithoutWriting) {
    const PathCase& c = GetParam();
    Key key(c.kernelPath);
    EXPECT_EQ(key.status(), c.status);
    if (c.status == STATUS_SUCCESS) {
        // The key is still open at this point: a new key's section is written at the create, while
        // set values wait for the close.
        EXPECT_EQ(hive_.Read(),
                  "Windows Registry Editor Version 5.00\n\n" + std::string(c.section) + "\n\n");
    } else {
        // The folder must be wholly empty: a refused path leaves neither a hive nor a lock file.
        EXPECT_THAT(hive_.Listing(), ElementsAre());
    }
}

// Roots match without regard to case and are written in their standard spelling, while the names
// below keep the caller's. "Machines" guards against a match by prefix, and a lone surrogate is
// refused because it is not valid UTF-16.
INSTANTIATE_TEST_SUITE_P(
    KernelPaths, KeyPathTest,
    ::testing::Values(
        PathCase{"Machine", u"\\Registry\\Machine\\Software\\X", STATUS_SUCCESS,
                 "[HKEY_LOCAL_MACHINE\\Software\\X]"},
        PathCase{"User", u"\\Registry\\User\\S-1", STATUS_SUCCESS, "[HKEY_USERS\\S-1]"},
        PathCase{"RootWithoutCase", u"\\REGISTRY\\machine\\A", STATUS_SUCCESS,
                 "[HKEY_LOCAL_MACHINE\\A]"},
        PathCase{"NotAbsolute", u"Registry\\Machine\\A", STATUS_OBJECT_PATH_SYNTAX_BAD, ""},
        PathCase{"OtherObjectTree", u"\\Device\\A", STATUS_OBJECT_PATH_NOT_FOUND, ""},
        PathCase{"UnknownRoot", u"\\Registry\\Machines\\A", STATUS_OBJECT_PATH_NOT_FOUND, ""},
        PathCase{"RootItself", u"\\Registry\\Machine", STATUS_ACCESS_DENIED, ""},
        PathCase{"EmptyName", u"\\Registry\\Machine\\A\\\\B", STATUS_OBJECT_NAME_INVALID, ""},
        PathCase{"TrailingBackslash", u"\\Registry\\Machine\\A\\", STATUS_OBJECT_NAME_INVALID, ""},
        PathCase{"LineBreakInName", u"\\Registry\\Machine\\A\nB", STATUS_OBJECT_NAME_INVALID, ""},
        PathCase{"LoneSurrogate", u"\\Registry\\Machine\\\xD800", STATUS_OBJECT_NAME_INVALID, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The section keeps the capitals found in the file, although the key was opened by a differently
// spelled path and then written.
TEST_F(RegistryTest, OpenOfAnExistingKeyUsesTheFilesSpelling) {
    hive_.Write(HiveText({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QUILLMERE\\tr917]"}));
    {
        Key key;
        ASSERT_EQ(key.status(), STATUS_SUCCESS);
        EXPECT_EQ(key.disposition(), REG_OPENED_EXISTING_KEY);
        ASSERT_EQ(key.SetDword(u"Color", 1), STATUS_SUCCESS);
    }
    EXPECT_EQ(hive_.Read(), HiveText({"", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QUILLMERE\\tr917]",
                                      "\"Color\"=dword:00000001"}));
}

// Only the data is replaced: setting "color" finds "COLOR" and must neither rename it nor add a
// second entry.
TEST_F(RegistryTest, ValueSetAgainKeepsTheSpellingOfItsName) {
    hive_.Write(HiveText({"", kSettingsSection, "\"COLOR\"=dword:00000001"}));
    {
        Key key;
        ASSERT_EQ(key.SetDword(u"color", 2), STATUS_SUCCESS);
    }
    EXPECT_EQ(hive_.Read(), HiveText({"", kSettingsSection,
                                      "\"COLOR\"=dword:00000002"}));
}

// The hive is written once, when the key is closed; closing without a set
// writes nothing.
TEST_F(RegistryTest, SetsReachTheFileWhenTheKeyIsClosed) {
    const std::string before = HiveText({"", kSettingsSection});
    hive_.Write(before);
    Key key;
    ASSERT_EQ(key.SetDword(u"Color", 3), STATUS_SUCCESS);
    // The set has succeeded, yet the file is unchanged; other readers of the file do not see it
    // before the close.
    EXPECT_EQ(hive_.Read(), before);
    // Closed by hand, both to check the status of the write and to free the hive for the reader
    // below.
    ASSERT_EQ(key.Close(), STATUS_SUCCESS);
    EXPECT_EQ(hive_.Read(), before + "\"Color\"=dword:00000003\n");
    Key reader;
    ASSERT_EQ(reader.Close(), STATUS_SUCCESS);
    EXPECT_EQ(hive_.Read(), before + "\"Color\"=dword:00000003\n");
}

// Opens the same key path three times while the variable changes from the first hive to another
// and back, and finds each hive's own value.
TEST_F(RegistryTest, TheHivesPathIsReadAtEveryOpen) {
    const std::string other = hive_.folder() + "/other.reg";
    {
        Key key(kKeyBelowSoftware);
        ASSERT_EQ(key.SetDword(u"Color", 1), STATUS_SUCCESS);
    }
    {
        // Declared before the Key and so destroyed after it: the key is closed while the variable
        // still names the other hive.
        const ScopedEnv env("TR917_HIVE", other.c_str());
        Key key(kKeyBelowSoftware);
        ASSERT_EQ(key.status(), STATUS_SUCCESS);
        // The first hive already holds this key, so "created" shows that the second file was
        // consulted.
        EXPECT_EQ(key.disposition(), REG_CREATED_NEW_KEY);
        ASSERT_EQ(key.SetDword(u"Color", 2), STATUS_SUCCESS);
    }
    Key key(kKeyBelowSoftware);
    ULONG type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(key.Query(u"Color", &type, &data), STATUS_SUCCESS);
    EXPECT_THAT(data, ElementsAre(1, 0, 0, 0));
    EXPECT_NE(ReadFile(other).find("\"Color\"=dword:00000002"), std::string::npos);
}

TEST_F(RegistryTest, AHiveReachedThroughALinkIsReplacedWhereItLies) {
    const std::string target = hive_.folder() + "/target.reg";
    // The target has to be a valid hive already; an empty file would not parse and the open would
    // fail.
    WriteFile(target, HiveText({""}));
    std::filesystem::create_symlink(target, hive_.path());
    {
        Key key(kKeyBelowSoftware);
        ASSERT_EQ(key.SetDword(u"Color", 4), STATUS_SUCCESS);
    }
    // Putting a new file in place under the link's own name would have turned the link into a
    // regular file and left the target stale.
    EXPECT_TRUE(std::filesystem::is_symlink(hive_.path()));
    EXPECT_NE(ReadFile(target).find("\"Color\"=dword:00000004"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The default hive, under the user's state folder.

struct DefaultCase {
    const char* label;
    const char* xdgStateHome;  // relative to the test's folder; null: unset
    const char* expected;      // the hive, relative to the test's folder
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.label; }

class DefaultHiveTest : public RegistryTest, public ::testing::WithParamInterface<DefaultCase> {};

// Points the environment at folders that do not exist yet, opens a key, and looks for the hive and
// the mode of its folder.
TEST_P(DefaultHiveTest, LiesUnderTheStateFolderWhichIsCreated) {
    const DefaultCase& c = GetParam();
    const std::string home = hive_.folder() + "/home";
    const std::string xdg =
        c.xdgStateHome == nullptr ? "" : hive_.folder() + "/" + c.xdgStateHome;
    // A null value unsets the variable, which is what sends the open to the default place.
    const ScopedEnv noHive("TR917_HIVE", nullptr);
    const ScopedEnv homeEnv("HOME", home.c_str());
    // Passes null and not the empty text above, so that the variable is really unset in that case.
    const ScopedEnv xdgEnv("XDG_STATE_HOME", c.xdgStateHome == nullptr ? nullptr : xdg.c_str());
    Key key(kKeyBelowSoftware);
    ASSERT_EQ(key.status(), STATUS_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_regular_file(hive_.folder() + "/" + c.expected));
    struct stat st {};
    ASSERT_EQ(::stat(std::filesystem::path(hive_.folder() + "/" + c.expected).parent_path().c_str(),
                     &st),
              0);
    // The mask drops the file type bits. The folder that holds the hive must be open to its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    StateFolder, DefaultHiveTest,
    ::testing::Values(DefaultCase{"XdgStateHome", "xdg/state", "xdg/state/tr917/machine.reg"},
                      DefaultCase{"HomeWhenXdgIsUnset", nullptr,
                                  "home/.local/state/tr917/machine.reg"}),
    [](const auto& info) { return std::string(info.param.label); });

// Falls back to HOME just as if XDG_STATE_HOME were unset; a relative path would otherwise depend
// on the working directory.
TEST_F(RegistryTest, ARelativeXdgStateHomeIsIgnored) {
    const std::string home = hive_.folder() + "/home";
    const ScopedEnv noHive("TR917_HIVE", "");  // empty counts as unset
    const ScopedEnv homeEnv("HOME", home.c_str());
    const ScopedEnv xdgEnv("XDG_STATE_HOME", "relative/state");
    Key key(kKeyBelowSoftware);
    ASSERT_EQ(key.status(), STATUS_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_regular_file(home + "/.local/state/tr917/machine.reg"));
}

// ---------------------------------------------------------------------------
// Places that cannot hold the hive: the open fails and nothing is written.

TEST_F(RegistryTest, AHivePathThatIsAFolderFailsTheOpen) {
    std::filesystem::create_directory(hive_.path());
    Key key;
    EXPECT_NE(key.status(), STATUS_SUCCESS);
    // The folder itself is the one entry, so no lock or temporary file was left beside it.
    EXPECT_THAT(hive_.Listing(), ElementsAre("machine.reg"));
    EXPECT_TRUE(std::filesystem::is_empty(hive_.path()));
}

TEST_F(RegistryTest, AHivePathEndingInASlashFailsTheOpen) {
    // The path names a folder and has no file name at its end.
    const ScopedEnv env("TR917_HIVE", (hive_.folder() + "/").c_str());
    Key key;
    EXPECT_NE(key.status(), STATUS_SUCCESS);
    EXPECT_THAT(hive_.Listing(), ElementsAre());
}

// A read-only folder, as an ordinary user sees it (root writes anywhere, so
// a child process running as root gives up its rights first).
int OpenInReadOnlyFolderAsUser(const std::string& folder) {
    // The result becomes the child's exit code: 0 when the open failed as it should, 1 when it
    // succeeded, 2 when root's rights could not be given up, 3 when the folder was still writable.
    if (::geteuid() == 0) {
        const gid_t nogroup = 65534;
        const uid_t nobody = 65534;
        // The order is needed: once setuid has given up root, the groups can no longer be changed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) {
            return 2;
        }
    }
    if (::access(folder.c_str(), W_OK) == 0) return 3;  // still writable: no test
    Key key;
    return key.status() == STATUS_SUCCESS ? 1 : 0;
}

// The parameter tells whether a lock file already lies beside the hive.
class ReadOnlyFolderTest : public RegistryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadOnlyFolderTest, FailsTheOpenAndWritesNothing) {
    const bool withLockFile = GetParam();
    const std::string text = HiveText({"", kSettingsSection});
    hive_.Write(text);
    // Without the file, a lock file cannot be created in the read-only folder. With one that
    // anybody may write, that obstacle is gone and the open must still fail.
    if (withLockFile) {
        WriteFile(hive_.path() + ".lock", "");
        ::chmod((hive_.path() + ".lock").c_str(), 0666);
    }
    // Taken after the lock file is made, so the later comparison covers it too.
    const std::vector<std::string> listing = hive_.Listing();
    ::chmod(hive_.folder().c_str(), 0555);
    // A child process is needed because rights given up by setuid cannot be taken back, and the
    // later tests need them.
    const int status = RunInChild([&] { return OpenInReadOnlyFolderAsUser(hive_.folder()); });
    ::chmod(hive_.folder().c_str(), 0700);
    // The folder is writable again by now, so leaving the test here or at the skip does not hinder
    // its removal.
    ASSERT_TRUE(WIFEXITED(status));
    // Codes 2 and 3 say that the conditions could not be set up, which is no verdict on the open.
    if (WEXITSTATUS(status) >= 2) GTEST_SKIP() << "cannot take the rights of an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the open succeeded";
    EXPECT_EQ(hive_.Listing(), listing);
    EXPECT_EQ(hive_.Read(), text);
}

INSTANTIATE_TEST_SUITE_P(LockFile, ReadOnlyFolderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Present" : "Absent"; });

}  // namespace
}  // namespace tr917::test
