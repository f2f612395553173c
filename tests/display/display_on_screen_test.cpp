// The display surface on this test's own virtual X display, with the recording GL: the
// window where the settings put it, the backdrop window, the full-screen display and the way
// back to a window, and closes that leave nothing behind.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "config/settings.h"
#include "display/display_surface.h"
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "platform/tinygl/record/gl_record.h"
#include "tests/intuition/x_resource_count.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

// These tests open the real display surface on a virtual X server and compare two views of it: the
// windows the server reports and the calls the recording GL noted. SetUp needs the virtual display
// before anything else, then gives the test its own arena, default settings and an empty GL
// record. Settings, displaySurface and the record are global, so a test changes the settings
// before it opens. Note the two results: openStartupDisplay returns 1 on success, openDisplay
// returns 0.
class DisplayOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(useOwnVirtualDisplay().empty()) << "Xvfb did not start";
        useOwnArena("display-on-screen");
        resetPluginSettings(&pluginSettings);
        clearRecordedGLCalls();
    }
    // Covers a test that stops at a failed ASSERT with its window still open; after a test that
    // has already closed, the extra close does nothing.
    void TearDown() override { closeDisplay(); }
};

// Matches a whole line anywhere in the record, so it tells that a call was made since SetUp, not
// when.
bool recorded(const std::string& line) {
    const std::vector<std::string>& calls = recordedGLCalls();
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

bool below(unsigned long id) {
    std::vector<std::string> s = netWmState(id);
    return std::find(s.begin(), s.end(), "_NET_WM_STATE_BELOW") != s.end();
}

TEST_F(DisplayOnScreen, WindowOpensWhereTheSettingsPutItAndClosesOnce) {
    pluginSettings.left = 120;
    pluginSettings.top = 90;
    pluginSettings.width = 400;
    pluginSettings.height = 300;
    ASSERT_EQ(openStartupDisplay(), 1);
    // X maps windows asynchronously, so the test waits for the window instead of looking once.
    std::vector<XWindowInfo> shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 120);
    EXPECT_EQ(shown[0].y, 90);
    EXPECT_EQ(shown[0].width, 400);
    EXPECT_EQ(shown[0].height, 300);
    EXPECT_FALSE(below(shown[0].id));
    EXPECT_TRUE(recorded("glViewport 0 0 400 300"));
    MsgPort* port = displaySurface.window->UserPort;
    // mp_SigBit is a bit number and windowSignal a mask: bit 21 would give 0x200000.
    EXPECT_EQ(displaySurface.windowSignal, 1u << port->mp_SigBit);
    EXPECT_EQ(port->mp_SigTask.get(), FindTask(nullptr));

    closeDisplay();
    EXPECT_TRUE(waitForViewableWindows(0).empty());
    // Counted after the first close, so that the release calls it made are not blamed on the
    // second.
    size_t calls = recordedGLCalls().size();
    closeDisplay();
    EXPECT_EQ(recordedGLCalls().size(), calls) << "a second close touched the GL component";
    EXPECT_EQ(recordedGLContextsAlive(), 0);
}

TEST_F(DisplayOnScreen, BackdropWindowIsKeptBelow) {
    pluginSettings.backdrop = 1;
    ASSERT_EQ(openDisplay(320, 240, 0), 0);
    std::vector<XWindowInfo> shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(below(shown[0].id));
}

TEST_F(DisplayOnScreen, FullScreenCoversTheMonitorAndGivesWayToAWindowAgain) {
    pluginSettings.left = 200;
    pluginSettings.top = 100;
    ASSERT_EQ(openDisplay(1920, 1080, 1), 0);
    std::vector<XWindowInfo> shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 0);
    EXPECT_EQ(shown[0].y, 0);
    EXPECT_EQ(shown[0].width, 1280);
    EXPECT_EQ(shown[0].height, 1024);
    ASSERT_NE(displaySurface.screen, nullptr);
    // Larger than this monitor (1280 x 1024): 320 x 240 as a whole.
    EXPECT_EQ(displaySurface.screen->Width, 320);
    EXPECT_EQ(displaySurface.window->Width, 320);
    EXPECT_EQ(displaySurface.window->Height, 240);
    EXPECT_EQ(pluginSettings.width, 320);
    EXPECT_EQ(pluginSettings.height, 240);
    EXPECT_TRUE(recorded("glViewport 0 0 320 240"));

    closeDisplay();
    EXPECT_EQ(displaySurface.screen, nullptr);
    EXPECT_TRUE(waitForViewableWindows(0).empty());
    ASSERT_EQ(openDisplay(pluginSettings.width, pluginSettings.height, 0), 0);
    shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 200);
    EXPECT_EQ(shown[0].y, 100);
    EXPECT_EQ(shown[0].width, 320);
    EXPECT_EQ(shown[0].height, 240);
}

// The window resized from outside: the message comes, the surface follows the new size, and
// doing so 200 times leaves neither X resources (windows, pixmaps, shared segments...) nor
// memory behind.
TEST_F(DisplayOnScreen, TwoHundredResizesLeaveNothingBehind) {
    ASSERT_EQ(openDisplay(320, 240, 0), 0);
    std::vector<XWindowInfo> shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    const std::string id = std::to_string(shown[0].id);
    // Resized to w x h and followed, with a frame shown at the new size.
    auto resizeTo = [&](int w, int h) {
        if (runTool({"xdotool", "windowsize", id, std::to_string(w), std::to_string(h)}) != 0)
            return false;
        bool heard = false;
        for (int i = 0; i < 400 && !heard; ++i) {
            while (auto* m = reinterpret_cast<IntuiMessage*>(
                       GetMsg(displaySurface.window->UserPort))) {
                heard |= m->Class == IDCMP_NEWSIZE && displaySurface.window->Width == w &&
                         displaySurface.window->Height == h;
                ReplyMsg(&m->ExecMessage);
            }
            if (!heard) usleep(5000);
        }
        if (!heard || followWindowSize() != 0) return false;
        BltBitMapRastPort(displaySurface.bitmap, 0, 0, displaySurface.window->RPort, 0, 0, w, h,
                          0xC0);
        WaitBlit();
        return pluginSettings.width == w && pluginSettings.height == h &&
               displaySurface.bitmap->Width == ULONG(w) &&
               recorded("glViewport 0 0 " + std::to_string(w) + " " + std::to_string(h));
    };
    // The first resizes set up what lasts as long as the program.
    ASSERT_TRUE(resizeTo(400, 300));
    ASSERT_TRUE(resizeTo(320, 240));
    const XResourceCounts before = xResourcesOfThisProcess();
    ASSERT_FALSE(before.empty()) << "the X server tells nothing of its resources";
    const size_t heapBefore = mallinfo2().uordblks;
    for (int i = 0; i < 200; ++i) {
        clearRecordedGLCalls();
        ASSERT_TRUE(i % 2 ? resizeTo(320, 240) : resizeTo(500 + i, 300 + i / 2)) << "resize " << i;
    }
    clearRecordedGLCalls();
    XResourceCounts after = xResourcesOfThisProcess();
    for (auto start = std::chrono::steady_clock::now();
         !xResourcesGrown(before, after).empty() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(2);
         after = xResourcesOfThisProcess())
        usleep(20000);
    EXPECT_EQ(xResourcesGrown(before, after), "");
    // One bitmap of the largest size is 1 MB: a leak of them would be far above this.
    const size_t heapAfter = mallinfo2().uordblks;
    EXPECT_LT(heapAfter, heapBefore + 256 * 1024)
        << heapBefore << " bytes in use before, " << heapAfter << " after";
}

}  // namespace
