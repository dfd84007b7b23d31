// SPDX-License-Identifier: MIT
// A call and a register access are the same JSON object in tr917 program
// --json --trace, tr917 diff --json and the tuner's message of a change:
// every one read from the three is checked against one schema, each key
// with its type, those that must be there and those that may.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell_json.h"
#include "tuner.h"

namespace {

using json = nlohmann::json;

// Both predicates see JSON, but different parts of it: type is given the key's own value, required
// the whole object, so that whether a key must be there can depend on another key's value.
struct Key {
    std::function<bool(const json&)> type;
    // Whether an object must have it (else it may).
    std::function<bool(const json&)> required;
};

const auto kAlways = [](const json&) { return true; };
const auto kNever = [](const json&) { return false; };
// Signed and unsigned integers pass; a number written as a float, such as 2.0, does not.
const auto kInt = [](const json& v) { return v.is_number_integer(); };
const auto kBool = [](const json& v) { return v.is_boolean(); };
const auto kString = [](const json& v) { return v.is_string(); };
const auto kArray = [](const json& v) { return v.is_array(); };

const std::map<std::string, Key>& AccessSchema() {
    // Makes before and changed compulsory on a write only. A read that carries them still passes,
    // as long as their types fit.
    static const auto write = [](const json& a) { return a["op"] == "write"; };
    static const std::map<std::string, Key> schema = {
        {"call", {kInt, kAlways}},
        {"event", {[](const json& v) { return v == "access"; }, kAlways}},
        {"op", {[](const json& v) { return v == "read" || v == "write"; }, kAlways}},
        {"address", {kInt, kAlways}},
        {"reg", {kInt, kAlways}},
        {"value", {kInt, kAlways}},
        {"width", {kInt, kAlways}},
        {"ok", {kBool, kAlways}},
        {"before", {kInt, write}},
        {"changed", {kBool, write}},
        {"text", {kString, kAlways}},
        {"steps", {kArray, kNever}},
        {"kernel", {kArray, kNever}},
    };
    return schema;
}

// A call whose result is false must carry a hint; one that succeeded may have one or not.
const std::map<std::string, Key>& CallSchema() {
    static const std::map<std::string, Key> schema = {
        {"index", {kInt, kAlways}},
        {"entry", {kString, kAlways}},
        {"request", {kString, kAlways}},
        {"result", {kBool, kAlways}},
        {"state_before", {kString, kAlways}},
        {"state_after", {kString, kAlways}},
        {"standard_after", {[](const json& v) { return v.is_object(); }, kAlways}},
        {"accesses", {kInt, kAlways}},
        {"timing_reports", {kInt, kAlways}},
        {"violations", {kArray, kAlways}},
        {"block", {[](const json& v) { return v.is_object(); }, kNever}},
        {"hint", {kString, [](const json& c) { return c["result"] == false; }}},
        {"trace", {kArray, kNever}},
        {"read_back", {kBool, kNever}},  // the tuner's: the get after a change
    };
    return schema;
}

// Checks in two directions: each key of the object against the schema, then each rule of the
// schema against the object. The ASSERT leaves only this function, so the caller's loop goes on to
// its next object.
void ExpectFits(const json& object, const std::map<std::string, Key>& schema, const std::string& where) {
    ASSERT_TRUE(object.is_object()) << where;
    for (const auto& [key, value] : object.items()) {
        const auto known = schema.find(key);
        EXPECT_NE(known, schema.end()) << where << ": unknown key " << key << " in " << object.dump();
        // The EXPECT above does not stop at an unknown key, so the end iterator must be kept from
        // being dereferenced here.
        if (known != schema.end()) EXPECT_TRUE(known->second.type(value)) << where << ": " << key << " in " << object.dump();
    }
    // The first loop sees only keys that are present. A write without before gets through it and
    // fails here, while a read without before passes both.
    for (const auto& [key, rule] : schema) {
        if (rule.required(object)) EXPECT_TRUE(object.contains(key)) << where << ": no " << key << " in " << object.dump();
    }
}

// The tool's path is quoted for the shell, but args is not, so the shell splits it into separate
// options.
json RunJson(const std::string& args) {
    return tuner_test::ShellJson(std::string("'") + TR917_TOOL_PATH + "' " + args + " 2>/dev/null");
}

// Accesses and calls of every kind: reads and writes, a full pass, a call
// that returned FALSE.
TEST(JsonSchemaTest, CallsAndAccessesAreOneSchemaInProgramDiffAndTune) {
    std::vector<std::pair<std::string, json>> calls;
    std::vector<std::pair<std::string, json>> accesses;
    const json program = RunJson("program --json --trace --then standard=ntsc-m --then output-format=9");
    // Looking up a key in a const value that is not an object throws, so the test stops here
    // first.
    ASSERT_TRUE(program.is_object());
    for (const json& call : program["calls"]) {
        calls.emplace_back("program", call);
        for (const json& e : call["trace"]) {
            // A trace may hold other events, which the access schema would reject by its event
            // key.
            if (e["event"] == "access") accesses.emplace_back("program", e);
        }
    }
    const json diff = RunJson("diff --json -- --standard ntsc-m");
    ASSERT_TRUE(diff.is_object());
    // Here the accesses are a list of their own at the top level, not nested in each call's trace.
    for (const json& call : diff["change"]["calls"]) calls.emplace_back("diff", call);
    for (const json& a : diff["accesses"]) accesses.emplace_back("diff", a);

    tool::RunOptions start;
    start.module = TR917_MODULE_PATH;
    tool::Run run = tool::StartRun(start, TvOn, "tr917 tune");
    tool::Tuner tuner(start, std::move(run));
    for (const json& change : {json{{"field", "standard"}, {"value", "ntsc-m"}},
                               json{{"field", "output_format"}, {"value", 2}}}) {
        // Change returns an error or nothing, so a refused change ends the test before Delta is
        // read.
        ASSERT_FALSE(tuner.Change(change));
        const json delta = json::parse(tuner.Delta());
        for (const json& call : delta["last"]["calls"]) calls.emplace_back("tune", call);
        for (const json& a : delta["last"]["accesses"]) accesses.emplace_back("tune", a);
    }
    std::map<std::string, int> reads;
    std::map<std::string, int> writes;
    for (const auto& [where, a] : accesses) {
        ExpectFits(a, AccessSchema(), where);
        (a["op"] == "read" ? reads : writes)[where]++;
    }
    for (const auto& [where, c] : calls) ExpectFits(c, CallSchema(), where);
    // Each of the three gave reads and writes to check.
    for (const char* where : {"program", "diff", "tune"}) {
        // Empty lists would pass the loops above unchecked. A source that gave no reads has no
        // entry in the map, and the lookup then makes one of 0, which fails.
        EXPECT_GT(reads[where], 0) << where;
        EXPECT_GT(writes[where], 0) << where;
    }
}

}  // namespace
