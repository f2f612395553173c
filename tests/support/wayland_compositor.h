// A headless Wayland compositor of a test's own (sway's headless backend, drawing with pixman),
// run with its clients as an unprivileged user, since sway refuses to run as root; and what its
// screen and window tree show, read back for checks.
#pragma once
#include <string>
#include <vector>

#include "tests/support/child_process.h"

struct WaylandCompositor {
    ChildProcess sway;
    // A virtual keyboard that stays on the seat while the compositor runs (wtype asleep), so
    // that clients hold their keyboard from the start; see startWaylandCompositor.
    ChildProcess keyboard;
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

// A window in the compositor's tree. A display switch closes a window and opens another: its
// id tells the new one apart from the old, which may still be there, out of full screen.
struct TreeWindow {
    long id = -1;             // -1: no such window
    int fullScreenMode = -1;  // 0 or 1
    bool focused = false;     // it has the keyboard
};
// The windows whose app_id is `appId`, in the tree's order; none when the tree cannot be read.
std::vector<TreeWindow> findWindows(const WaylandCompositor& compositor, const std::string& appId);
