// amp-player --visualise: the visualiser beside the player starts once the port is ready,
// attaches, and the player ends when it ends, with its exit code (or, on the player's Ctrl-C,
// asks it to quit first).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include "tests/support/child_process.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

std::string playerPath() { return std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"; }

// The prefix is 27 characters long, so the number starts at offset 27 and atol stops at the space
// after it: "amp-player: visualiser pid 4321 accepted" gives 4321. Without an accepted line the
// result is -1.
pid_t acceptedVisualiser(const std::string& out) {
    std::vector<std::string> lines = linesStartingWith(out, "amp-player: visualiser pid ");
    for (const std::string& l : lines)
        if (l.find(" accepted") != std::string::npos)
            return static_cast<pid_t>(atol(l.c_str() + 27));
    return -1;
}

TEST(Visualise, TheVisualiserStartsAttachesAndItsEndEndsThePlayerWithItsCode) {
    std::string arena = useOwnArena("visualise");
    std::string display = useOwnVirtualDisplay();
    ASSERT_FALSE(display.empty());
    const struct {
        const char* what;
        bool signalThePlayer;  // else the visualiser
        // A death by signal is expected in the shell's form, 128 plus the signal's number: 137 for
        // SIGKILL. Both Ctrl-C cases must end with 0.
        int sig;
        int code;
    } cases[] = {
        {"the visualiser quits (Ctrl-C)", false, SIGINT, 0},
        {"the visualiser is killed", false, SIGKILL, 128 + SIGKILL},
        {"the player gets Ctrl-C", true, SIGINT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess player =
            startChild({playerPath(), "--mute", "--visualise", "--", "-w", "160", "-h", "120"},
                       {"HOSTED_ARENA=" + arena, "HOSTED_REQUESTER=stderr", "DISPLAY=" + display,
                        "SDL_AUDIODRIVER=dummy", "HOSTED_FAIL="});
        // Signalling any earlier could hit a visualiser that has not attached yet.
        ASSERT_TRUE(waitForOutput(player, " accepted", 30000)) << player.out << player.err;
        pid_t visualiser = acceptedVisualiser(player.out);
        // Must stop the test: kill with -1 would signal every process this user may reach.
        ASSERT_GT(visualiser, 0) << player.out;
        EXPECT_NE(visualiser, player.pid);
        kill(c.signalThePlayer ? player.pid : visualiser, c.sig);
        EXPECT_EQ(waitChild(player, 15000), c.code) << player.err;
        // Signal 0 only asks whether the process exists. One that has ended but was not waited for
        // still counts, so it must be reaped as well.
        EXPECT_NE(kill(visualiser, 0), 0) << "the visualiser outlived the player";
        EXPECT_EQ(player.err.find("Requester:"), std::string::npos) << player.err;
    }
}

}  // namespace
