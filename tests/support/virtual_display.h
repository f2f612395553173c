// A private virtual X display for one test, so parallel tests never see each other's windows.
#pragma once
#include <string>

struct VirtualDisplay {
    int pid = -1;
    std::string name;  // ":N"
};

// Starts Xvfb at width x height x 24; empty name when it could not start.
VirtualDisplay startVirtualDisplay(int width = 1280, int height = 1024);
void stopVirtualDisplay(VirtualDisplay& display);

// Runs a shell command with DISPLAY set; returns its standard output.
std::string runOnDisplay(const VirtualDisplay& display, const std::string& command);

struct WindowGeometry {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0;
};
// The first visible top-level window of the display whose size is not the root's, or any
// when `allowFullScreen`.
WindowGeometry findWindow(const VirtualDisplay& display, bool allowFullScreen = false);
// Waits up to timeoutMs for a window as findWindow sees it.
WindowGeometry waitForWindow(const VirtualDisplay& display, int timeoutMs, bool allowFullScreen = false);
