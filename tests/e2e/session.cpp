/*
 * Runs the player and the visualiser as child processes on a display and arena of their own and
 * steers the visualiser's window through X tools. SetUp makes the arena and display names that
 * both start functions pass on, so it has to come first. The waits poll until a steady-clock
 * deadline and look the window up anew each round. TearDown reports the children's output after a
 * failure, then ends what is left.
 */
#include "tests/e2e/session.h"

#include <chrono>
#include <thread>

#include "platform/exec/exec.h"
#include "tests/support/test_arena.h"

void Session::SetUp() {
    arena = useOwnArena("e2e");
    displayName = useOwnVirtualDisplay("1280x1024x24");
    ASSERT_FALSE(displayName.empty()) << "Xvfb did not start";
}

void Session::TearDown() {
    if (HasFailure()) {
        // What the programs said, without the trace, to tell why.
        collectOutput(glowfield);
        collectOutput(player);
        std::string said;
        for (const std::string& l : linesStartingWith(glowfield.err, ""))
            if (l.rfind("trace: ", 0) != 0) said += "  " + l + "\n";
        // Despite its name, `last` is only yes or no: whether the trace holds a line of at least
        // one of these five calls.
        std::string last = traceLines(glowfield.err, {"OpenWindowTagList", "CloseWindow",
                                                      "EasyRequestArgs", "PutMsg", "OpenLibrary"})
                                       .size() > 0
                               ? "yes"
                               : "no";
        ADD_FAILURE() << "display " << displayName << " answers: " << (runTool({"xdpyinfo"}) == 0)
                      << "; visualiser running: " << (glowfield.pid > 0)
                      << "; traced opens: " << last << "\nvisualiser stdout:\n"
                      << glowfield.out << "visualiser stderr (no trace):\n"
                      << said << "player stdout:\n"
                      << player.out << "player stderr:\n"
                      << player.err;
    }
    // The test on the pid matters: kill() with pid 0 would signal the test's own process group.
    if (glowfield.pid > 0) {
        kill(glowfield.pid, SIGKILL);
        waitChild(glowfield, 5000);
    }
    if (player.pid > 0) {
        kill(player.pid, SIGINT);
        waitChild(player, 5000);
    }
}

void Session::startPlayer(std::vector<std::string> args) {
    std::vector<std::string> argv = {playerPath(), "--mute"};
    for (auto& a : args) argv.push_back(a);
    player = startChild(argv, {"HOSTED_ARENA=" + arena, "SDL_AUDIODRIVER=dummy",
                               "DISPLAY=" + displayName});
    // 200 rounds of 25 ms make 5 seconds, times kChildWaitScale.
    for (int i = 0; i < 200 * kChildWaitScale; ++i) {
        if (FindPort("AmigaAMP plugin port")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    waitChild(player, 1000);
    // FAIL returns from this function only; the calling test runs on.
    FAIL() << "the player's port did not appear: " << player.err;
}

// Returns as soon as the child is started; the caller waits with waitWindow, waitGeometry or
// waitForOutput.
void Session::startVisualiser(std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<std::string> argv = {glowfieldPath()};
    for (auto& a : args) argv.push_back(a);
    glowfield = startChild(argv, runEnvironment(arena, displayName, env));
}

namespace {

bool findWindow(bool fullScreen, XWindowInfo* out) {
    for (const XWindowInfo& w : viewableTopLevelWindows()) {
        if (w.width <= 1 || w.height <= 1) continue;
        // Both sides must match: a 1280 by 300 window still counts as smaller than the screen.
        if (!fullScreen && w.width == SCREEN_WIDTH && w.height == SCREEN_HEIGHT) continue;
        *out = w;
        return true;
    }
    return false;
}

}  // namespace

XWindowInfo Session::waitWindow(bool fullScreen, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    XWindowInfo w{};
    while (std::chrono::steady_clock::now() < end) {
        if (findWindow(fullScreen, &w)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A zeroed id tells the caller that no window came in time.
    return XWindowInfo{};
}

bool Session::waitGeometry(int x, int y, int w, int h, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        XWindowInfo g{};
        if (findWindow(true, &g) && g.x == x && g.y == y && g.width == w && g.height == h)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The tool's exit status is dropped, so a failed call shows only in a later wait.
void Session::xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    runTool(argv);
}

void Session::key(const std::string& name) {
    // No window manager gives the focus back when another window closes: take it.
    XWindowInfo g{};
    if (findWindow(true, &g)) {
        xdo({"windowfocus", std::to_string(g.id)});
        // The centre: a 400 by 300 window at 20, 30 gets the pointer at 220, 180.
        xdo({"mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
    }
    xdo({"key", name});
}

int Session::endVisualiser(int timeoutMs) { return waitChild(glowfield, timeoutMs); }

int Session::countTrace(const std::string& op) {
    // Fetch pending output first, or the newest calls would be missing from the count.
    collectOutput(glowfield);
    return static_cast<int>(traceLines(glowfield.err, {op}).size());
}
