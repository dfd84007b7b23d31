// SPDX-License-Identifier: MIT
// A command line run through the shell, its standard output read as one
// JSON document: for the tests that run the tool as a user would.
#ifndef TR917_TESTS_TUNER_SHELL_JSON_H
#define TR917_TESTS_TUNER_SHELL_JSON_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tuner_test {

// The parsed standard output of `line`; a failure when it cannot be run,
// exits with a status above 1 (1: a call returned FALSE, which the tuner
// goes on after too) or prints no JSON document.
inline nlohmann::json ShellJson(const std::string& line) {
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << line;
        return nullptr;
    }
    std::string out;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << line;
    nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << line << "\n" << out;
    return doc;
}

}  // namespace tuner_test

#endif
