// A process stopped while it holds the arena's lock: a program waiting for the lock says who
// holds it, and a break still ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/exec/peer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

class StoppedLockHolder : public testing::TestWithParam<int> {};

TEST_P(StoppedLockHolder, TheWaiterNamesItAndABreakEndsTheWaiter) {
    int signo = GetParam();
    // This process stays out of the arena: it could not touch it while the holder is stopped.
    std::string arena = "glowfield-test-lockwait-" + std::to_string(signo) + "-" + std::to_string(getpid());
    std::vector<std::string> env = {"HOSTED_ARENA=" + arena};
    // The waiter joins first: a program that is up and running, its breaks routed to its task.
    ChildProcess waiter = startChild({peerPath(), "wait-lock"}, env);
    ASSERT_TRUE(waitForOutput(waiter, "ready", 10000)) << waiter.err;
    ChildProcess holder = startChild({peerPath(), "hold-lock", "test.holder"}, env);
    ASSERT_TRUE(waitForOutput(holder, "locked", 10000)) << holder.err;
    kill(holder.pid, SIGSTOP);
    ASSERT_TRUE(tellChild(waiter, "go"));
    std::string holderName = "held by process " + std::to_string(holder.pid) + " (exec_peer), which is stopped";
    EXPECT_TRUE(waitForErrorOutput(waiter, "platform: waiting for the public arena's lock, " + holderName +
                                               "; Ctrl-C ends this program\n",
                                   10000))
        << waiter.err;
    kill(waiter.pid, signo);
    EXPECT_EQ(waitChild(waiter, 5000), 128 + signo) << waiter.err;
    EXPECT_NE(waiter.err.find("platform: ended while waiting for the public arena's lock, " + holderName + "\n"),
              std::string::npos)
        << waiter.err;
    EXPECT_EQ(waiter.out.find("locked"), std::string::npos);
    kill(holder.pid, SIGKILL);
    kill(holder.pid, SIGCONT);
    waitChild(holder, 5000);
    removeArenaNamed(arena);
}

INSTANTIATE_TEST_SUITE_P(Breaks, StoppedLockHolder, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& i) { return i.param == SIGINT ? "SIGINT" : "SIGTERM"; });
