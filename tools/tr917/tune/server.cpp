// SPDX-License-Identifier: MIT
#include "server.h"

#include <fmt/format.h>

#include <boost/asio/signal_set.hpp>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <vector>

#include "admission.h"
#include "listener.h"
#include "shared_state.h"

namespace tool {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;

// The deepest nesting of arrays and objects in a JSON text, strings skipped.
int Depth(const std::string& text) {
    // For [{"a": "]"}] the result is 2, as the bracket inside the string is not counted.
    // Unbalanced text is not reported here; ParseBody refuses it as not JSON.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string. A backslash at the
            // very end moves i past the size, and the loop stops.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

// Looks at the raw text alone, and Apply calls it before ParseBody, so a body refused here is
// never parsed.
std::optional<ChangeError> CheckBody(const std::string& contentType, const std::string& body) {
    // Parameters are dropped: "Application/JSON ; charset=utf-8" is cut at the semicolon, loses
    // its trailing space and is lowered to "application/json". Without a semicolon, find gives
    // npos and the whole text is kept.
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    // The unsigned char matters: tolower is undefined for a negative char other than EOF.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (type != "application/json") {
        return ChangeError{"Content-Type",
                           fmt::format("Content-Type '{}' is refused; give application/json",
                                       contentType),
                           nullptr};
    }
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) {
        return ChangeError{"body", "the body begins with a byte-order mark; send plain UTF-8 JSON",
                           nullptr};
    }
    if (Depth(body) > kMaxBodyDepth) {
        return ChangeError{"body",
                           fmt::format("the body nests arrays and objects more than {} deep",
                                       kMaxBodyDepth),
                           nullptr};
    }
    return std::nullopt;
}

namespace {

// The text of each number of a JSON text that is read as a double, in the
// order of the text.
struct FloatTexts : nlohmann::json_sax<nlohmann::json> {
    std::vector<std::string> texts;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    // `text` is the number as written: 1.50 stays "1.50", though its double would print as 1.5. An
    // integer too large for 64 bits also arrives here, because the parser reads it as a double.
    bool number_float(number_float_t, const string_t& text) override {
        texts.push_back(text);
        return true;
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

}  // namespace

// Parses once with a callback that tracks its position on a stack, to find repeated keys and the
// paths of doubles. If `sent` is given and there are doubles, a second pass collects their texts.
std::optional<ChangeError> ParseBody(const std::string& body, std::string_view takes,
                                     nlohmann::json& parsed, SentNumbers* sent) {
    // The objects and arrays open at the point the parser has reached: an
    // object's keys so far, an array's elements so far.
    struct Open {
        bool object;
        std::set<std::string> keys;
        std::string key;
        // Counts finished elements, so it is also the index of the one being read.
        size_t elements = 0;
    };
    std::vector<Open> open;
    // Holds the first repeated key; later ones do not replace it.
    std::optional<ChangeError> twice;
    // "value[1].x": where the innermost object's key `key` stands.
    auto where = [&open](const std::string& key) {
        std::string path;
        // Stops short of the innermost object, whose key is the argument. In {"value": [0, {"x":
        // 1, "x": 2}]} the second x gives "value", then "[1]", then ".x".
        for (size_t i = 0; i + 1 < open.size(); ++i) {
            path += open[i].object ? (path.empty() ? "" : ".") + open[i].key
                                   : fmt::format("[{}]", open[i].elements);
        }
        return path + (path.empty() ? "" : ".") + key;
    };
    // The path of the value the parser has reached ("value[1]").
    auto here = [&open] {
        // Unlike `where`, takes in the innermost level too. A number that is the whole body has an
        // empty path.
        std::string path;
        for (const Open& o : open) {
            path += o.object ? (path.empty() ? "" : ".") + o.key : fmt::format("[{}]", o.elements);
        }
        return path;
    };
    std::vector<std::string> floatPaths;
    auto element = [&open] {
        // Called once a value is complete; does nothing when the parent is an object or there is
        // none.
        if (!open.empty() && !open.back().object) ++open.back().elements;
    };
    using Event = nlohmann::json::parse_event_t;
    const nlohmann::json::parser_callback_t watch = [&](int, Event event, nlohmann::json& value) {
        switch (event) {
            case Event::object_start: open.push_back({true, {}, {}}); break;
            case Event::array_start: open.push_back({false, {}, {}}); break;
            case Event::object_end:
            case Event::array_end:
                // Popped first, so that the closed container counts as an element of its parent
                // and not of itself.
                open.pop_back();
                element();
                break;
            case Event::key: {
                Open& object = open.back();
                object.key = value.get<std::string>();
                // The parsed object keeps one value per key, so a repeat can be noticed only while
                // parsing.
                if (!object.keys.insert(object.key).second && !twice) {
                    const std::string path = where(object.key);
                    twice = ChangeError{path,
                                        fmt::format("{}: the key is given twice in one object; "
                                                    "give each key once",
                                                    path),
                                        nullptr};
                }
                break;
            }
            case Event::value:
                // The path is taken before element() moves the index on; the other way round, it
                // would name the next element.
                if (value.is_number_float()) floatPaths.push_back(here());
                element();
                break;
        }
        // Returning false would drop the value from the result.
        return true;
    };
    // With exceptions off, a syntax error or an empty body yields a discarded value, tested next.
    parsed = nlohmann::json::parse(body, watch, false);
    if (parsed.is_discarded()) {
        return ChangeError{"body", fmt::format("the body is not JSON; give {}", takes), nullptr};
    }
    if (sent != nullptr && !floatPaths.empty()) {
        FloatTexts texts;
        nlohmann::json::sax_parse(body, &texts);
        // Both passes meet the doubles in text order, so equal indexes belong together: {"value":
        // [1, 0.50]} stores "0.50" under "value[1]".
        for (size_t i = 0; i < floatPaths.size() && i < texts.texts.size(); ++i) {
            (*sent)[floatPaths[i]] = texts.texts[i];
        }
    }
    // Reported last, so that a body that is not JSON is refused as such even if a key was repeated
    // before the error.
    return twice;
}

std::string NewToken() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[16] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    // A short read also sets the fail state, so a token is never made from a partly filled array.
    if (!random) throw RunError("cannot read /dev/urandom for the page's token");
    std::string token;
    // Two digits a byte, with a leading zero where needed (10 gives "0a"), so the token has 32
    // characters.
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    return token;
}

// The pieces of Beast's own multi-client examples: a listener, a session per
// connection, the state they share (the device worker, the push hub, the
// connections' book) and a table of routes.
void Serve(Tuner& tuner, int port, const std::string& token,
           const std::function<void(const std::string&)>& ready) {
    // One thread runs the loop, so the handlers of the listener and the sessions run one at a
    // time.
    net::io_context ioc{1};
    const web::Admission admission(port, token);
    web::SharedState state(ioc, tuner, admission);
    // The constructor binds and listens, so a port in use throws here, before `ready` is called.
    web::Listener listener(ioc, state, port);
    net::signal_set signals(ioc, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) {
        listener.Stop();
        // Makes run() return without waiting for the connections still open.
        ioc.stop();
    });
    listener.Run();
    // The port is already listening, so a connection made during this call waits in the queue
    // until run() starts.
    ready(admission.Address());
    ioc.run();
    // A device call under way ends before the Tuner goes.
    state.Finish();
}

}  // namespace tool
