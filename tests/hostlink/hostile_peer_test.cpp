// The real player against peers that break the link's rules, each in its own process: every
// bad message gets one line naming the cause, nothing is written where it must not be, and a
// correct registration is still served after each.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "hostlink/host_link.h"
#include "platform/exec/hosted_exec.h"
#include "player_process.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/test_arena.h"

namespace {

long ownPid() { return static_cast<long>(getpid()); }

std::string hex(ULONG v) {
    char s[16];
    snprintf(s, sizeof s, "0x%lx", static_cast<unsigned long>(v));
    return s;
}

// Lines of the player's log that name the process.
std::vector<std::string> linesNaming(const std::string& log, long pid) {
    std::vector<std::string> found;
    for (const std::string& l : linesStartingWith(log, ""))
        if (l.find("pid " + std::to_string(pid) + " ") != std::string::npos ||
            l.find("pid " + std::to_string(pid) + ":") != std::string::npos)
            found.push_back(l);
    return found;
}

// A correct registration and deregistration of our own, answered and logged; by then the
// player has served everything sent before. A player that no longer answers fails the test
// (and ends the process, since the waits cannot be taken back).
void expectStillServing(ChildProcess& player) {
    auto done = std::async(std::launch::async, [] {
        RegisterOutcome o = registerWithHost();
        deregisterFromHost();
        return o;
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        drainOutput(player);
        ADD_FAILURE() << "the player no longer answers: " << player.out.substr(0, 2000);
        _exit(1);
    }
    EXPECT_EQ(done.get(), REGISTER_ACCEPTED) << player.out;
    EXPECT_TRUE(
        waitForOutput(player, "amp-player: " + eventLine(ownPid(), "deregistered\n"), 10000))
        << player.out;
}

void stopPlayer(ChildProcess& player) {
    kill(player.pid, SIGINT);
    EXPECT_EQ(waitChild(player, 20000), 0) << player.err;
}

TEST(HostilePeer, EveryBadMessageGetsOneLineAndThePlayerKeepsServing) {
    std::string arena = useOwnArena("hostile-messages");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr) << player.err;
    MsgPort* foreign = CreateMsgPort();  // a port of a third process (ours), not the sender's
    const std::string LET_GO = "no answer, message type " + std::to_string(NT_FREEMSG);

    const struct {
        const char* spoilt;
        std::string answer;  // what the peer saw: no answer (its message let go), or a rejection
        const char* logged;  // the player's one line about it, after "visualiser pid N "
    } cases[] = {
        // An answer would go back to the player itself, which would serve it again forever.
        {"own-reply-port", LET_GO,
         "refused without an answer: its reply port is the player's own port"},
        {"no-reply-port", LET_GO,
         "refused without an answer: it has no reply port, so it cannot be answered"},
        {"misaligned-reply-port", LET_GO,
         "refused without an answer: its reply port is no port of its own (not aligned)"},
        {"plain-reply-port", LET_GO,
         "refused without an answer: its reply port is no port of its own"},
        {"foreign-reply-port", LET_GO,
         "refused without an answer: its reply port is no port of its own"},
        {"misaligned-task", "answered 0",
         "rejected: its task is no live task of its own (not aligned)"},
        {"port-as-task", "answered 0", "rejected: its task is no live task of its own"},
        {"sample-in-task", "answered 0",
         "rejected: bad sample pointer address (not public memory of its own)"},
        {"word-in-port", "answered 0",
         "rejected: bad address of the first word (not public memory of its own)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoilt);
        player.out.clear();
        ChildProcess peer = startChild({hostilePeerPath(), "send", c.spoilt,
                                        hex(addressOf(foreign))},
                                       {"HOSTED_ARENA=" + arena});
        long pid = peer.pid;
        ASSERT_TRUE(waitForOutput(peer, "sent", 10000)) << peer.out << peer.err;
        EXPECT_TRUE(waitForOutput(player, eventLine(pid, std::string(c.logged) + "\n"), 10000))
            << player.out;
        expectStillServing(player);
        // One line for the bad message, however long the player has run since.
        EXPECT_EQ(linesNaming(player.out, pid).size(), 1u) << player.out;
        kill(peer.pid, SIGINT);
        EXPECT_EQ(waitChild(peer, 10000), 0) << peer.err;
        EXPECT_NE(peer.out.find(c.answer), std::string::npos) << peer.out;
        EXPECT_EQ(GetMsg(foreign), nullptr) << "an answer went to a third process's port";
    }
    DeleteMsgPort(foreign);
    stopPlayer(player);
}

TEST(HostilePeer, ANewcomerRightAfterAKilledVisualiserIsJudgedOnItsOwn) {
    std::string arena = useOwnArena("hostile-backtoback");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr) << player.err;
    constexpr int ROUNDS = 30;
    std::vector<long> killed;
    ChildProcess current = startChild({linkVisualiserPath(), "stay"}, {"HOSTED_ARENA=" + arena});
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(waitForOutput(current, "outcome accepted", 10000)) << current.out << player.out;
        kill(current.pid, SIGKILL);
        killed.push_back(current.pid);
        waitChild(current, 10000);
        // The next one at once, while the player may not yet have noticed the end: the
        // addresses it is given are most likely the dead one's.
        current = startChild({linkVisualiserPath(), "stay"}, {"HOSTED_ARENA=" + arena});
        drainOutput(player);
    }
    ASSERT_TRUE(waitForOutput(current, "outcome accepted", 10000)) << current.out << player.out;
    long last = current.pid;
    kill(current.pid, SIGINT);
    EXPECT_EQ(waitChild(current, 10000), 0) << current.err;
    EXPECT_TRUE(waitForOutput(player, "amp-player: " + eventLine(last, "deregistered\n"), 10000))
        << player.out;
    // Each ended one is deregistered under its own pid; nobody was rejected.
    EXPECT_EQ(player.out.find("rejected"), std::string::npos) << player.out;
    for (long pid : killed)
        EXPECT_EQ(linesNaming(player.out, pid),
                  (std::vector<std::string>{
                      "amp-player: " + eventLine(pid, "accepted"),
                      "amp-player: " + eventLine(pid, "deregistered: its process has ended")}))
            << player.out;
    expectStillServing(player);
    stopPlayer(player);
}

TEST(HostilePeer, NothingIsWrittenIntoTheProcessThatTookADeadVisualisersPlace) {
    std::string arena = useOwnArena("hostile-squat");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr) << player.err;
    ChildProcess holder = startChild({hostilePeerPath(), "hold"}, {"HOSTED_ARENA=" + arena});
    ASSERT_TRUE(waitForOutput(holder, "answered 1 lent ", 10000)) << holder.out << holder.err;
    std::string lent = holder.out.substr(holder.out.find("lent ") + 5);
    lent = lent.substr(0, lent.find('\n'));
    long holderPid = holder.pid;
    ChildProcess squatter = startChild({hostilePeerPath(), "squat", lent},
                                       {"HOSTED_ARENA=" + arena});
    ASSERT_TRUE(waitForOutput(squatter, "ready", 10000)) << squatter.err;
    // The player writes the sample pointer into the holder's lent memory every block; the
    // squatter takes that memory within microseconds of the holder's end.
    long squatterPid = squatter.pid;
    kill(squatter.pid, SIGINT);
    kill(holder.pid, SIGKILL);
    waitChild(holder, 10000);
    EXPECT_EQ(waitChild(squatter, 10000), 0) << squatter.err;
    ASSERT_NE(squatter.out.find("landed"), std::string::npos)
        << "the squatter missed the holder's memory: " << squatter.out;
    EXPECT_NE(squatter.out.find("untouched"), std::string::npos) << squatter.out;
    EXPECT_TRUE(
        waitForOutput(player, eventLine(holderPid, "deregistered: its process has ended"), 10000))
        << player.out;
    EXPECT_TRUE(linesNaming(player.out, squatterPid).empty()) << player.out;
    expectStillServing(player);
    stopPlayer(player);
}

}  // namespace
