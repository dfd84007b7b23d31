// SPDX-License-Identifier: MIT
// tr917_tune_bench: what a change costs tr917 tune's server as a session
// grows, with Google Benchmark.
//
//   TuneChange/Brightness/N    a brightness change after N changes: the body
//                              checked and parsed, the change sent through
//                              the Tuner, and the message every page is
//                              pushed, serialised once (the server's time
//                              from the request read to the push written)
//   TuneChange/Standard/N      the same for a change of standard: a full
//                              pass, the most a change writes
//
// Each reports, as counters, the heap the session holds per change
// (malloc's own count, mallinfo2, of the chunks in use and of those mapped on
// their own, across the changes made before the timed ones) and the bytes of
// bus events it keeps per change, as wire::BusEvent holds them, to hold the
// first against the second: the session grows by its bus traffic, not by
// more.
//
// Google Benchmark calls a benchmark once for each round of its choice of
// the iteration count (1, 10, 100, ...); the session of N changes is made
// once, at the first, and kept for the others (see Kept). It is made with
// the changes alone: the message the server serialises for each is let go
// at once and holds nothing, and serialising it a hundred thousand times
// was most of the time it took.
//
// Takes Google Benchmark's flags (--benchmark_filter, --benchmark_out, ...).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "run.h"
#include "server.h"
#include "tr917.h"
#include "tuner.h"

namespace {

struct Session {
    std::unique_ptr<tool::Tuner> tuner;
    size_t heapPerChange = 0;
    size_t eventBytesPerChange = 0;
    size_t next = 0;  // the index of the next change
};

// The body of the i-th change of a kind: values that always differ from the
// one before, so that each change writes.
std::string Body(bool standard, size_t i) {
    if (standard) {
        return i % 2 ? R"({"field": "standard", "value": "ntsc-m"})"
                     : R"({"field": "standard", "value": "pal-b"})";
    }
    return R"({"field": "brightness", "value": )" + std::to_string(40 + i % 20) + "}";
}

// What the server does for one change, up to the message it pushes.
size_t Serve(tool::Tuner& tuner, const std::string& body) {
    if (tool::CheckBody("application/json", body)) std::abort();
    nlohmann::json parsed;
    if (tool::ParseBody(body, "", parsed)) std::abort();
    if (tuner.Change(parsed)) std::abort();
    return tuner.Delta().size();
}

// The heap in use: the chunks of malloc's arenas and those it mapped on
// their own (large ones, such as a long vector).
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

Session Start(bool standard, size_t changes) {
    tool::RunOptions options;
    options.module = TR917_MODULE_PATH;
    options.recordWire = true;
    tool::Run run = tool::StartRun(options, TvOn, "tr917 tune");
    Session s;
    s.tuner = std::make_unique<tool::Tuner>(options, std::move(run));
    const size_t heap = HeapInUse();
    const size_t events = s.tuner->Wire().size;
    for (size_t i = 0; i < changes; ++i) {
        if (s.tuner->Change(nlohmann::json::parse(Body(standard, i)))) std::abort();
    }
    if (changes > 0) {
        s.heapPerChange = (HeapInUse() - heap) / changes;
        s.eventBytesPerChange =
            (s.tuner->Wire().size - events) * sizeof(wire::BusEvent) / changes;
    }
    return s;
}

// The session of `changes` changes of a kind, made at the first call and
// kept until another is asked for or the changes timed on it since exceed a
// tenth of its length (it stays a session of about that length).
Session& Kept(bool standard, size_t changes) {
    static Session kept;
    static std::optional<std::pair<bool, size_t>> made;
    if (made != std::pair{standard, changes} || kept.next - changes > changes / 10) {
        kept = Session();  // the session before let go first
        kept = Start(standard, changes);
        kept.next = changes;
        made = {standard, changes};
    }
    return kept;
}

void TuneChange(benchmark::State& state, bool standard) {
    const size_t length = static_cast<size_t>(state.range(0));
    Session& s = Kept(standard, length);
    size_t& i = s.next;
    size_t bytes = 0;
    for (auto _ : state) bytes = Serve(*s.tuner, Body(standard, i++));
    state.counters["message_bytes"] = static_cast<double>(bytes);
    state.counters["heap_per_change"] = static_cast<double>(s.heapPerChange);
    state.counters["bus_event_bytes_per_change"] = static_cast<double>(s.eventBytesPerChange);
}

// The two halves of a full-pass change on their own: the change through the
// Tuner (the module's pass on the simulated host included), and the message.
void TuneParts(benchmark::State& state) {
    Session s = Start(true, 1);
    size_t i = 1;
    const bool message = state.range(0) == 1;
    for (auto _ : state) {
        if (message) {
            benchmark::DoNotOptimize(s.tuner->Delta());
        } else {
            if (s.tuner->Change(nlohmann::json::parse(Body(true, i++)))) std::abort();
        }
    }
    state.SetLabel(message ? "the message alone" : "the change alone");
}
BENCHMARK(TuneParts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The session's command (the newest entry's two commands), built when the
// page asks for it: it holds every step, so it grows with the session.
void TuneCommands(benchmark::State& state) {
    Session& s = Kept(true, static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) bytes = s.tuner->Commands(std::nullopt)->dump().size();
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TuneCommands)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

void Lengths(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(TuneChange, Brightness, false)->Apply(Lengths);
BENCHMARK_CAPTURE(TuneChange, Standard, true)->Apply(Lengths);

}  // namespace

BENCHMARK_MAIN();
