// Every way of ending the visualiser ends it with code 0, deregistered from the player.
#include <thread>

#include "tests/e2e/session.h"

namespace {
void settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

class Quit : public Session {
protected:
    // Waits for the exit code first, so the trace read below is that of a finished run. The player
    // must have accepted the visualiser before the quit, or there is no deregistration to find.
    void expectCleanEnd() {
        EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
        EXPECT_TRUE(waitForOutput(player, "deregistered", 5000)) << player.out;
        EXPECT_EQ(countTrace("WaitIO") >= 1, true) << "the pending tick is collected";
        // The shutdown's order: deregistration, texture, display, the pending tick, the timer,
        // the libraries.
        std::vector<std::string> t = traceLines(
            glowfield.err, {"PutMsg", "glDeleteTextures", "CloseWindow", "DestroyGLContext",
                            "WaitIO", "CloseDevice", "DeleteIORequest", "CloseLibrary"});
        // The first PutMsg is the registration, so the search for the deregistration starts just
        // behind it.
        int deregistration = indexOf(t, "PutMsg", indexOf(t, "PutMsg") + 1);
        ASSERT_GE(deregistration, 0) << glowfield.err;
        const std::vector<std::string> order = {"glDeleteTextures", "CloseWindow",
                                                "DestroyGLContext", "WaitIO",
                                                "CloseDevice",      "DeleteIORequest",
                                                "CloseLibrary"};
        // Each step is looked for only behind the one found before it, so an earlier call of the
        // same name does not count. A missing step fails but leaves the position alone, and the
        // remaining steps are still checked against the last one found.
        int at = deregistration;
        for (const std::string& step : order) {
            int next = indexOf(t, step, at + 1);
            EXPECT_GT(next, at) << step << " after the one before it";
            if (next > at) at = next;
        }
        // Starts at the first CloseDevice and expects -1, that is, no WaitIO from there on.
        EXPECT_EQ(indexOf(t, "WaitIO", indexOf(t, "CloseDevice")), -1)
            << "no tick is collected after the close";
    }
};

TEST_F(Quit, EscapeKey) {
    startPlayer();
    startVisualiser();
    ASSERT_TRUE(waitWindow().id) << glowfield.err;
    // A window alone is not enough: quitting while the registration is still unanswered sends no
    // second message, and the order check needs one.
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    settle(300);
    key("Escape");
    expectCleanEnd();
}

TEST_F(Quit, CtrlC) {
    startPlayer();
    startVisualiser();
    ASSERT_TRUE(waitWindow().id) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    settle(300);
    kill(glowfield.pid, SIGINT);
    expectCleanEnd();
}

TEST_F(Quit, CloseRequest) {
    startPlayer();
    startVisualiser();
    ASSERT_TRUE(waitWindow().id) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    settle(300);
    // The close request is addressed to a window by its id, so the id is fetched here.
    XWindowInfo w = waitWindow();
    ASSERT_NE(w.id, 0u);
    requestClose(w.id);
    expectCleanEnd();
}

// Here the signal goes to the player, and the visualiser has to end without any key or signal of
// its own. Both must exit with 0.
TEST_F(Quit, PlayerEndingAsksTheVisualiserToQuit) {
    startPlayer();
    startVisualiser();
    ASSERT_TRUE(waitForOutput(player, "accepted", 15000)) << player.out;
    settle(300);
    kill(player.pid, SIGINT);
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
    EXPECT_EQ(waitChild(player, 5000), 0) << player.err;
    // The player has ended by now, so its output is searched directly instead of waited for.
    EXPECT_NE(player.out.find("deregistered"), std::string::npos) << player.out;
}
