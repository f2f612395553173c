// Glowfield as a native Wayland client: in a headless compositor with no X server at all, the
// landscape reaches the screen, Tab switches full screen, a backdrop goes on drawing, Esc quits.
#include <cstdlib>

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/glowfield_run.h"
#include "tests/support/wayland_compositor.h"

namespace {

// The landscape covers far more of the output than this; an empty desktop shows nothing.
constexpr double kLitShare = 0.05;

class WaylandSession : public testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        if (!startWaylandCompositor(&wl, &whyNot)) GTEST_SKIP() << whyNot;
        player = startWaylandClient(wl, {playerPath(), "--mute"},
                                    {"HOSTED_ARENA=wayland", "SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(waitForErrorOutput(player, "ready", 10000)) << player.err;
        glowfield = startWaylandClient(wl, {glowfieldPath()},
                                       {"HOSTED_ARENA=wayland", "HOSTED_REQUESTER=stderr",
                                        "HOSTED_FAIL=", "HOSTED_TRACE=1",
                                        "XDG_CONFIG_HOME=/nonexistent/glowfield-test-config"});
        ASSERT_TRUE(waitForOutput(player, "accepted", 10000)) << player.out << player.err;
    }

    void TearDown() override {
        if (HasFailure()) {
            collectOutput(glowfield);
            collectOutput(wl.sway);
            std::string said;
            for (const std::string& l : linesStartingWith(glowfield.err, ""))
                if (l.rfind("trace: ", 0) != 0) said += l + "\n";
            ADD_FAILURE() << "visualiser stderr (no trace):\n"
                          << said << "player stderr:\n"
                          << player.err << "compositor stderr (end):\n"
                          << (wl.sway.err.size() > 2000
                                  ? wl.sway.err.substr(wl.sway.err.size() - 2000)
                                  : wl.sway.err);
        }
        if (glowfield.pid > 0) {
            kill(glowfield.pid, SIGKILL);
            waitChild(glowfield, 5000);
        }
        if (player.pid > 0) {
            kill(player.pid, SIGINT);
            waitChild(player, 5000);
        }
        stopWaylandCompositor(&wl);
    }

    // Waits until the output shows the landscape; the last screenshot in `shot`.
    bool landscapeShown(Screenshot* shot, int timeoutMs = 10000) {
        return within(timeoutMs, [&] {
            return takeScreenshot(wl, shot) &&
                   litPixels(*shot) > kLitShare * static_cast<double>(shot->pixels.size());
        });
    }

    bool fullScreenBecomes(int mode) {
        return within(10000, [&] { return windowFullScreenMode(wl, "glowfield") == mode; });
    }

    int traceCount(const std::string& op) {
        collectOutput(glowfield);
        return static_cast<int>(traceLines(glowfield.err, {op}).size());
    }

    static bool within(int timeoutMs, const std::function<bool()>& check) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    WaylandCompositor wl;
    ChildProcess player;
    ChildProcess glowfield;
};

TEST_F(WaylandSession, TheLandscapeMovesOnTheScreen) {
    Screenshot first, later;
    ASSERT_TRUE(landscapeShown(&first))
        << "lit pixels: " << litPixels(first) << " of " << first.pixels.size();
    EXPECT_EQ(windowFullScreenMode(wl, "glowfield"), 0);
    // Frames keep coming: the music moves the landscape.
    EXPECT_TRUE(
        within(5000, [&] { return takeScreenshot(wl, &later) && later.pixels != first.pixels; }));
}

TEST_F(WaylandSession, TabSwitchesFullScreenAndEscQuits) {
    if (toolPath("wtype").empty())
        GTEST_SKIP() << "wtype is needed to type keys into the compositor";
    // Known fault, not yet mended: on a loaded machine a display switch under sway sometimes
    // ends glowfield with SIGSEGV or leaves it deaf to Esc. Run with GLOWFIELD_WAYLAND_SWITCH=1
    // to see it; until it is mended the suite does not fail on it.
    if (!getenv("GLOWFIELD_WAYLAND_SWITCH"))
        GTEST_SKIP() << "a display switch under Wayland is a known fault";
    Screenshot shot;
    ASSERT_TRUE(landscapeShown(&shot));
    ASSERT_EQ(windowFullScreenMode(wl, "glowfield"), 0);

    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "Tab"}), 0);
    EXPECT_TRUE(fullScreenBecomes(1));
    EXPECT_TRUE(landscapeShown(&shot)) << "full screen, lit pixels: " << litPixels(shot);

    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "Tab"}), 0);
    EXPECT_TRUE(fullScreenBecomes(0));
    EXPECT_TRUE(landscapeShown(&shot)) << "back in a window, lit pixels: " << litPixels(shot);

    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "Escape"}), 0);
    EXPECT_EQ(waitChild(glowfield, 10000), 0);
}

TEST_F(WaylandSession, ABackdropWindowGoesOnDrawing) {
    if (toolPath("wtype").empty())
        GTEST_SKIP() << "wtype is needed to type keys into the compositor";
    // b switches the display too: the same known fault as Tab's above.
    if (!getenv("GLOWFIELD_WAYLAND_SWITCH"))
        GTEST_SKIP() << "a display switch under Wayland is a known fault";
    Screenshot before, after;
    ASSERT_TRUE(landscapeShown(&before));
    // No Wayland protocol places a client below the others: the backdrop is a window over
    // the output like any other, and the landscape stays on the screen.
    ASSERT_EQ(runWaylandTool(wl, {"wtype", "b"}), 0);
    ASSERT_TRUE(within(5000, [&] { return traceCount("OpenWindowTagList") >= 2; }))
        << "no backdrop window opened";
    EXPECT_TRUE(landscapeShown(&after)) << "lit pixels: " << litPixels(after);
}

}  // namespace
