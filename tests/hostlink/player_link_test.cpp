// The visualiser's link against the real player, each in its own process and arena: the
// answers, the events the player logs, and the faults either side can suffer.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "hostlink/host_link.h"
#include "platform/exec/hosted_exec.h"
#include "player_process.h"
#include "tests/support/test_arena.h"

namespace {

long ownPid() { return static_cast<long>(getpid()); }

void stopPlayer(ChildProcess& player) {
    if (player.pid > 0) kill(player.pid, SIGINT);
    EXPECT_EQ(waitChild(player, 20000), 0) << player.err;
}

// Polls the sample pointer until it shows a block (true) or `timeoutMs` passes.
bool waitForBlock(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!currentSampleBlock()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs deregisterFromHost with a limit: a deregistration that never returns fails the test
// (and ends the process, since the call cannot be taken back).
void deregisterWithin(int timeoutMs) {
    auto done = std::async(std::launch::async, [] { deregisterFromHost(); });
    if (done.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
        ADD_FAILURE() << "deregisterFromHost did not return";
        _exit(1);
    }
}

TEST(PlayerLink, AcceptedFedAndDeregistered) {
    std::string arena = useOwnArena("link-accept");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr) << player.err;
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    EXPECT_TRUE(waitForOutput(player, eventLine(ownPid(), "accepted"), 10000)) << player.out;
    // The pointer is set at once and then moves between the player's two blocks.
    ASSERT_TRUE(waitForBlock(10000));
    const WORD* first = currentSampleBlock();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (currentSampleBlock() == first && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const WORD* second = currentSampleBlock();
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The blocks are the player's: public, and not ours.
    EXPECT_FALSE(hostedOwnedByTaskProcess(second, 2048, FindTask(nullptr)));
    deregisterWithin(10000);
    EXPECT_TRUE(waitForOutput(player, eventLine(ownPid(), "deregistered"), 10000)) << player.out;
    stopPlayer(player);
}

TEST(PlayerLink, ASecondVisualiserIsRejectedAndBothItsMessagesAnswered) {
    std::string arena = useOwnArena("link-second");
    ChildProcess player = startPlayer(arena);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    ChildProcess second = startChild({linkVisualiserPath(), "once"}, {"HOSTED_ARENA=" + arena});
    long secondPid = second.pid;
    EXPECT_EQ(waitChild(second, 20000), 0) << second.err;
    EXPECT_NE(second.out.find("outcome rejected"), std::string::npos) << second.out;
    // The player saw the registration and the deregistration, and answered both (else the
    // second visualiser would not have ended).
    EXPECT_TRUE(waitForOutput(player, eventLine(secondPid, "rejected"), 10000)) << player.out;
    EXPECT_TRUE(waitForOutput(player, eventLine(secondPid, "deregistered"), 10000)) << player.out;
    // The first one is still the registered one.
    EXPECT_EQ(player.out.find(eventLine(ownPid(), "deregistered")), std::string::npos);
    deregisterWithin(10000);
    stopPlayer(player);
}

TEST(PlayerLink, NoPlayerNoPort) {
    useOwnArena("link-noport");
    HostedArenaStats before = hostedArenaStats();
    EXPECT_EQ(registerWithHost(), REGISTER_NO_PORT);
    EXPECT_FALSE(hostLink.sent);
    EXPECT_EQ(hostLink.message, nullptr);
    EXPECT_EQ(hostedArenaStats().usedBlocks, before.usedBlocks);
}

// What a visualiser under HOSTED_FAIL printed: its outcome line and what it held before the
// registration and after the deregistration.
struct FailedRun {
    std::string outcome;
    int signalA = 0, signalB = 0;
    unsigned long sigAllocBefore = 1, sigAllocAfter = 2, blocksBefore = 1, blocksAfter = 2;
};

FailedRun parseRun(const std::string& out) {
    FailedRun r;
    char outcome[32] = {};
    auto o = linesStartingWith(out, "outcome");
    auto rel = linesStartingWith(out, "released");
    if (o.size() == 1)
        sscanf(o[0].c_str(), "outcome %31s signalA %d signalB %d", outcome, &r.signalA, &r.signalB);
    if (rel.size() == 1)
        sscanf(rel[0].c_str(), "released sigalloc before %lx after %lx blocks before %lu after %lu",
               &r.sigAllocBefore, &r.sigAllocAfter, &r.blocksBefore, &r.blocksAfter);
    r.outcome = outcome;
    return r;
}

TEST(PlayerLink, AFailedSetUpSendsNothingAndGivesBackWhatItHad) {
    std::string arena = useOwnArena("link-setupfail");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr);
    const struct {
        const char* failing;
        const char* outcome;
        bool signalAHad, signalBHad;
    } cases[] = {
        // Both signals are asked for, even when the first cannot be had.
        {"AllocSignal:1", "no-signal", false, true},   {"AllocSignal:2", "no-signal", true, false},
        {"AllocVec:1", "no-message", true, true},       // the message
        {"AllocVec:2", "no-message", true, true},       // the lent variables
        {"CreateMsgPort:1", "no-message", true, true},  // the reply port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        ChildProcess v = startChild({linkVisualiserPath(), "once"},
                                    {"HOSTED_ARENA=" + arena,
                                     std::string("HOSTED_FAIL=") + c.failing});
        long pid = v.pid;
        EXPECT_EQ(waitChild(v, 20000), 0) << v.err;
        FailedRun r = parseRun(v.out);
        EXPECT_EQ(r.outcome, c.outcome) << v.out;
        EXPECT_EQ(r.signalA >= 16, c.signalAHad) << v.out;
        EXPECT_EQ(r.signalB >= 16, c.signalBHad) << v.out;
        // The signals, and any message, port or lent block, were given back.
        EXPECT_EQ(r.sigAllocAfter, r.sigAllocBefore) << v.out;
        EXPECT_EQ(r.blocksAfter, r.blocksBefore) << v.out;
        // Nothing was sent: a registration and deregistration of our own come next, and the
        // player names only us.
        ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
        deregisterWithin(10000);
        EXPECT_TRUE(waitForOutput(player, eventLine(ownPid(), "deregistered"), 10000))
            << player.out;
        EXPECT_EQ(player.out.find("pid " + std::to_string(pid) + " "), std::string::npos)
            << player.out;
        player.out.clear();
    }
    stopPlayer(player);
}

TEST(PlayerLink, AKilledVisualiserFreesThePlace) {
    std::string arena = useOwnArena("link-killed-vis");
    ChildProcess player = startPlayer(arena);
    ChildProcess v = startChild({linkVisualiserPath(), "stay"}, {"HOSTED_ARENA=" + arena});
    ASSERT_TRUE(waitForOutput(v, "outcome accepted", 20000)) << v.out << v.err;
    long pid = v.pid;
    auto killedAt = std::chrono::steady_clock::now();
    kill(v.pid, SIGKILL);
    waitChild(v, 10000);
    // The player notices by itself ...
    ASSERT_TRUE(waitForOutput(player, eventLine(pid, "deregistered: its process has ended"), 10000))
        << player.out;
    double noticedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 killedAt)
                           .count();
    RecordProperty("noticed_after_ms", std::to_string(noticedMs));
    // ... and the next visualiser is accepted.
    EXPECT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    deregisterWithin(10000);
    stopPlayer(player);
}

TEST(PlayerLink, AKilledPlayerLeavesSilenceAndADeregistrationThatReturns) {
    std::string arena = useOwnArena("link-killed-player");
    ChildProcess player = startPlayer(arena);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    ASSERT_TRUE(waitForBlock(10000));
    kill(player.pid, SIGKILL);
    waitChild(player, 10000);
    // Its blocks went with it: the pointer still holds an address, which now reads as silence.
    EXPECT_NE(__atomic_load_n(&hostLinkShared->samplePointer, __ATOMIC_ACQUIRE), 0u);
    EXPECT_EQ(currentSampleBlock(), nullptr);
    deregisterWithin(10000);
    EXPECT_EQ(hostLink.message, nullptr);
}

TEST(PlayerLink, CtrlCAsksTheVisualiserToQuitAndWaitsForIt) {
    std::string arena = useOwnArena("link-ctrlc");
    ChildProcess player = startPlayer(arena);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    SetSignal(0, SIGBREAKF_CTRL_C);
    kill(player.pid, SIGINT);
    // Wait is bounded by the test's time limit; the player signals our task.
    EXPECT_EQ(Wait(SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    EXPECT_EQ(kill(player.pid, 0), 0) << "the player waits for the deregistration";
    deregisterWithin(10000);
    EXPECT_EQ(waitChild(player, 20000), 0) << player.err;
    EXPECT_NE(player.out.find(eventLine(ownPid(), "deregistered")), std::string::npos)
        << player.out;
}

TEST(PlayerLink, SigtermEndsThePlayerEvenWhenTheVisualiserNeverDeregisters) {
    std::string arena = useOwnArena("link-sigterm");
    ChildProcess player = startPlayer(arena);
    ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
    kill(player.pid, SIGTERM);
    EXPECT_EQ(waitChild(player, 20000), 0) << player.err;
    EXPECT_EQ(currentSampleBlock(), nullptr);
    deregisterWithin(10000);
}

TEST(PlayerLink, OnePlayerPerArena) {
    std::string arena = useOwnArena("link-oneplayer");
    ChildProcess first = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr) << first.err;
    ChildProcess second = startChild({playerPath(), "--mute"}, {"HOSTED_ARENA=" + arena});
    EXPECT_EQ(waitChild(second, 20000), 1);
    EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
    ChildProcess probe = startChild({playerPath(), "--probe"}, {"HOSTED_ARENA=" + arena});
    EXPECT_EQ(waitChild(probe, 20000), 0);
    stopPlayer(first);
    ChildProcess probeAfter = startChild({playerPath(), "--probe"}, {"HOSTED_ARENA=" + arena});
    EXPECT_EQ(waitChild(probeAfter, 20000), 1);
}

TEST(PlayerLink, AThousandCyclesLeaveTheArenaAsItWas) {
    std::string arena = useOwnArena("link-cycles");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr);
    FindTask(nullptr);  // this thread's task is made once, on first use, and stays
    HostedArenaStats before = hostedArenaStats();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED) << "cycle " << i;
        deregisterFromHost();
        drainOutput(player);  // its log must not fill the pipe
    }
    HostedArenaStats after = hostedArenaStats();
    EXPECT_EQ(after.usedBlocks, before.usedBlocks);
    EXPECT_EQ(after.usedBytes, before.usedBytes);
    EXPECT_EQ(after.publicPorts, before.publicPorts);
    EXPECT_EQ(after.tasks, before.tasks);
    stopPlayer(player);
    EXPECT_EQ(linesStartingWith(player.out, "amp-player: visualiser pid " +
                                                std::to_string(ownPid()) + " accepted")
                  .size(),
              1000u);
}

}  // namespace
