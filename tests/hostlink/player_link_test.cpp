// The visualiser's link against the real player, each in its own process and arena: the
// answers, the events the player logs, and the faults either side can suffer.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "control/host_link.h"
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

TEST(PlayerLink, SignalAllocationFailureSendsNothingAndFreesTheOtherSignal) {
    std::string arena = useOwnArena("link-nosignal");
    ChildProcess player = startPlayer(arena);
    ASSERT_NE(FindPort(HOST_PORT_NAME), nullptr);
    for (const char* failing : {"AllocSignal:1", "AllocSignal:2"}) {
        SCOPED_TRACE(failing);
        ChildProcess v = startChild({linkVisualiserPath(), "once"},
                                    {"HOSTED_ARENA=" + arena, std::string("HOSTED_FAIL=") + failing});
        long pid = v.pid;
        EXPECT_EQ(waitChild(v, 20000), 0) << v.err;
        EXPECT_NE(v.out.find("outcome no-signal"), std::string::npos) << v.out;
        // Both signals were asked for: the one that did not fail was had, then given back.
        int signalA = 0, signalB = 0;
        auto outcome = linesStartingWith(v.out, "outcome");
        ASSERT_EQ(outcome.size(), 1u) << v.out;
        ASSERT_EQ(sscanf(outcome[0].c_str(), "outcome no-signal signalA %d signalB %d", &signalA, &signalB), 2);
        bool firstFails = std::string(failing) == "AllocSignal:1";
        EXPECT_EQ(signalA == -1, firstFails);
        EXPECT_EQ(signalB == -1, !firstFails);
        EXPECT_GE(firstFails ? signalB : signalA, 16);
        auto released = linesStartingWith(v.out, "released");
        ASSERT_EQ(released.size(), 1u) << v.out;
        std::string line = released[0];
        std::string beforeMask = line.substr(line.find("before ") + 7, line.find(" after") - line.find("before ") - 7);
        std::string afterMask = line.substr(line.find("after ") + 6);
        EXPECT_EQ(beforeMask, afterMask) << line;
        // Nothing was sent: a registration and deregistration of our own come next, and the
        // player names only us.
        ASSERT_EQ(registerWithHost(), REGISTER_ACCEPTED);
        deregisterWithin(10000);
        EXPECT_TRUE(waitForOutput(player, eventLine(ownPid(), "deregistered"), 10000)) << player.out;
        EXPECT_EQ(player.out.find("pid " + std::to_string(pid) + " "), std::string::npos) << player.out;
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
    ASSERT_TRUE(waitForOutput(player, eventLine(pid, "deregistered: its process has ended"), 10000)) << player.out;
    double noticedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - killedAt).count();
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
    EXPECT_NE(player.out.find(eventLine(ownPid(), "deregistered")), std::string::npos) << player.out;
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
    EXPECT_EQ(linesStartingWith(player.out, "amp-player: visualiser pid " + std::to_string(ownPid()) + " accepted").size(), 1000u);
}

}  // namespace
