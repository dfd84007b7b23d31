// SPDX-License-Identifier: MIT
#include "registry_sequences.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace registry_probe {
namespace {

using namespace tr917;

// Runs fixed scripts of registry calls through a table of five services and writes one transcript
// line per call, so that transcripts of different implementations can be compared. Sequences()
// holds the scripts as data, and RunSequences gives them in order to a single Runner, which turns
// each Call into a service call and prints the status and outputs. The Runner remembers the key
// opened last and the key closed last, and the registry keeps what earlier calls stored. The order
// of sequences, and of the calls in them, is therefore part of the test.
enum class Op { kCreate, kQuery, kSet, kClose };

// The handle a call uses: the key opened last, that key after its close, a
// null handle, or a value that no service ever returned.
enum class Target { kOpen, kClosed, kNull, kForeign };

// One record serves all four operations, and fields an operation does not use keep their defaults.
// The helpers below fill it by position, so a change in the order of the fields must be made there
// too.
struct Call {
    Op op;
    const char16_t* name = nullptr;  // key path (create) or value name
    ULONG accessOrType = 0;          // desired access (create), type (set)
    std::vector<uint8_t> data = {};  // set
    ULONG length = 0;                // buffer length (query)
    Target target = Target::kOpen;
};

struct Sequence {
    const char* name;
    std::vector<Call> calls;
};

constexpr ACCESS_MASK kReadWrite = KEY_READ | KEY_WRITE;
// Both the size of the array in DoQuery and the default length of a query. A script must not ask
// for more: the service is told call.length, and the transcript prints that many bytes of the
// array.
constexpr ULONG kBufferSize = 64;

// A macro, because the longer paths are formed by joining adjacent string literals, which a
// pointer constant cannot do.
#define PROBE_KEY u"\\Registry\\Machine\\Software\\TR917Probe"
constexpr const char16_t* kProbe = PROBE_KEY;
constexpr const char16_t* kSettings = PROBE_KEY u"\\Settings";

Call Create(const char16_t* path, ACCESS_MASK access = kReadWrite) {
    return {Op::kCreate, path, access};
}
Call Query(const char16_t* name, ULONG length = kBufferSize, Target target = Target::kOpen) {
    return {Op::kQuery, name, 0, {}, length, target};
}
Call Set(const char16_t* name, ULONG type, std::vector<uint8_t> data,
         Target target = Target::kOpen) {
    return {Op::kSet, name, type, std::move(data), 0, target};
}
// Stores the value lowest byte first, whatever the byte order of the host: 0x11223344 becomes 44
// 33 22 11.
Call SetDword(const char16_t* name, uint32_t value) {
    return Set(name, REG_DWORD,
               {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}
Call Close(Target target = Target::kOpen) { return {Op::kClose, nullptr, 0, {}, 0, target}; }

// Later sequences build on earlier ones: the first needs a registry without TR917Probe, the second
// creates the keys that the others open, and the value Text is read again after the sequence that
// sets it. The lengths queried for Word surround the edges of the partial record: 12 bytes come
// before the data, so a DWORD ends at 16, and 13 and 15 cut into it.
const std::vector<Sequence>& Sequences() {
    static const std::vector<Sequence> sequences = {
        {"create without the parent",
         {Create(kSettings), Create(PROBE_KEY u"\\Settings\\Deeper")}},
        {"create the parent, then the key",
         {Create(kProbe), Close(), Create(kSettings), Close()}},
        {"open existing keys",
         {Create(kSettings), Close(), Create(u"\\Registry\\Machine\\Software"), Close(),
          Create(u"\\Registry\\Machine\\System"), Close()}},
        {"names in other letter cases",
         {Create(u"\\REGISTRY\\MACHINE\\SOFTWARE\\tr917probe\\SETTINGS"), SetDword(u"Color", 5),
          Query(u"COLOR"), Query(u"color"), SetDword(u"COLOR", 6), Query(u"Color"), Close()}},
        {"query a missing value",
         {Create(kSettings), Query(u"Missing"), Query(u"Missing", 0), Close()}},
        {"query with buffers too small",
         {Create(kSettings), SetDword(u"Word", 0x11223344), Query(u"Word", 0),
          Query(u"Word", 4), Query(u"Word", 11), Query(u"Word", 12), Query(u"Word", 13),
          Query(u"Word", 15), Query(u"Word", 16), Close()}},
        {"values of other types and short values",
         {Create(kSettings), Set(u"Text", REG_SZ, {'a', 0, 'b', 0, 0, 0}), Query(u"Text"),
          Set(u"Two", REG_BINARY, {0x01, 0x02}), Query(u"Two"), Set(u"Empty", REG_BINARY, {}),
          Query(u"Empty"), Set(u"Wide", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}), Query(u"Wide"),
          Query(u"Wide", 15), Close()}},
        {"set over a value of another type, then reopen",
         {Create(kSettings), Set(u"Format", REG_SZ, {'7', 0, 0, 0}), SetDword(u"Format", 7),
          Query(u"Format"), Close(), Create(kSettings), Query(u"Format"), Query(u"Text"),
          Close()}},
        {"access rights of the handle",
         {Create(kSettings, KEY_READ), SetDword(u"Color", 1), Query(u"Color"), Close(),
          Create(kSettings, KEY_SET_VALUE), Query(u"Color"), SetDword(u"Color", 2), Close(),
          Create(kSettings, KEY_QUERY_VALUE), Query(u"Color"), Close()}},
        {"closed handle",
         {Create(kSettings), Close(), Query(u"Color", kBufferSize, Target::kClosed),
          Set(u"Color", REG_DWORD, {3, 0, 0, 0}, Target::kClosed), Close(Target::kClosed)}},
        {"keys of the first level, and paths",
         {Create(u"\\Registry\\Machine\\Hardware"), Close(),
          Create(u"\\Registry\\Machine\\TR917ProbeTop"), Close(),
          Create(u"\\Registry\\User\\TR917ProbeUser"), Close(),
          Create(u"Registry\\Machine\\Software")}},
        {"null and foreign handles",
         {Query(u"Color", kBufferSize, Target::kNull),
          Set(u"Color", REG_DWORD, {1, 0, 0, 0}, Target::kNull), Close(Target::kNull),
          Query(u"Color", kBufferSize, Target::kForeign),
          Set(u"Color", REG_DWORD, {1, 0, 0, 0}, Target::kForeign), Close(Target::kForeign)}},
    };
    return sequences;
}

// Replaces each unit from 0x80 up with a question mark, so the transcript stays ASCII. The text
// must not be null; DoClose, whose calls carry no name, does not come here.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

// Groups the bytes in fours: 44 33 22 11 01 prints as "44332211 01". A count of zero gives "-"
// without reading the pointer, which may then be null.
std::string Bytes(const uint8_t* bytes, size_t count) {
    std::string out;
    char text[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%02x", bytes[i]);
        out += (i > 0 && i % 4 == 0 ? " " : "") + std::string(text);
    }
    return out.empty() ? "-" : out;
}

const char* TargetName(Target target) {
    switch (target) {
        case Target::kOpen: return "";
        case Target::kClosed: return " [closed handle]";
        case Target::kNull: return " [null handle]";
        case Target::kForeign: return " [foreign handle]";
    }
    return "";
}

class Runner {
public:
    Runner(const Services& services, std::ostream& out) : services_(services), out_(out) {}

    void Run(const Sequence& sequence) {
        out_ << "== " << sequence.name << "\n";
        // No result stops the script: a failed call is a line to compare like the others, and the
        // calls after it still run.
        for (const Call& call : sequence.calls) Do(call);
    }

private:
    // A value that no service writes: shows whether a failed create touched
    // the handle and the disposition.
    static constexpr uintptr_t kUntouched = 0x5A5A5A58;
    static constexpr uintptr_t kForeign = 0x7FFF0000;

    // For kOpen this is null before the first successful create and again after a successful
    // close, so such a call reaches the service with a null handle.
    HANDLE HandleFor(Target target) const {
        switch (target) {
            case Target::kOpen: return open_;
            case Target::kClosed: return closed_;
            case Target::kNull: return nullptr;
            case Target::kForeign: return reinterpret_cast<HANDLE>(kForeign);
        }
        return nullptr;
    }

    void Do(const Call& call) {
        switch (call.op) {
            case Op::kCreate: return DoCreate(call);
            case Op::kQuery: return DoQuery(call);
            case Op::kSet: return DoSet(call);
            case Op::kClose: return DoClose(call);
        }
    }

    void DoCreate(const Call& call) {
        UNICODE_STRING path;
        services_.InitUnicodeString(&path, call.name);
        // With no root directory the name has to be a full path from the root of the object
        // namespace. The record only points at path, which must live until the call returns.
        OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &path,
                                     OBJ_CASE_INSENSITIVE, nullptr, nullptr};
        HANDLE handle = reinterpret_cast<HANDLE>(kUntouched);
        ULONG disposition = static_cast<ULONG>(kUntouched);
        const NTSTATUS status = services_.CreateKey(&handle, call.accessOrType, &attributes, 0,
                                                    nullptr, REG_OPTION_NON_VOLATILE,
                                                    &disposition);
        out_ << "create " << Narrow(call.name) << " access " << Hex(call.accessOrType) << " -> "
             << Hex(static_cast<uint32_t>(status));
        // The handle's value is not printed, since it may differ between implementations; only
        // whether it was written, and whether it is null.
        if (handle == reinterpret_cast<HANDLE>(kUntouched)) {
            out_ << " handle untouched";
        } else {
            out_ << (handle != nullptr ? " handle valid" : " handle null");
        }
        out_ << " disposition "
             << (disposition == kUntouched ? std::string("untouched") : Hex(disposition)) << "\n";
        // A failed create keeps the previous handle. A successful one overwrites it without
        // closing it, so a script closes its key before it opens the next.
        if (status == STATUS_SUCCESS) open_ = handle;
    }

    void DoQuery(const Call& call) {
        UNICODE_STRING name;
        services_.InitUnicodeString(&name, call.name);
        uint8_t buffer[kBufferSize];
        // A known fill shows in the transcript which bytes the service left alone.
        for (uint8_t& byte : buffer) byte = 0xCC;
        ULONG resultLength = static_cast<ULONG>(kUntouched);
        const NTSTATUS status =
            services_.QueryValueKey(HandleFor(call.target), &name, KeyValuePartialInformation,
                                    buffer, call.length, &resultLength);
        // Prints all the bytes offered, not just resultLength of them, so partial writes on a
        // failed query show too.
        out_ << "query " << Narrow(call.name) << " length " << call.length
             << TargetName(call.target) << " -> " << Hex(static_cast<uint32_t>(status))
             << " result length "
             << (resultLength == kUntouched ? std::string("untouched")
                                            : std::to_string(resultLength))
             << " buffer " << Bytes(buffer, call.length) << "\n";
    }

    void DoSet(const Call& call) {
        UNICODE_STRING name;
        services_.InitUnicodeString(&name, call.name);
        std::vector<uint8_t> data = call.data;
        // Empty data goes in as an explicit null with size 0, because data() of an empty vector
        // may or may not be null.
        const NTSTATUS status = services_.SetValueKey(
            HandleFor(call.target), &name, 0, call.accessOrType,
            data.empty() ? nullptr : data.data(), static_cast<ULONG>(data.size()));
        out_ << "set " << Narrow(call.name) << " type " << call.accessOrType << " data "
             << Bytes(call.data.data(), call.data.size()) << TargetName(call.target) << " -> "
             << Hex(static_cast<uint32_t>(status)) << "\n";
    }

    void DoClose(const Call& call) {
        const NTSTATUS status = services_.Close(HandleFor(call.target));
        out_ << "close" << TargetName(call.target) << " -> " << Hex(static_cast<uint32_t>(status))
             << "\n";
        // Only a successful close of the open key moves the handles; closing a closed, null or
        // foreign handle leaves both as they were.
        if (call.target == Target::kOpen && status == STATUS_SUCCESS) {
            closed_ = open_;
            open_ = nullptr;
        }
    }

    const Services& services_;
    std::ostream& out_;
    HANDLE open_ = nullptr;
    // Kept only as a value to misuse. A service may give the same value out again, so scripts use
    // it before the next create.
    HANDLE closed_ = nullptr;
};

}  // namespace

// One Runner serves all the sequences, so a handle left open by one is still the open handle in
// the next.
void RunSequences(const Services& services, std::ostream& out) {
    Runner runner(services, out);
    for (const Sequence& sequence : Sequences()) runner.Run(sequence);
}

}  // namespace registry_probe
