// TAB and b switch the display with real keys; the right button does nothing.
#include <algorithm>
#include <thread>

#include "tests/e2e/session.h"

namespace {
void settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True when the window manager lists the window as kept below the others, which is how the
// backdrop shows itself from outside the program.
bool below(const std::vector<std::string>& states) {
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_BELOW") != states.end();
}
}  // namespace

class DisplaySwitch : public Session {};

TEST_F(DisplaySwitch, TabGoesFullScreenAndBackToTheOldPlace) {
    startPlayer();
    startVisualiser({"-l", "100", "-t", "80", "-w", "400", "-h", "300"});
    ASSERT_TRUE(waitGeometry(100, 80, 400, 300)) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(300);
    key("Tab");
    EXPECT_TRUE(waitGeometry(0, 0, 1280, 1024)) << "the full-screen window covers the X screen";
    settle(300);
    key("Tab");
    EXPECT_TRUE(waitGeometry(100, 80, 400, 300)) << "back at the position it had";
    // Two TABs but one screen: the way back opens a window without opening a screen of its own.
    EXPECT_EQ(countTrace("OpenScreenTagList"), 1);
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

TEST_F(DisplaySwitch, BSwitchesTheBackdropOnlyInAWindow) {
    startPlayer();
    startVisualiser({"-l", "50", "-t", "40", "-w", "320", "-h", "240"});
    ASSERT_TRUE(waitGeometry(50, 40, 320, 240)) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(300);
    XWindowInfo w = waitWindow();
    ASSERT_NE(w.id, 0u);
    EXPECT_FALSE(below(netWmState(w.id)));
    key("b");
    // The backdrop window has the same geometry as the one it replaces, so waitGeometry alone
    // could be satisfied by the old window. The pause lets the switch finish first.
    settle(1000);
    ASSERT_TRUE(waitGeometry(50, 40, 320, 240));
    w = waitWindow();
    ASSERT_NE(w.id, 0u);
    EXPECT_TRUE(below(netWmState(w.id))) << "the backdrop window stays behind the others";
    // Taken after the backdrop has opened, so the startup window and the one from b are both in
    // the base count. Of the keys that follow, TAB may add one and the others none.
    int opens = countTrace("OpenWindowTagList");
    // Shift-b is another key and does nothing; so does b in full screen.
    key("shift+b");
    key("Tab");
    ASSERT_TRUE(waitGeometry(0, 0, 1280, 1024));
    settle(300);
    key("b");
    // Nothing is expected to happen, so there is no event to wait for; a wrong switch gets a
    // second to show itself before the checks.
    settle(1000);
    EXPECT_TRUE(waitGeometry(0, 0, 1280, 1024));
    EXPECT_EQ(countTrace("OpenWindowTagList"), opens + 1) << "only the TAB reopened the display";
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

TEST_F(DisplaySwitch, RightButtonDoesNothing) {
    startPlayer();
    startVisualiser({"-w", "320", "-h", "240"});
    XWindowInfo g = waitWindow();
    ASSERT_NE(g.id, 0u);
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(300);
    // The pointer has to be inside the 320x240 window, or the clicks would go elsewhere and the
    // test would pass without trying anything.
    xdo({"mousemove", std::to_string(g.x + 100), std::to_string(g.y + 100)});
    xdo({"click", "3"});
    // A drag with the button held, 30 pixels each way: if it moved or resized the window, the
    // geometry check below would see it.
    xdo({"mousedown", "3", "mousemove_relative", "30", "30", "mouseup", "3"});
    settle(500);
    EXPECT_EQ(countTrace("OpenWindowTagList"), 1);
    EXPECT_TRUE(waitGeometry(g.x, g.y, g.width, g.height, 1000));
    // Signal 0 delivers nothing and only asks whether the process exists. The pid is tested first
    // because kill with pid 0 addresses the test's own process group.
    EXPECT_EQ(glowfield.pid > 0 && kill(glowfield.pid, 0) == 0, true) << "still running";
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

// A switch whose reopen fails ends the program through the shutdown: deregistered, code 1, no
// retry. The texture is deleted only when the failed open left a GL context behind.
struct FailedSwitchCase {
    const char* name;
    // The call to fail and which occurrence of it, as HOSTED_FAIL takes it. The first occurrence
    // belongs to the startup, so ":2" lets the program start and strikes when TAB reopens the
    // display.
    const char* fail;
    const char* output;  // what the failed open printed
    bool contextLeft;
};

class FailedSwitch : public Session, public testing::WithParamInterface<FailedSwitchCase> {};

TEST_P(FailedSwitch, EndsThroughTheShutdown) {
    const FailedSwitchCase& c = GetParam();
    startPlayer();
    startVisualiser({"-w", "320", "-h", "240"}, {std::string("HOSTED_FAIL=") + c.fail});
    ASSERT_TRUE(waitWindow().id) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out;
    settle(300);
    key("Tab");
    EXPECT_EQ(endVisualiser(), 1) << glowfield.err;
    EXPECT_TRUE(waitForOutput(player, "deregistered", 5000)) << player.out;
    EXPECT_EQ(glowfield.out, c.output);
    EXPECT_TRUE(requesterLines(glowfield.err).empty()) << glowfield.err;

    // Only these calls are kept, in the order they were made, so an index tells the order of two
    // events and -1 means the call is absent.
    std::vector<std::string> t = traceLines(
        glowfield.err, {"OpenWindowTagList", "CloseWindow", "CreateGLContext", "DestroyGLContext",
                        "PutMsg", "glDeleteTextures", "CloseDevice", "CloseLibrary"});
    // The switch closed the one window there was; the failed open and the shutdown close none.
    int closed = indexOf(t, "CloseWindow");
    ASSERT_GE(closed, 0) << glowfield.err;
    EXPECT_EQ(indexOf(t, "CloseWindow", closed + 1), -1);
    EXPECT_EQ(indexOf(t, "OpenWindowTagList", closed), -1) << "no retry, no return to the old mode";
    // The first context destroyed after the window closed is the old display's. A second one,
    // looked for from the next entry on, can only be what the failed open left behind.
    int oldContext = indexOf(t, "DestroyGLContext", closed);
    int deregistration = indexOf(t, "PutMsg", closed);
    int texture = indexOf(t, "glDeleteTextures", closed);
    int newContext = indexOf(t, "DestroyGLContext", oldContext + 1);
    int timer = indexOf(t, "CloseDevice", closed);
    int libraries = indexOf(t, "CloseLibrary", closed);
    ASSERT_GE(oldContext, 0);
    EXPECT_GT(deregistration, oldContext);
    EXPECT_GT(timer, deregistration);
    EXPECT_GT(libraries, timer);
    // When the window fails, the new context has already been created and its line is in the
    // trace; when the context itself fails, there is no such line.
    EXPECT_EQ(indexOf(t, "CreateGLContext", closed) >= 0, c.contextLeft);
    if (c.contextLeft) {
        EXPECT_GT(texture, deregistration);
        EXPECT_GT(newContext, texture) << "the texture goes before the context it lives in";
        EXPECT_LT(newContext, timer);
    } else {
        EXPECT_EQ(texture, -1) << "no context, no texture deletion";
        EXPECT_EQ(newContext, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(EachStep, FailedSwitch,
                         testing::Values(FailedSwitchCase{"Window", "OpenWindowTagList:2", "",
                                                          true},
                                         FailedSwitchCase{"Context", "CreateGLContext:2",
                                                          "Cannot initialize GL!\n", false}),
                         [](const testing::TestParamInfo<FailedSwitchCase>& info) {
                             return std::string(info.param.name);
                         });

// The window manager (here: the user with xdotool) moves the window; each switch reopens it
// where it is now. Every window the program opens is named for the desktop's lists.
TEST_F(DisplaySwitch, AMovedWindowStaysWhereItWasPutAndEveryWindowIsNamed) {
    startPlayer();
    startVisualiser({"-l", "100", "-t", "80", "-w", "320", "-h", "240"});
    ASSERT_TRUE(waitGeometry(100, 80, 320, 240)) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    settle(300);
    // Checks the old X property and the one that newer desktops read, since a window list may use
    // either. A failed ASSERT leaves only this lambda, so the test goes on with its next step.
    auto expectNamed = [this](bool fullScreen, const char* which) {
        XWindowInfo w = waitWindow(fullScreen);
        ASSERT_NE(w.id, 0u) << which;
        EXPECT_EQ(windowText(w.id, "WM_NAME"), "Glowfield") << which;
        EXPECT_EQ(windowText(w.id, "_NET_WM_NAME"), "Glowfield") << which;
    };
    expectNamed(false, "the window");

    // The id is asked for again before each move because every switch opens a new window with an
    // id of its own.
    xdo({"windowmove", std::to_string(waitWindow().id), "300", "200"});
    ASSERT_TRUE(waitGeometry(300, 200, 320, 240));
    settle(300);
    key("b");
    EXPECT_TRUE(waitGeometry(300, 200, 320, 240)) << "b reopens the window where it was moved to";
    settle(500);
    expectNamed(false, "the backdrop window");

    // A place different from both the start and the first move, so coming back to an older
    // remembered position would be noticed.
    xdo({"windowmove", std::to_string(waitWindow().id), "420", "260"});
    ASSERT_TRUE(waitGeometry(420, 260, 320, 240));
    settle(300);
    key("Tab");
    // The full-screen window sits at 0,0. That position must not replace the remembered 420,260,
    // which the second TAB has to restore.
    ASSERT_TRUE(waitGeometry(0, 0, 1280, 1024));
    settle(300);
    expectNamed(true, "the full-screen window");
    key("Tab");
    EXPECT_TRUE(waitGeometry(420, 260, 320, 240))
        << "Tab twice brings it back where it was moved to";
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}
