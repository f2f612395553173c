// An arena cut short under running programs ends each of them with the cause and a code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/shared_memory.h"
#include "tests/exec/peer.h"
#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"

TEST(TruncatedArena, BothSidesEndWithTheCauseAndACode) {
    // A cut to 4096 bytes keeps the start of the file, a cut to 0 keeps nothing. Touching a mapped
    // page that lies wholly past the file's end raises SIGBUS, so both cases must end in the same
    // report.
    for (off_t length : {off_t{4096}, off_t{0}}) {
        SCOPED_TRACE(length);
        // The length and process id keep each round's arena apart. Only the peers are given this
        // name; this process makes no exec call, so the cut does not hit it.
        std::string arena = "glowfield-test-truncated-" + std::to_string(length) + "-" +
                            std::to_string(getpid());
        std::string path = arenaPath(getenv("XDG_RUNTIME_DIR"), arena.c_str(), getuid());
        std::vector<std::string> env = {"HOSTED_ARENA=" + arena};
        ChildProcess server = startChild({peerPath(), "serve", "test.cut"}, env);
        ASSERT_TRUE(waitForOutput(server, "ready", 10000)) << server.err;
        ChildProcess client = startChild({peerPath(), "ping", "test.cut"}, env);
        // Both peers must be at work in the arena before the file shrinks under them.
        ASSERT_TRUE(waitForOutput(client, "pinging", 10000)) << client.err;
        ASSERT_EQ(truncate(path.c_str(), length), 0);
        std::string line = "platform: the public arena " + path +
                           " was truncated by another program; this program cannot go on\n";
        for (ChildProcess* c : {&server, &client}) {
            EXPECT_EQ(waitChild(*c, 10000), 70) << c->err;
            // Compares the whole error output, so a second report or any other line fails too.
            EXPECT_EQ(c->err, line);
        }
        removeArenaNamed(arena);
    }
}

TEST(TruncatedArena, AFaultInAPlatformThreadEndsTheProgramTheSameWay) {
    std::string arena = "glowfield-test-truncated-thread-" + std::to_string(getpid());
    std::string path = arenaPath(getenv("XDG_RUNTIME_DIR"), arena.c_str(), getuid());
    ChildProcess ticker = startChild({peerPath(), "timer-later"}, {"HOSTED_ARENA=" + arena});
    // The cut must come after the peer has reported its request sent, so that the fault meets a
    // program already running and not one still joining.
    ASSERT_TRUE(waitForOutput(ticker, "sent", 10000)) << ticker.err;
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    EXPECT_EQ(waitChild(ticker, 10000), 70) << ticker.err;
    EXPECT_EQ(ticker.err, "platform: the public arena " + path +
                              " was truncated by another program; this program cannot go on\n");
    removeArenaNamed(arena);
}
