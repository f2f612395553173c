// The display's size on a 1920 x 1080 monitor: full screen at any size the monitor shows, the
// picture filling it in proportion with black bars; Tab and back keeping the window's size;
// a window resized by xdotool and by a window manager (openbox), the bitmap, the viewport and
// the projection's aspect following it.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/host_display/letterbox.h"
#include "tests/e2e/session.h"
#include "tests/support/test_arena.h"

namespace {

constexpr int kMonitorW = 1920, kMonitorH = 1080;

void settle(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The clear colour that tells the picture from the black bars: a dark blue.
const std::vector<std::string> kBlueClear = {"-r", "0", "-g", "0", "-b", "160"};

bool isBlue(unsigned p) { return (p & 0xFF) > 100 && (p >> 16) < 60; }

class ScreenSize : public Session {
protected:
    void SetUp() override {
        arena = useOwnArena("e2e-screen");
        displayName = useOwnVirtualDisplay("1920x1080x24");
        ASSERT_FALSE(displayName.empty()) << "Xvfb did not start";
    }
    void TearDown() override {
        Session::TearDown();
        if (windowManager.pid > 0) {
            kill(windowManager.pid, SIGTERM);
            waitChild(windowManager, 5000);
        }
    }

    // The visualiser's trace read on from where the last look stopped: with every GL call
    // traced it is long, and read once. `last` keeps the last line of each operation.
    void readTrace() {
        collectOutput(glowfield);
        for (size_t eol; (eol = glowfield.err.find('\n', scanned)) != std::string::npos;
             scanned = eol + 1) {
            const std::string line = glowfield.err.substr(scanned, eol - scanned);
            if (line.rfind("trace: ", 0) != 0) continue;
            const std::string call = line.substr(7);
            const std::string op = call.substr(0, call.find(' '));
            if (op == "glViewport" || op == "gluPerspective" || op == "AllocBitMap" ||
                op == "OpenScreenTagList") {
                last[op] = call;
                if (op == "AllocBitMap") bitmaps.push_back(call);
            }
        }
        // What was read is not needed again (unless a failure shows it).
        glowfield.err.erase(0, scanned);
        scanned = 0;
    }
    // Waits until the last traced line of `op` is `line`.
    bool waitLastTrace(const std::string& op, const std::string& line, int timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            readTrace();
            if (last[op] == line) return true;
            if (std::chrono::steady_clock::now() > end) break;
            settle(50);
        }
        ADD_FAILURE() << "last " << op << ": \"" << last[op] << "\", not \"" << line << "\"";
        return false;
    }
    // The projection that the frames are drawn with now has the aspect of w x h (4:3 as the
    // float 1.333 it has always been drawn with).
    bool waitProjectionFor(int w, int h) {
        char aspect[64];
        const double a = w * 3 == h * 4 ? static_cast<double>(1.333f) : static_cast<double>(w) / h;
        snprintf(aspect, sizeof aspect, "%.17g", a);
        return waitLastTrace("gluPerspective",
                             std::string("gluPerspective 35 ") + aspect + " 1 250");
    }
    // A new bitmap since the last look follows a window of w x h, and where GL calls are
    // traced, the viewport and the projection.
    void expectDrawnAt(int w, int h, bool glTraced) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::string bitmap = "AllocBitMap " + std::to_string(w) + "x" + std::to_string(h);
        if (glTraced) {
            EXPECT_TRUE(waitLastTrace("glViewport", "glViewport 0 0 " + std::to_string(w) + " " +
                                                        std::to_string(h)));
            EXPECT_TRUE(waitProjectionFor(w, h));
        } else {
            waitLastTrace("AllocBitMap", bitmap);
        }
        EXPECT_NE(std::find(bitmaps.begin() + static_cast<long>(bitmapsSeen), bitmaps.end(),
                            bitmap),
                  bitmaps.end());
        bitmapsSeen = bitmaps.size();
    }
    std::string lastScreen() {
        readTrace();
        return last["OpenScreenTagList"];
    }

    // Starts the visualiser with the trace read from its beginning.
    void launch(std::vector<std::string> args, std::vector<std::string> env = {}) {
        scanned = 0;
        last.clear();
        bitmaps.clear();
        bitmapsSeen = 0;
        startVisualiser(std::move(args), std::move(env));
    }

    size_t scanned = 0;
    std::map<std::string, std::string> last;
    std::vector<std::string> bitmaps;
    size_t bitmapsSeen = 0;
    ChildProcess windowManager;
};

// -fs at a size the monitor holds: the picture fills the monitor in proportion, bars black;
// a size it cannot show falls back to 320 x 240 as a whole, never a strip one side wide.
TEST_F(ScreenSize, FullScreenFillsTheMonitorInProportion) {
    struct Case {
        int w, h;
        int usedW, usedH;
    };
    const Case cases[] = {{1920, 1080, 1920, 1080},
                          {1600, 900, 1600, 900},
                          {640, 480, 640, 480},
                          {2560, 1440, 320, 240}};
    startPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<std::string> args = {"-fs", "-w", std::to_string(c.w), "-h",
                                         std::to_string(c.h)};
        args.insert(args.end(), kBlueClear.begin(), kBlueClear.end());
        launch(args);
        ASSERT_TRUE(waitGeometry(0, 0, kMonitorW, kMonitorH)) << glowfield.err;
        EXPECT_EQ(lastScreen(),
                  "OpenScreenTagList " + std::to_string(c.usedW) + "x" + std::to_string(c.usedH));
        const FitRect f = fitWithAspect(c.usedW, c.usedH, kMonitorW, kMonitorH);
        // Just inside the picture's top corners the clear colour shows; just outside, the bars.
        bool filled = false;
        for (int i = 0; i < 100 && !filled; ++i, settle(50)) {
            std::vector<unsigned> top = rootPixels(0, f.y + 2, kMonitorW, 1);
            filled = top.size() == kMonitorW && isBlue(top[f.x + 1]) &&
                     isBlue(top[f.x + f.w - 2]) &&
                     (f.x == 0 || (top[f.x - 2] == 0 && top[f.x + f.w + 1] == 0));
        }
        EXPECT_TRUE(filled) << "picture at " << f.x << "," << f.y << " " << f.w << "x" << f.h;
        key("Escape");
        EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
    }
}

// Tab and Tab again: the window comes back where it was, at the size it had, also where full
// screen had to fall back to 320 x 240.
TEST_F(ScreenSize, TabRoundTripKeepsTheWindowsSize) {
    struct Case {
        int w, h;
        const char* fullScreen;
    };
    const Case cases[] = {{1600, 900, "1600x900"}, {1000, 1200, "320x240"}};
    startPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        launch({"-l", "40", "-t", "30", "-w", std::to_string(c.w), "-h", std::to_string(c.h)});
        ASSERT_TRUE(waitGeometry(40, 30, c.w, c.h)) << glowfield.err;
        settle(300);
        key("Tab");
        EXPECT_TRUE(waitGeometry(0, 0, kMonitorW, kMonitorH));
        EXPECT_EQ(lastScreen(), std::string("OpenScreenTagList ") + c.fullScreen);
        settle(300);
        key("Tab");
        EXPECT_TRUE(waitGeometry(40, 30, c.w, c.h)) << "back at the size it had";
        key("Escape");
        EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
    }
}

// xdotool resizes the window (no window manager: the X server applies it at once): a bitmap
// of the new size each time, and b and Tab keep the size.
TEST_F(ScreenSize, ResizedWindowIsDrawnAtItsNewSizeAndKeepsIt) {
    startPlayer();
    launch({"-l", "10", "-t", "10", "-w", "640", "-h", "480"});
    XWindowInfo w = waitWindow();
    ASSERT_NE(w.id, 0u) << glowfield.err;
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    expectDrawnAt(640, 480, false);
    for (auto [width, height] : {std::pair{1000, 400}, std::pair{300, 700}, std::pair{1280, 720}}) {
        xdo({"windowsize", std::to_string(w.id), std::to_string(width), std::to_string(height)});
        expectDrawnAt(width, height, false);
    }
    key("b");
    EXPECT_TRUE(waitGeometry(10, 10, 1280, 720)) << "b keeps the size";
    settle(300);
    key("Tab");
    EXPECT_TRUE(waitGeometry(0, 0, kMonitorW, kMonitorH));
    EXPECT_EQ(lastScreen(), "OpenScreenTagList 1280x720") << "full screen at the window's size";
    settle(300);
    key("Tab");
    EXPECT_TRUE(waitGeometry(10, 10, 1280, 720)) << "Tab keeps it";
    key("Escape");
    EXPECT_EQ(endVisualiser(), 0) << glowfield.err;
}

// Under a window manager (openbox) the window is maximised by it and resized through it; the
// viewport, the projection's aspect and the bitmap follow each time.
TEST_F(ScreenSize, WindowManagerMaximisesAndResizesTheWindow) {
    windowManager = startChild({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + displayName});
    ASSERT_GT(windowManager.pid, 0);
    startPlayer();
    launch({"-l", "100", "-t", "100", "-w", "640", "-h", "480"}, {"HOSTED_TRACE=gl"});
    ASSERT_TRUE(waitForOutput(player, "accepted", 10000));
    expectDrawnAt(640, 480, true);
    // The window as the window manager knows it: wmctrl asks it (_NET_WM_STATE) to maximise.
    const std::string pid = std::to_string(glowfield.pid);
    std::string id;
    for (int i = 0; i < 50 && id.empty(); ++i, settle(100)) {
        ChildProcess list = startChild({"/bin/sh", "-c",
                                        "wmctrl -lp | awk '$3 == " + pid + " { print $1; exit }'"},
                                       {"DISPLAY=" + displayName});
        waitChild(list, 5000);
        id = list.out.substr(0, list.out.find('\n'));
    }
    ASSERT_FALSE(id.empty()) << "the window manager does not list the window";
    ASSERT_EQ(runTool({"wmctrl", "-i", "-r", id, "-b", "add,maximized_vert,maximized_horz"}), 0);
    expectDrawnAt(kMonitorW, kMonitorH, true);
    ASSERT_EQ(runTool({"wmctrl", "-i", "-r", id, "-b", "remove,maximized_vert,maximized_horz"}), 0);
    expectDrawnAt(640, 480, true);
    // xdotool's request goes through the window manager, which grants it.
    xdo({"windowsize", id, "1000", "400"});
    expectDrawnAt(1000, 400, true);
    kill(glowfield.pid, SIGINT);
    EXPECT_EQ(endVisualiser(60000), 0) << "Ctrl-C ends it as usual";
}

}  // namespace
