// A process stopped while it holds one of the arena's locks: a program waiting for it says who
// holds it, and a break still ends the waiter. The arena's lock guards its lists; the set-up
// lock (an flock on its file) is held by a process while it joins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/process_identity.h"
#include "platform/host/shared_memory.h"
#include "tests/exec/peer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

namespace {

// The processes and the arena of one case, ended and removed on every way out of it: an
// assertion that fails half-way must leave no file behind in the runtime directory.
struct Scene {
    std::string arena;
    std::vector<pid_t> children;
    explicit Scene(std::string name) : arena(std::move(name)) {}
    ~Scene() {
        for (pid_t pid : children) {
            kill(pid, SIGKILL);
            kill(pid, SIGCONT);
            waitpid(pid, nullptr, 0);
        }
        removeArenaNamed(arena);
    }
    std::vector<std::string> env() const { return {"HOSTED_ARENA=" + arena}; }
    ChildProcess start(const std::vector<std::string>& argv) {
        ChildProcess c = startChild(argv, env());
        children.push_back(c.pid);
        return c;
    }
    // A process that takes the arena file's flock, as one joining it does, and stops there.
    pid_t stoppedSetUpHolder() {
        std::string path = arenaPath(getenv("XDG_RUNTIME_DIR"), arena.c_str(),
                                     static_cast<unsigned>(getuid()));
        int ready[2];
        if (pipe(ready) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            raise(SIGSTOP);
            _exit(0);
        }
        close(ready[1]);
        char ok = 'n';
        (void)!read(ready[0], &ok, 1);
        close(ready[0]);
        if (pid > 0) children.push_back(pid);
        return ok == 'y' ? pid : -1;
    }
    std::string held(pid_t pid) const {
        return "held by process " + std::to_string(pid) + " (" +
               describeProcess(static_cast<uint32_t>(pid)).command + "), which is stopped";
    }
};

std::string signalName(const testing::TestParamInfo<int>& i) {
    return i.param == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace

class StoppedLockHolder : public testing::TestWithParam<int> {};

TEST_P(StoppedLockHolder, TheWaiterNamesItAndABreakEndsTheWaiter) {
    int signo = GetParam();
    // This process stays out of the arena: it could not touch it while the holder is stopped.
    Scene scene("glowfield-test-lockwait-" + std::to_string(signo) + "-" +
                std::to_string(getpid()));
    // The waiter joins first: a program that is up and running, its breaks routed to its task.
    ChildProcess waiter = scene.start({peerPath(), "wait-lock"});
    ASSERT_TRUE(waitForOutput(waiter, "ready", 10000)) << waiter.err;
    ChildProcess holder = scene.start({peerPath(), "hold-lock", "test.holder"});
    ASSERT_TRUE(waitForOutput(holder, "locked", 10000)) << holder.err;
    kill(holder.pid, SIGSTOP);
    ASSERT_TRUE(tellChild(waiter, "go"));
    std::string holderName = "held by process " + std::to_string(holder.pid) +
                             " (exec_peer), which is stopped";
    EXPECT_TRUE(waitForErrorOutput(waiter,
                                   "platform: waiting for the public arena's lock, " + holderName +
                                       "; Ctrl-C ends this program\n",
                                   10000))
        << waiter.err;
    kill(waiter.pid, signo);
    EXPECT_EQ(waitChild(waiter, 5000), 128 + signo) << waiter.err;
    EXPECT_NE(waiter.err.find("platform: ended while waiting for the public arena's lock, " +
                              holderName + "\n"),
              std::string::npos)
        << waiter.err;
    EXPECT_EQ(waiter.out.find("locked"), std::string::npos);
}

TEST_P(StoppedLockHolder, ANewcomerWaitingForTheSetUpLockNamesItAndABreakEndsIt) {
    int signo = GetParam();
    Scene scene("glowfield-test-setupwait-" + std::to_string(signo) + "-" +
                std::to_string(getpid()));
    pid_t holder = scene.stoppedSetUpHolder();
    ASSERT_GT(holder, 0);
    // Any program: it never gets past joining the arena.
    ChildProcess newcomer = scene.start({peerPath(), "try"});
    EXPECT_TRUE(waitForErrorOutput(newcomer,
                                   "platform: waiting for the public arena's set-up lock, " +
                                       scene.held(holder) + "; Ctrl-C ends this program\n",
                                   10000))
        << newcomer.err;
    kill(newcomer.pid, signo);
    EXPECT_EQ(waitChild(newcomer, 5000), 128 + signo) << newcomer.err;
    EXPECT_NE(newcomer.err.find(
                  "platform: ended while waiting for the public arena's set-up lock, " +
                  scene.held(holder) + "\n"),
              std::string::npos)
        << newcomer.err;
    EXPECT_TRUE(newcomer.out.empty()) << newcomer.out;
}

TEST(SetUpLock, ANewcomerJoinsOnceTheHolderGoesOn) {
    Scene scene("glowfield-test-setupgoon-" + std::to_string(getpid()));
    pid_t holder = scene.stoppedSetUpHolder();
    ASSERT_GT(holder, 0);
    ChildProcess newcomer = scene.start({peerPath(), "try"});
    ASSERT_TRUE(waitForErrorOutput(newcomer, "waiting for the public arena's set-up lock", 10000))
        << newcomer.err;
    // The holder ends (its lock with it); the newcomer joins and works.
    kill(holder, SIGKILL);
    kill(holder, SIGCONT);
    EXPECT_EQ(waitChild(newcomer, 10000), 0) << newcomer.err;
    EXPECT_NE(newcomer.out.find("AllocVec ok"), std::string::npos) << newcomer.out;
}

INSTANTIATE_TEST_SUITE_P(Breaks, StoppedLockHolder, testing::Values(SIGINT, SIGTERM), signalName);
