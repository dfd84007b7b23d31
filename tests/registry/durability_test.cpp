// SPDX-License-Identifier: MIT
// The hive under stress: a saver killed at random moments, and two
// processes saving at once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "hive_fixture.h"
#include "params/params.h"
#include "platform/reg_file.h"

namespace tr917::test {
namespace {

using ::testing::ElementsAre;

// The seven stored words of round r, all different from those of any other
// round.
StateWords RoundWords(uint32_t r) {
    // The ten words outside the seven settings keep their start-up markers. Rounds differ word by
    // word, not number by number: round 5 has Sharpness 6, and round 6 has Color 6.
    StateWords words = StartupWords();
    words[kColor] = r;
    words[kSharpness] = r + 1;
    words[kChromaFilter] = r + 2;
    words[kLumaFilter] = r + 3;
    words[kOutputFormat] = r + 4;
    // Unsigned subtraction wraps: round 1 gives ffffffff and round 2 fffffffe, so this word fills
    // all eight hex digits from the first save on.
    words[kScanSizeX] = 0u - r;
    words[kScanSizeY] = r * 7;
    return words;
}

std::string DwordLine(const char* name, uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name, value);
    return line;
}

// The whole hive after a save of round r: a foreign key, then the settings.
std::string RoundText(uint32_t r) {
    const StateWords w = RoundWords(r);
    return "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"Keep\"=\"me\"\n\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917]\n" +
           DwordLine("Color", w[kColor]) + DwordLine("Sharpness", w[kSharpness]) +
           DwordLine("ChromaFilter", w[kChromaFilter]) + DwordLine("LumaFilter", w[kLumaFilter]) +
           DwordLine("OutputFormat", w[kOutputFormat]) + DwordLine("ScanSizeX", w[kScanSizeX]) +
           DwordLine("ScanSizeY", w[kScanSizeY]) + "\n";
}

void Save(const StateWords& words) {
    const EncoderState state = StateOf(words);
    SaveSettings(&state);
}

// The round whose values the hive holds (its Color), or nothing when the
// hive cannot be read as one.
std::optional<uint32_t> RoundInHive(const std::string& text) {
    const std::optional<reg::Hive> hive = reg::Parse(text);
    if (!hive) return std::nullopt;
    const reg::Value* color =
        reg::FindValue(*hive, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\TR917", "Color");
    if (color == nullptr || color->data.size() != 4) return std::nullopt;
    uint32_t r = 0;
    std::memcpy(&r, color->data.data(), 4);
    return r;
}

size_t TemporaryFiles(const TempHive& hive) {
    size_t count = 0;
    for (const std::string& name : hive.Listing()) {
        if (name.starts_with(".machine.reg.") && name.ends_with(".tmp")) ++count;
    }
    return count;
}

TEST_F(RegistryTest, ASaverKilledAtAnyMomentLeavesTheOldOrTheNewHive) {
    constexpr int kKills = 300;
    // Round 0 gives the hive a complete text before the first saver starts, so a kill that comes
    // before any save still leaves a round to recognise.
    hive_.Write(RoundText(0));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    uint32_t last = 0;
    size_t killsDuringAWrite = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // Each saver starts one round past the hive. If last is 4 and the saver dies while saving
        // round 8, the hive must hold 7 or 8, and the next saver goes on from there.
        const uint32_t first = last + 1;
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            // The child has no way out of this loop but the kill, so it cannot run on into the
            // parent's checks or destroy the fixture.
            for (uint32_t r = first;; ++r) Save(RoundWords(r));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(saver, SIGKILL);
        // kill only sends the signal; the wait makes sure that no saver is still at work when the
        // hive and the folder are read.
        int status = 0;
        ::waitpid(saver, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string text = hive_.Read();
        const std::optional<uint32_t> round = RoundInHive(text);
        ASSERT_TRUE(round) << "after kill " << kill << " the hive is:\n" << text;
        // The round comes from Color alone. Comparing the whole text also catches settings of two
        // rounds mixed, a cut-off end and a lost foreign key.
        ASSERT_EQ(text, RoundText(*round)) << "after kill " << kill;
        ASSERT_GE(*round, last) << "the hive went back to an older round";
        last = *round;
        killsDuringAWrite += TemporaryFiles(hive_) > 0 ? 1 : 0;
    }
    // Without these two checks the test would also pass if every saver died before it did any
    // work.
    EXPECT_GT(last, 0u) << "no save finished before a kill";
    EXPECT_GT(killsDuringAWrite, 0u) << "no kill came while a save was being written";

    // The next save clears what the killed savers left behind.
    Save(RoundWords(last + 1));
    EXPECT_EQ(hive_.Read(), RoundText(last + 1));
    EXPECT_THAT(hive_.Listing(), ElementsAre("machine.reg"));
}

// A saver killed while it wrote leaves its temporary file; the next open
// of the hive for writing removes it, a load at start-up as well as a save,
// and leaves the hive as it was. Another hive's temporary file and other
// files stay.
TEST_F(RegistryTest, TheNextOpenToWriteRemovesWhatAKilledSaverLeft) {
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "a save" : "a load");
        hive_.Write(RoundText(1));
        WriteFile(hive_.folder() + "/.machine.reg.99999.0.tmp", "half a hive");
        WriteFile(hive_.folder() + "/.machine.reg.99999.17.tmp", "");
        WriteFile(hive_.folder() + "/.other.reg.99999.0.tmp", "another hive's");
        WriteFile(hive_.folder() + "/notes.txt", "kept");
        if (save) {
            Save(RoundWords(2));
        } else {
            EncoderState state{};
            LoadSettings(&state);
            EXPECT_EQ(state.Color, static_cast<int32_t>(RoundWords(1)[kColor]));
        }
        EXPECT_EQ(hive_.Read(), RoundText(save ? 2 : 1));
        EXPECT_THAT(hive_.Listing(), ElementsAre(".other.reg.99999.0.tmp", "machine.reg", "notes.txt"));
        std::remove((hive_.folder() + "/.other.reg.99999.0.tmp").c_str());
        std::remove((hive_.folder() + "/notes.txt").c_str());
    }
}

std::u16string Utf16Name(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// One writer: in every round a value of its own ("<writer><round>") through
// the services, then a save of all the settings.
int WriteRounds(const std::string& writer, int rounds, int startFd) {
    char go = 0;
    // Nothing is written to the pipe: read blocks until the last write end is closed and then
    // returns 0, so only a negative result is a failure.
    if (::read(startFd, &go, 1) < 0) return 2;
    for (int r = 1; r <= rounds; ++r) {
        // A new key in every round, since the close is part of what is tested. The chain below
        // stops at the first call that fails.
        Key key;
        const std::u16string name = Utf16Name(writer + std::to_string(r));
        if (key.status() != STATUS_SUCCESS ||
            key.SetDword(name.c_str(), static_cast<uint32_t>(r)) != STATUS_SUCCESS ||
            key.Close() != STATUS_SUCCESS) {
            return 1;
        }
        Save(RoundWords(static_cast<uint32_t>(r)));
    }
    return 0;
}

TEST_F(RegistryTest, TwoProcessesSavingAtOnceLoseNoneOfEachOthersValues) {
    constexpr int kRounds = 100;
    const char* const kWriters[] = {"A", "B"};
    hive_.Write(HiveText({"", kSettingsSection}));
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        // The child closes its copy of the write end, which would otherwise keep the pipe from
        // ending, and leaves by _exit, so that it runs neither the fixture's destructors nor the
        // rest of the test.
        if (children[i] == 0) {
            ::close(start[1]);
            ::_exit(WriteRounds(kWriters[i], kRounds, start[0]));
        }
    }
    ::close(start[0]);
    ::close(start[1]);  // both writers start now
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a service call failed in a writer";
    }

    Key key;
    ASSERT_EQ(key.status(), STATUS_SUCCESS);
    int missing = 0;
    for (const char* writer : kWriters) {
        for (int r = 1; r <= kRounds; ++r) {
            const std::u16string name = Utf16Name(writer + std::to_string(r));
            ULONG type = 0;
            std::vector<uint8_t> data;
            if (key.Query(name.c_str(), &type, &data) != STATUS_SUCCESS) {
                ++missing;
                continue;
            }
            EXPECT_EQ(data, std::vector<uint8_t>({static_cast<uint8_t>(r), 0, 0, 0}));
        }
    }
    EXPECT_EQ(missing, 0);
    ASSERT_EQ(key.Close(), STATUS_SUCCESS);
    // Whichever writer ends last, its last save is round 100. The start-up values differ from that
    // round in all seven settings, so one that was not loaded would show.
    EncoderState state = StateOf(StartupWords());
    LoadSettings(&state);
    EXPECT_EQ(WordsOf(state), RoundWords(kRounds));
}

}  // namespace
}  // namespace tr917::test
