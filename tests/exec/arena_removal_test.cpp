// The last program to leave an arena removes it, even while another one is joining: the
// newcomer then has a working arena under the name, never a removed one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "tests/exec/peer.h"
#include "tests/exec/scratch_runtime_dir.h"
#include "tests/support/child_process.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(ArenaRemoval, ANewcomerJoiningAsTheLastLeavesKeepsAWorkingArena) {
    ScratchRuntimeDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::vector<std::string> env = {dir.env(), "HOSTED_ARENA=race"};
    std::mt19937 random(static_cast<unsigned>(getpid()));
    ChildProcess current = startChild({peerPath(), "stay", "test.race.0"}, env);
    ASSERT_TRUE(waitForOutput(current, "ready", 10000)) << current.err;
    for (int round = 1; round <= 40; ++round) {
        SCOPED_TRACE(round);
        std::string port = "test.race." + std::to_string(round);
        // The old one leaves while the newcomer starts: a program takes a few milliseconds
        // from its start to opening the arena.
        ChildProcess next = startChild({peerPath(), "stay", port}, env);
        usleep(static_cast<useconds_t>(random() % 2000));
        closeChildStdin(current);
        ASSERT_TRUE(waitForOutput(next, "ready", 10000)) << next.err;
        ASSERT_EQ(waitChild(current, 10000), 0) << current.err;
        // The arena under the name is the newcomer's: a third program meets it there.
        ChildProcess finder = startChild({peerPath(), "find", port}, env);
        ASSERT_EQ(waitChild(finder, 10000), 0) << finder.err;
        ASSERT_EQ(finder.out, "found\n");
        current = std::move(next);
    }
    ASSERT_EQ(waitChild(current, 10000), 0) << current.err;
    EXPECT_FALSE(exists(dir.path + "/race"));
}

TEST(ArenaRemoval, TwoLeavingAtOnceLeaveNothing) {
    ScratchRuntimeDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::vector<std::string> env = {dir.env(), "HOSTED_ARENA=pair"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ChildProcess a = startChild({peerPath(), "stay", "test.a"}, env);
        ChildProcess b = startChild({peerPath(), "stay", "test.b"}, env);
        ASSERT_TRUE(waitForOutput(a, "ready", 10000)) << a.err;
        ASSERT_TRUE(waitForOutput(b, "ready", 10000)) << b.err;
        closeChildStdin(a);
        closeChildStdin(b);
        ASSERT_EQ(waitChild(a, 10000), 0) << a.err;
        ASSERT_EQ(waitChild(b, 10000), 0) << b.err;
        ASSERT_FALSE(exists(dir.path + "/pair"));
    }
}
