/*
 * Kills peer processes with SIGKILL at chosen moments and checks from this process that the arena
 * they shared recovers. Each test takes an arena of its own and hands its name to the peer in
 * HOSTED_ARENA, so both sides see the same ports, messages and heap. A line of the peer's output
 * says when it has reached the state to be killed in; only then does the test kill it and look at
 * ports, replies, tasks or the arena's counts.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "tests/exec/peer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

namespace {

// SIGKILL cannot be caught, so the peer runs none of its own cleanup. Waiting for it afterwards
// also reaps it, so the checks that follow do not race with a process that is still dying.
void killPeer(ChildProcess& peer) {
    kill(peer.pid, SIGKILL);
    waitChild(peer, 5000);
}

// Puts a message and expects it back unchanged but for its type.
void expectReturned(MsgPort* port, MsgPort* replyPort, ULONG value) {
    CountMessage* m = newCountMessage(replyPort, value);
    PutMsg(port, &m->msg);
    // GetMsg does not block, so this passes only if the message is already back when PutMsg
    // returns.
    ASSERT_EQ(GetMsg(replyPort), &m->msg) << "a message to a dead port must come back at once";
    EXPECT_EQ(m->value, value);
    EXPECT_EQ(m->msg.mn_Node.ln_Type, NT_REPLYMSG);
    FreeVec(m);
}

}  // namespace

TEST(DeadProcess, KilledWhileHoldingTheLockAndOwningAPort) {
    std::string arenaName = useOwnArena("dead-lock");
    HostedArenaStats before = hostedArenaStats();
    ChildProcess peer = startChild({peerPath(), "hold-lock", "test.holder"},
                                   {"HOSTED_ARENA=" + arenaName});
    ASSERT_TRUE(waitForOutput(peer, "locked", 10000)) << peer.err;
    killPeer(peer);
    // The next locker finds the lock's owner dead, recovers and reclaims its objects.
    EXPECT_EQ(FindPort("test.holder"), nullptr);
    // Taken after FindPort, whose locking triggers the recovery. The peer had allocated at least
    // its port's name with AllocVec, so an equal block count shows that memory came back along
    // with the port.
    HostedArenaStats after = hostedArenaStats();
    EXPECT_EQ(after.publicPorts, before.publicPorts);
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    // The arena works on: a fresh peer serves as before.
    ChildProcess again = startChild({peerPath(), "serve", "test.holder"},
                                    {"HOSTED_ARENA=" + arenaName});
    ASSERT_TRUE(waitForOutput(again, "ready", 10000)) << again.err;
    EXPECT_NE(FindPort("test.holder"), nullptr);
    killPeer(again);
}

TEST(DeadProcess, MessagesToADeadPortComeBack) {
    std::string arenaName = useOwnArena("dead-port");
    MsgPort* replyPort = CreateMsgPort();
    ChildProcess peer = startChild({peerPath(), "swallow", "test.swallow"},
                                   {"HOSTED_ARENA=" + arenaName});
    ASSERT_TRUE(waitForOutput(peer, "ready", 10000)) << peer.err;
    MsgPort* port = FindPort("test.swallow");
    ASSERT_NE(port, nullptr);
    // Taken and never replied: it comes back when its taker dies.
    CountMessage* taken = newCountMessage(replyPort, 7);
    PutMsg(port, &taken->msg);
    // The peer calls GetMsg just once, so after this line the first message is in its hands and
    // whatever is put next stays queued.
    ASSERT_TRUE(waitForOutput(peer, "taken", 10000));
    // Put earlier, still queued: comes back too.
    CountMessage* queued = newCountMessage(replyPort, 8);
    PutMsg(port, &queued->msg);
    killPeer(peer);
    // WaitPort leaves the message on the port; the GetMsg loop below removes it and counts it in
    // the set.
    Message* first = WaitPort(replyPort);
    ASSERT_NE(first, nullptr);
    std::set<Message*> back;
    while (Message* m = GetMsg(replyPort)) back.insert(m);
    // The two replies need not arrive together. If the first drain found only one, wait for the
    // other and drain again; their order does not matter.
    if (back.size() < 2) {
        WaitPort(replyPort);
        while (Message* m = GetMsg(replyPort)) back.insert(m);
    }
    EXPECT_TRUE(back.count(&taken->msg));
    EXPECT_TRUE(back.count(&queued->msg));
    EXPECT_EQ(taken->value, 7u);
    EXPECT_EQ(queued->value, 8u);
    // Put later, to the port as we knew it: back at once.
    expectReturned(port, replyPort, 9);
    FreeVec(taken);
    FreeVec(queued);
    DeleteMsgPort(replyPort);
}

TEST(DeadProcess, SignalsToADeadTaskAreDropped) {
    std::string arenaName = useOwnArena("dead-task");
    ChildProcess peer = startChild({peerPath(), "serve", "test.sig"},
                                   {"HOSTED_ARENA=" + arenaName});
    ASSERT_TRUE(waitForOutput(peer, "ready", 10000)) << peer.err;
    MsgPort* port = FindPort("test.sig");
    ASSERT_NE(port, nullptr);
    // Read while the peer lives: after the kill the port itself may be reclaimed, but the task's
    // address is still needed for the checks below.
    Task* task = port->mp_SigTask;
    EXPECT_TRUE(hostedTaskAlive(task));
    EXPECT_EQ(hostedTaskProcessId(task), peer.pid);
    killPeer(peer);
    EXPECT_FALSE(hostedTaskAlive(task));
    Signal(task, SIGBREAKF_CTRL_C);  // harmless
    EXPECT_EQ(FindPort("test.sig"), nullptr);
}

TEST(DeadProcess, CountsStayTrueAfterKillsInsideTheLock) {
    std::string arenaName = useOwnArena("dead-churn");
    FindTask(nullptr);
    // One baseline for all rounds, so blocks lost in any round show up in that round's comparison.
    HostedArenaStats before = hostedArenaStats();
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ChildProcess churner = startChild({peerPath(), "churn"}, {"HOSTED_ARENA=" + arenaName});
        ASSERT_TRUE(waitForOutput(churner, "churning", 10000)) << churner.err;
        // A delay of 0 to 19999 microseconds lets the kill land at different points of the peer's
        // allocating and freeing.
        usleep(static_cast<useconds_t>(random() % 20000));
        killPeer(churner);
        HostedArenaStats after = hostedArenaStats();
        ASSERT_EQ(after.usedBlocks, before.usedBlocks);
        ASSERT_EQ(after.usedBytes, before.usedBytes);
    }
    // What the churners had is whole again.
    void* big = AllocVec(48 << 20, MEMF_PUBLIC);
    // 48 << 20 is 50331648 bytes in a single block, so it needs the freed space joined together
    // and not merely counted as free.
    EXPECT_NE(big, nullptr);
    FreeVec(big);
}
