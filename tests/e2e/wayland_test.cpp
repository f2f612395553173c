// Glowfield as a native Wayland client: in a headless compositor with no X server at all, the
// landscape reaches the screen, Tab switches full screen, a backdrop goes on drawing, Esc quits.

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

    // The one glowfield window in the tree; id -1 while there is none, or the old and the new.
    TreeWindow theWindow() {
        std::vector<TreeWindow> all = findWindows(wl, "glowfield");
        return all.size() == 1 ? all[0] : TreeWindow{};
    }

    // Waits until the window has the keyboard: keys typed before go nowhere.
    bool windowFocused(TreeWindow* now) {
        return within(10000, [&] { return (*now = theWindow()).focused; });
    }

    // Waits until a window other than `old` has taken its place, in `mode`, with the keyboard.
    // The old one leaves full screen before it goes, and shows its last picture meanwhile: only
    // the new window's id says that the switch is done.
    bool replacedBy(const TreeWindow& old, int mode, TreeWindow* now) {
        return within(10000, [&] {
            *now = theWindow();
            return now->id >= 0 && now->id != old.id && now->focused && now->fullScreenMode == mode;
        });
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
    EXPECT_EQ(theWindow().fullScreenMode, 0);
    // Frames keep coming: the music moves the landscape.
    EXPECT_TRUE(
        within(5000, [&] { return takeScreenshot(wl, &later) && later.pixels != first.pixels; }));
}

TEST_F(WaylandSession, TabSwitchesFullScreenAndEscQuits) {
    if (toolPath("wtype").empty())
        GTEST_SKIP() << "wtype is needed to type keys into the compositor";
    Screenshot shot;
    ASSERT_TRUE(landscapeShown(&shot));
    TreeWindow window, full;
    ASSERT_TRUE(windowFocused(&window));
    ASSERT_EQ(window.fullScreenMode, 0);

    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "Tab"}), 0);
    ASSERT_TRUE(replacedBy(window, 1, &full)) << "no full-screen window took the window's place";
    EXPECT_TRUE(landscapeShown(&shot)) << "full screen, lit pixels: " << litPixels(shot);

    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "Tab"}), 0);
    ASSERT_TRUE(replacedBy(full, 0, &window)) << "no window took the full screen's place";
    EXPECT_TRUE(landscapeShown(&shot)) << "back in a window, lit pixels: " << litPixels(shot);

    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "Escape"}), 0);
    EXPECT_EQ(waitChild(glowfield, 10000), 0);
}

TEST_F(WaylandSession, ABackdropWindowGoesOnDrawing) {
    if (toolPath("wtype").empty())
        GTEST_SKIP() << "wtype is needed to type keys into the compositor";
    Screenshot before, after;
    ASSERT_TRUE(landscapeShown(&before));
    TreeWindow window, backdrop;
    ASSERT_TRUE(windowFocused(&window));
    // No Wayland protocol places a client below the others: the backdrop is a window over
    // the output like any other, and the landscape stays on the screen.
    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "b"}), 0);
    ASSERT_TRUE(replacedBy(window, 0, &backdrop)) << "no backdrop window opened";
    EXPECT_EQ(traceCount("OpenWindowTagList"), 2);
    EXPECT_TRUE(landscapeShown(&after)) << "lit pixels: " << litPixels(after);
    // It still hears its keys.
    ASSERT_EQ(runWaylandTool(wl, {"wtype", "-k", "Escape"}), 0);
    EXPECT_EQ(waitChild(glowfield, 10000), 0);
}

}  // namespace
