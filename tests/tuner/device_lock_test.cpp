// SPDX-License-Identifier: MIT
// The device lock between two processes: the second taker waits, is told
// who holds the lock, and gets it once the holder lets go; two takers never
// hold it at once; a holder that died leaves no lock; no file is left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_lock.h"

namespace {

using tool::DeviceLock;

constexpr const char* kBus = "/dev/i2c-7";

// A lock folder of the test's own, named by TR917_LOCK_DIR while it lives.
class LockFolder {
public:
    LockFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lock-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        ::setenv("TR917_LOCK_DIR", path_.c_str(), 1);
    }
    ~LockFolder() {
        ::unsetenv("TR917_LOCK_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    bool Empty() const { return std::filesystem::is_empty(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::unique_ptr<DeviceLock> Take(std::vector<uint8_t> addresses,
                                 const std::function<void(uint8_t, const std::string&)>& waiting) {
    std::string error;
    std::unique_ptr<DeviceLock> lock = DeviceLock::Take(kBus, std::move(addresses), waiting, &error);
    EXPECT_TRUE(lock) << error;
    return lock;
}

void NoWait(uint8_t, const std::string& holder) { ADD_FAILURE() << "waited for " << holder; }

// Two pipes between the test and a child: `held` from the child, `release`
// to it. After the fork each side keeps its own ends, so that a child whose
// test ended early reads the end of `release` and exits.
struct Pipes {
    Pipes() { ok = ::pipe(held) == 0 && ::pipe(release) == 0; }
    ~Pipes() {
        ::close(held[0]);
        ::close(release[1]);
    }
    // Returns the child's pid in the test, 0 in the child.
    pid_t Fork() {
        child = ::fork();
        ::close(child == 0 ? held[0] : held[1]);
        ::close(child == 0 ? release[1] : release[0]);
        return child;
    }
    // From either side to the other.
    bool Say(char byte) const { return ::write(child ? release[1] : held[1], &byte, 1) == 1; }
    bool Hear(char* byte) const { return ::read(child ? held[0] : release[0], byte, 1) == 1; }

    bool ok = false;
    pid_t child = 0;
    int held[2] = {-1, -1};
    int release[2] = {-1, -1};
};

void ExpectExitedCleanly(pid_t child) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A child that takes the lock, says so, and lets go when the test says so or
// ends (or never, when it is killed first).
pid_t Holder(Pipes& pipes) {
    if (pipes.Fork() != 0) return pipes.child;
    std::string error;
    auto lock = DeviceLock::Take(kBus, {0x94, 0xD4}, [](uint8_t, const std::string&) {}, &error);
    char byte = lock ? 'y' : 'n';
    if (!pipes.Say(byte)) ::_exit(2);
    if (!pipes.Hear(&byte)) ::_exit(3);
    lock.reset();
    ::_exit(0);
}

// A child holds the locks of both addresses when the test begins.
class WhileAChildHoldsIt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pipes.ok);
        child = Holder(pipes);
        char byte = 0;
        ASSERT_TRUE(pipes.Hear(&byte));
        ASSERT_EQ(byte, 'y');
    }

    LockFolder folder;
    Pipes pipes;
    pid_t child = 0;
};

TEST_F(WhileAChildHoldsIt, TheSecondWaitsToldWhoHoldsItThenTakesIt) {
    std::vector<std::pair<uint8_t, std::string>> waits;
    auto lock = Take({0xD4}, [&](uint8_t address, const std::string& holder) {
        waits.emplace_back(address, holder);
        EXPECT_TRUE(pipes.Say('g'));  // the holder lets go while we wait
    });
    ASSERT_TRUE(lock);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].first, 0xD4);
    EXPECT_EQ(waits[0].second.rfind("process " + std::to_string(child) + " (", 0), 0u)
        << waits[0].second;
    EXPECT_NE(waits[0].second.find("tuner_tests"), std::string::npos) << waits[0].second;

    // The file the holder removed is not the one locked now: ours is at the
    // path and names this process.
    std::ifstream file(DeviceLock::FileOf(kBus, 0xD4));
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line.rfind("process " + std::to_string(::getpid()) + " (", 0), 0u) << line;
    ExpectExitedCleanly(child);
    lock.reset();
    EXPECT_TRUE(folder.Empty());
}

// The file a waiter locked was removed and another made in its place, which
// a third process holds (here the child plays the holder and the third): the
// waiter must wait again for the file at the path.
TEST(DeviceLockTest, AWaiterOnARemovedFileWaitsForTheNewOne) {
    LockFolder folder;
    const std::string path = DeviceLock::FileOf(kBus, 0x94);
    Pipes pipes;
    ASSERT_TRUE(pipes.ok);
    if (pipes.Fork() == 0) {
        char byte = 'y';
        const int first = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
        if (first < 0 || ::flock(first, LOCK_EX) != 0 || !pipes.Say(byte)) ::_exit(2);
        if (!pipes.Hear(&byte)) ::_exit(3);
        ::unlink(path.c_str());
        const int second = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (second < 0 || ::flock(second, LOCK_EX) != 0) ::_exit(4);
        ::close(first);  // the waiter gets the removed file
        if (!pipes.Hear(&byte)) ::_exit(5);
        ::unlink(path.c_str());
        ::close(second);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_TRUE(pipes.Hear(&byte));
    std::vector<std::string> waits;
    auto lock = Take({0x94}, [&](uint8_t, const std::string& holder) {
        waits.push_back(holder);
        EXPECT_TRUE(pipes.Say('g'));
    });
    EXPECT_EQ(waits.size(), 2u) << "waited once only: the lock was taken on the removed file";
    ExpectExitedCleanly(pipes.child);
    lock.reset();
    EXPECT_TRUE(folder.Empty());
}

TEST_F(WhileAChildHoldsIt, AHolderThatDiedHoldsNothing) {
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(folder.Empty()) << "a killed holder leaves its files";

    auto lock = Take({0xD4, 0x94}, NoWait);
    ASSERT_TRUE(lock);
    lock.reset();
    EXPECT_TRUE(folder.Empty());
}

// Two processes take and release the lock in turn; each marks its entry and
// exit in one file, which must never show the other inside.
TEST(DeviceLockTest, TwoTakersNeverHoldItTogether) {
    LockFolder folder;
    const std::string log = folder.path() + "/log";
    auto work = [&log](char id) {
        for (int i = 0; i < 40; ++i) {
            std::string error;
            auto lock = DeviceLock::Take(kBus, {0x94}, [](uint8_t, const std::string&) {}, &error);
            if (!lock) return false;
            std::ofstream(log, std::ios::app) << id << '+';
            ::usleep(300);
            std::ofstream(log, std::ios::app) << id << '-';
        }
        return true;
    };
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work('b') ? 0 : 1);
    EXPECT_TRUE(work('a'));
    ExpectExitedCleanly(child);

    std::ifstream file(log);
    const std::string marks((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(marks.size(), 4u * 40u * 2u);
    for (size_t i = 0; i < marks.size(); i += 4) {
        EXPECT_EQ(marks[i + 1], '+');
        EXPECT_EQ(marks[i + 2], marks[i]) << "at " << i << ": " << marks.substr(i, 4);
        EXPECT_EQ(marks[i + 3], '-');
    }
    std::filesystem::remove(log);
    EXPECT_TRUE(folder.Empty());
}

}  // namespace
