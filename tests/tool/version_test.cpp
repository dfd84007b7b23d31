// SPDX-License-Identifier: MIT
// tr917 --version: the tool's and the module's version, and which
// libtr917.so was loaded and why (--module, TR917_MODULE, the build tree).
// The installed copy's order is checked by tests/install/check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using ::testing::HasSubstr;
using tool_test::RunTool;

// Checks what --version reports: the version of the tool, the version of the module and how the
// module file was found. Each case sets up one way of finding the module through arguments and
// environment, and the parameterised test compares the JSON with the expected found_by. Two plain
// tests cover the text form and a module path that does not exist.
struct VersionCase {
    const char* name;
    std::vector<std::string> args;
    tool_test::Env env;
    const char* foundBy;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, NamesTheVersionsAndTheModuleLoaded) {
    const VersionCase& c = GetParam();
    std::vector<std::string> args = {"--version", "--json"};
    // The case's arguments follow --version, so --module is also accepted after it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunTool(args, c.env);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = r.Json();
    EXPECT_EQ(json["command"], "version");
    EXPECT_EQ(json["version"], TR917_PROJECT_VERSION);
    EXPECT_EQ(json["module"]["version"], TR917_PROJECT_VERSION);  // the image's own note
    EXPECT_EQ(json["module"]["found_by"], c.foundBy);
    // The file is reported with the full version in its name, even when the path given does not
    // carry it.
    EXPECT_EQ(json["module"]["file"], std::string("libtr917.so.") + TR917_PROJECT_VERSION);
}

// RunTool does not clear TR917_MODULE, so the default case has to unset it, or a value from the
// developer's shell would decide. In the last case the variable names a file that does not exist,
// so the run can only succeed if --module is preferred.
INSTANTIATE_TEST_SUITE_P(
    Lookup, VersionTest,
    ::testing::Values(
        VersionCase{"BuildTreeByDefault", {}, {{"TR917_MODULE", std::nullopt}}, "build-tree"},
        VersionCase{"Environment", {}, {{"TR917_MODULE", TR917_MODULE_PATH}}, "environment"},
        VersionCase{"OptionBeforeEnvironment",
                    {"--module", TR917_MODULE_PATH},
                    {{"TR917_MODULE", "no/such/libtr917.so"}},
                    "option"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionText, FirstLineIsNameAndVersion) {
    const auto r = RunTool({"--version"}, {{"TR917_MODULE", std::nullopt}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::StartsWith(std::string("tr917 ") + TR917_PROJECT_VERSION +
                                             "\nmodule " + TR917_PROJECT_VERSION + "\nloaded "));
}

TEST(VersionText, AMissingModuleIsExitStatus1) {
    const auto r = RunTool({"--version", "--module", "no/such/libtr917.so"});
    EXPECT_EQ(r.status, 1);
    // The message repeats the path just as it was given.
    EXPECT_THAT(r.err, HasSubstr("'no/such/libtr917.so' is not a file"));
}

}  // namespace
