// A headless Wayland compositor of a test's own (sway's headless backend, drawing with pixman),
// run with its clients as an unprivileged user, since sway refuses to run as root; and what its
// screen and window tree show, read back for checks.
#pragma once
#include <string>
#include <vector>

#include "tests/support/child_process.h"

struct WaylandCompositor {
    ChildProcess sway;
    std::string runtimeDir;  // the clients' XDG_RUNTIME_DIR, theirs alone, mode 0700
    std::string socket;      // WAYLAND_DISPLAY
    std::string ipcSocket;   // SWAYSOCK
    // The words that run a program as the unprivileged user; empty when we are one.
    std::vector<std::string> asUser;
};

// Starts it; false with the reason in `whyNot` where it cannot run here (no sway, no user to
// run it as, a build tree that user cannot reach, a compositor that does not come up).
bool startWaylandCompositor(WaylandCompositor* compositor, std::string* whyNot);
void stopWaylandCompositor(WaylandCompositor* compositor);

// Starts a client of it: no X display, its runtime directory and socket, plus `env`.
ChildProcess startWaylandClient(const WaylandCompositor& compositor,
                                const std::vector<std::string>& argv,
                                const std::vector<std::string>& env = {});
// Runs a tool (argv[0] looked up on PATH) as a client; its exit code, its output in `out`.
int runWaylandTool(const WaylandCompositor& compositor, const std::vector<std::string>& argv,
                   std::string* out = nullptr);
// A program's full path from PATH, or empty.
std::string toolPath(const std::string& name);

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;  // 0xRRGGBB, row by row
};
// The whole output, taken with grim; false when grim failed.
bool takeScreenshot(const WaylandCompositor& compositor, Screenshot* shot);
// How many of its pixels are not black.
size_t litPixels(const Screenshot& shot);

// The fullscreen_mode of the window whose app_id is `appId` (0 or 1), or -1 when no such
// window is in the compositor's tree.
int windowFullScreenMode(const WaylandCompositor& compositor, const std::string& appId);
