// SPDX-License-Identifier: MIT
// The registry calls of the stored settings' load and save: exactly one
// create of the settings key where it exists; where its parents are missing
// (STATUS_OBJECT_NAME_NOT_FOUND), its ancestors from the top down with the
// same arguments, each closed, then the key once more; and any other
// status, or a failure on the way, ends the load or save with no further
// call and no handle left open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "params/params.h"
#include "platform/kernel_inputs.h"
#include "scripted_registry.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Values;
using tr917::NTSTATUS;

const std::string kRoot = "\\Registry\\Machine";
const std::string kSoftware = kRoot + "\\Software";
const std::string kVendor = kSoftware + "\\Quillmere";
const std::string kKey = kVendor + "\\TR917";

// The seven stored settings, in the order in which both operations take them.
const std::vector<std::string> kNames = {"Color",        "Sharpness", "ChromaFilter",
                                         "LumaFilter",   "OutputFormat", "ScanSizeX",
                                         "ScanSizeY"};

EncoderState Settings() {
    EncoderState state{};
    state.Color = 40;
    state.Sharpness = 2;
    state.ChromaFilter = 1;
    state.LumaFilter = 3;
    state.OutputFormat = 2;
    state.EncoderOption = 9;
    state.ScanSizeX = 91;
    state.ScanSizeY = 92;
    return state;
}

std::vector<std::string> Body(bool save) {
    const EncoderState state = Settings();
    const int64_t values[] = {state.Color,        state.Sharpness, state.ChromaFilter,
                               state.LumaFilter,   state.OutputFormat, state.ScanSizeX,
                               state.ScanSizeY};
    std::vector<std::string> body;
    for (size_t i = 0; i < kNames.size(); ++i) {
        body.push_back(save ? "set " + kNames[i] + " " + std::to_string(values[i])
                            : "query " + kNames[i]);
    }
    return body;
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<std::string, std::vector<NTSTATUS>>> creates;
    std::vector<std::string> opening;  // the calls up to the body
    bool opened;                       // the body and the key's close follow
};

const KeyCase kKeyCases[] = {
    {"KeyExists", {}, {"create " + kKey}, true},
    {"ParentsMissing",
     {{kKey, {tr917::STATUS_OBJECT_NAME_NOT_FOUND}}},
     {"create " + kKey, "create " + kSoftware, "close " + kSoftware, "create " + kVendor,
      "close " + kVendor, "create " + kKey},
     true},
    {"AnotherStatusEndsIt", {{kKey, {tr917::STATUS_ACCESS_DENIED}}}, {"create " + kKey}, false},
    {"FirstAncestorFails",
     {{kKey, {tr917::STATUS_OBJECT_NAME_NOT_FOUND}}, {kSoftware, {tr917::STATUS_ACCESS_DENIED}}},
     {"create " + kKey, "create " + kSoftware},
     false},
    {"SecondAncestorFails",
     {{kKey, {tr917::STATUS_OBJECT_NAME_NOT_FOUND}},
      {kVendor, {tr917::STATUS_OBJECT_NAME_NOT_FOUND}}},
     {"create " + kKey, "create " + kSoftware, "close " + kSoftware, "create " + kVendor},
     false},
    {"KeyStillFailsAfterItsAncestors",
     {{kKey, {tr917::STATUS_OBJECT_NAME_NOT_FOUND, tr917::STATUS_ACCESS_DENIED}}},
     {"create " + kKey, "create " + kSoftware, "close " + kSoftware, "create " + kVendor,
      "close " + kVendor, "create " + kKey},
     false},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

struct Operation {
    const char* name;
    bool save;
};

void PrintTo(const Operation& o, std::ostream* os) { *os << o.name; }

void ScriptRegistry(const KeyCase& c) {
    scripted::Reset();
    for (const auto& [path, statuses] : c.creates) {
        scripted::ScriptCreates(path, statuses);
    }
    for (size_t i = 0; i < kNames.size(); ++i) {
        scripted::SetValue(kNames[i], 1000 + static_cast<uint32_t>(i));
    }
}

// Every test ends with the kernel's verdict on the arguments it was given.
class KernelInputsChecked {
protected:
    KernelInputsChecked() { (void)tr917::kernel_inputs::TakeRefusals(); }
    ~KernelInputsChecked() { EXPECT_THAT(tr917::kernel_inputs::TakeRefusals(), IsEmpty()); }
};

class SettingsKeyTest
    : public ::testing::TestWithParam<std::tuple<KeyCase, Operation>>,
      protected KernelInputsChecked {
protected:
    void SetUp() override { ScriptRegistry(Case()); }
    const KeyCase& Case() const { return std::get<0>(GetParam()); }
    bool Save() const { return std::get<1>(GetParam()).save; }

    std::vector<std::string> Expected() const {
        std::vector<std::string> calls = Case().opening;
        if (Case().opened) {
            const std::vector<std::string> body = Body(Save());
            calls.insert(calls.end(), body.begin(), body.end());
            calls.push_back("close " + kKey);
        }
        return calls;
    }
};

TEST_P(SettingsKeyTest, MakesTheCallsOfItsCaseAndNoOther) {
    EncoderState state = Settings();
    if (Save()) {
        tr917::SaveSettings(&state);
    } else {
        tr917::LoadSettings(&state);
    }
    EXPECT_THAT(scripted::CallTexts(), ElementsAreArray(Expected()));
    EXPECT_EQ(scripted::OpenHandles(), 0u);
}

TEST_P(SettingsKeyTest, CreatesEveryKeyWithTheSettingsKeysArguments) {
    EncoderState state = Settings();
    Save() ? tr917::SaveSettings(&state) : tr917::LoadSettings(&state);
    for (const scripted::Call& call : scripted::Calls()) {
        if (call.text.rfind("create ", 0) != 0) continue;
        SCOPED_TRACE(call.text);
        EXPECT_EQ(call.access, tr917::KEY_READ | tr917::KEY_WRITE);
        EXPECT_EQ(call.attributes, tr917::OBJ_CASE_INSENSITIVE);
        EXPECT_EQ(call.options, tr917::REG_OPTION_NON_VOLATILE);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsKeyTest,
    ::testing::Combine(::testing::ValuesIn(kKeyCases),
                       Values(Operation{"Load", false}, Operation{"Save", true})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

class LoadTest : public ::testing::TestWithParam<KeyCase>, protected KernelInputsChecked {};

TEST_P(LoadTest, ChangesTheStoredSettingsOnlyWhenTheKeyOpened) {
    ScriptRegistry(GetParam());
    EncoderState state = Settings();
    tr917::LoadSettings(&state);
    EncoderState expected = Settings();
    if (GetParam().opened) {
        expected.Color = 1000;
        expected.Sharpness = 1001;
        expected.ChromaFilter = 1002;
        expected.LumaFilter = 1003;
        expected.OutputFormat = 1004;
        expected.ScanSizeX = 1005;
        expected.ScanSizeY = 1006;
    }
    EXPECT_EQ(state.Color, expected.Color);
    EXPECT_EQ(state.Sharpness, expected.Sharpness);
    EXPECT_EQ(state.ChromaFilter, expected.ChromaFilter);
    EXPECT_EQ(state.LumaFilter, expected.LumaFilter);
    EXPECT_EQ(state.OutputFormat, expected.OutputFormat);
    EXPECT_EQ(state.EncoderOption, 9);  // not stored
    EXPECT_EQ(state.ScanSizeX, expected.ScanSizeX);
    EXPECT_EQ(state.ScanSizeY, expected.ScanSizeY);
}

INSTANTIATE_TEST_SUITE_P(Keys, LoadTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills the stack below the caller with `pattern`, so that the frame of the
// next call starts out holding it rather than what an earlier test left:
// a field that the module forgets to set then reaches the kernel as the
// pattern, never as a lucky zero.
[[gnu::noinline]] void PaintStack(uint8_t pattern) {
    volatile uint8_t area[32768];
    for (size_t i = 0; i < sizeof area; ++i) {
        area[i] = pattern;
    }
}

class PaintedStackTest : public ::testing::TestWithParam<Operation>,
                         protected KernelInputsChecked {};

// With every create of the walk through the ancestors: each set of object
// attributes, each name and each value buffer is whole whatever the stack
// held.
TEST_P(PaintedStackTest, EveryArgumentIsSetWhateverTheStackHeld) {
    for (uint8_t pattern : {uint8_t{0xA5}, uint8_t{0xFF}, uint8_t{0x01}}) {
        SCOPED_TRACE(pattern);
        ScriptRegistry(kKeyCases[1]);  // ParentsMissing
        EncoderState state = Settings();
        PaintStack(pattern);
        GetParam().save ? tr917::SaveSettings(&state) : tr917::LoadSettings(&state);
        EXPECT_THAT(tr917::kernel_inputs::TakeRefusals(), IsEmpty());
        EXPECT_EQ(scripted::Calls().size(), kKeyCases[1].opening.size() + kNames.size() + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, PaintedStackTest,
                         Values(Operation{"Load", false}, Operation{"Save", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
