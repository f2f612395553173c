// The visualiser against a player that cannot answer: one stopped (SIGSTOP, a debugger) while
// the visualiser waits for its reply, and one that ends between the look-up and the answer.
#include <signal.h>
#include <sys/wait.h>

#include <future>
#include <thread>

#include "hostlink/host_link.h"
#include "tests/e2e/session.h"
#include "tests/support/hostile_peer.h"

namespace {

void settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool running(pid_t pid) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

const std::string NOT_RUNNING = "Requester: AmigaAMP Plugin: Could not find message "
                                "port!\\nAmigaAMP probably not running. [Abort]";

}  // namespace

class PeerFaults : public Session {
protected:
    // Waits until the visualiser has sent `count` messages to the player (its trace says so).
    bool waitForSent(size_t count, int timeoutMs = 15000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (traceLines(glowfield.err, {"PutMsg"}).size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            collectOutput(glowfield, 20);
        }
        return true;
    }

    // A correct registration of our own is still accepted and deregistered, within a limit.
    void expectPlayerServing() {
        auto done = std::async(std::launch::async, [] {
            RegisterOutcome o = registerWithHost();
            deregisterFromHost();
            return o;
        });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the player no longer answers";
            _exit(1);
        }
        EXPECT_EQ(done.get(), REGISTER_ACCEPTED);
        EXPECT_TRUE(waitForOutput(
            player, "visualiser pid " + std::to_string(getpid()) + " deregistered\n", 5000))
            << player.out;
    }
};

TEST_F(PeerFaults, CtrlCEndsAVisualiserWaitingForAStoppedPlayersAnswerToItsRegistration) {
    startPlayer();
    kill(player.pid, SIGSTOP);
    startVisualiser({"-w", "200", "-h", "150"});
    long pid = glowfield.pid;
    ASSERT_TRUE(waitForSent(1)) << glowfield.err;
    kill(glowfield.pid, SIGINT);
    int code = endVisualiser(5000);
    kill(player.pid, SIGCONT);
    EXPECT_EQ(code, 0) << glowfield.err;
    // The user's own ending: no requester, and no deregistration while the registration is
    // still the player's.
    EXPECT_TRUE(requesterLines(glowfield.err).empty()) << glowfield.err;
    EXPECT_EQ(traceLines(glowfield.err, {"PutMsg"}).size(), 1u);
    EXPECT_EQ(countTrace("CloseWindow"), 1);
    // The message went with the visualiser: the player, running again, never sees it.
    expectPlayerServing();
    EXPECT_EQ(player.out.find("pid " + std::to_string(pid) + " "), std::string::npos) << player.out;
}

TEST_F(PeerFaults, CtrlCEndsAVisualiserWaitingForAStoppedPlayersAnswerToItsDeregistration) {
    startPlayer();
    startVisualiser({"-w", "200", "-h", "150"});
    long pid = glowfield.pid;
    ASSERT_TRUE(waitForOutput(player, "visualiser pid " + std::to_string(pid) + " accepted", 15000))
        << player.out;
    kill(player.pid, SIGSTOP);
    kill(glowfield.pid, SIGINT);  // ends the main loop; the shutdown deregisters
    ASSERT_TRUE(waitForSent(2)) << glowfield.err;
    settle(300);
    EXPECT_TRUE(running(glowfield.pid)) << "the deregistration's answer is waited for";
    kill(glowfield.pid, SIGINT);  // ends that wait
    int code = endVisualiser(5000);
    kill(player.pid, SIGCONT);
    EXPECT_EQ(code, 0) << glowfield.err;
    EXPECT_TRUE(requesterLines(glowfield.err).empty()) << glowfield.err;
    EXPECT_EQ(countTrace("CloseWindow"), 1);
    // The player, running again, notices the end of the right process and takes the next.
    EXPECT_TRUE(waitForOutput(
        player, "visualiser pid " + std::to_string(pid) + " deregistered: its process has ended",
        5000))
        << player.out;
    expectPlayerServing();
}

class VanishingPlayer : public PeerFaults, public testing::WithParamInterface<const char*> {};

TEST_P(VanishingPlayer, IsReportedAsNotRunning) {
    player = startChild({hostilePeerPath(), GetParam()}, {"HOSTED_ARENA=" + arena});
    ASSERT_TRUE(waitForOutput(player, "ready", 10000)) << player.err;
    startVisualiser({"-w", "200", "-h", "150"});
    EXPECT_EQ(endVisualiser(), 2) << "the link failed: " << glowfield.err;
    EXPECT_EQ(requesterLines(glowfield.err), std::vector<std::string>{NOT_RUNNING})
        << glowfield.err;
    EXPECT_EQ(waitChild(player, 5000), 128 + SIGKILL);
}

// Before it takes the message, and holding it: either way it comes back unanswered.
INSTANTIATE_TEST_SUITE_P(Either, VanishingPlayer,
                         testing::Values("vanish-queued", "vanish-holding"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "vanish-queued"
                                        ? "BeforeTakingTheMessage"
                                        : "HoldingTheMessage";
                         });
