// Looks at and talks to a virtual X display from a test, the way a window manager or the
// user would: the screen's pixels, a window's properties, a close request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScreenShot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

ScreenShot grabScreen(const std::string& display);
// The top-level windows' ids that have a size of more than one pixel and are mapped.
std::vector<unsigned long> visibleWindows(const std::string& display);
// Names of the atoms in a window's _NET_WM_STATE.
std::vector<std::string> windowStates(const std::string& display, unsigned long window);
// Asks the window to close as a window manager does (WM_DELETE_WINDOW).
bool sendCloseRequest(const std::string& display, unsigned long window);
