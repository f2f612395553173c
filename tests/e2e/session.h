// One whole-program session: a private virtual display and arena, the player, the visualiser.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/glowfield_run.h"
#include "tests/support/virtual_display.h"

// The screen every session runs on.
constexpr int SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 1024;

class Session : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the player (muted, demo tune unless args say otherwise) and waits for its port.
    void startPlayer(std::vector<std::string> args = {});
    // Starts the visualiser and waits for its window (or for the player's "accepted").
    void startVisualiser(std::vector<std::string> args = {}, std::vector<std::string> env = {});
    // The visualiser's window: the first mapped top-level window (with fullScreen false, one
    // smaller than the screen). found false when there is none within the time.
    XWindowInfo waitWindow(bool fullScreen = false, int timeoutMs = 15000);
    // Waits for the window to take the geometry (position and size).
    bool waitGeometry(int x, int y, int w, int h, int timeoutMs = 10000);
    void xdo(const std::vector<std::string>& args);
    void key(const std::string& name);  // with the pointer over the window
    // Ends the visualiser, returns its exit status (killed after the timeout).
    int endVisualiser(int timeoutMs = 15000);
    int countTrace(const std::string& op);

    std::string arena;
    std::string displayName;
    ChildProcess player;
    ChildProcess glowfield;
};
