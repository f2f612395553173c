// The display surface on this test's own virtual X display, with the recording GL: the
// window where the settings put it, the backdrop window, the full-screen display and the way
// back to a window, and closes that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/settings.h"
#include "display/display_surface.h"
#include "platform/exec/exec.h"
#include "platform/intuition/intuition.h"
#include "platform/tinygl/record/gl_record.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"


namespace {

class DisplayOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(useOwnVirtualDisplay().empty()) << "Xvfb did not start";
        useOwnArena("display-on-screen");
        resetPluginSettings(&pluginSettings);
        clearRecordedGLCalls();
    }
    void TearDown() override { closeDisplay(); }
};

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
    std::vector<XWindowInfo> shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 120);
    EXPECT_EQ(shown[0].y, 90);
    EXPECT_EQ(shown[0].width, 400);
    EXPECT_EQ(shown[0].height, 300);
    EXPECT_FALSE(below(shown[0].id));
    EXPECT_TRUE(recorded("glViewport 0 0 400 300"));
    MsgPort* port = displaySurface.window->UserPort;
    EXPECT_EQ(displaySurface.windowSignal, 1u << port->mp_SigBit);
    EXPECT_EQ(port->mp_SigTask.get(), FindTask(nullptr));

    closeDisplay();
    EXPECT_TRUE(waitForViewableWindows(0).empty());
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
    EXPECT_EQ(displaySurface.screen->Width, 320);
    EXPECT_EQ(displaySurface.window->Width, 320);
    EXPECT_EQ(displaySurface.window->Height, 1080);
    EXPECT_EQ(pluginSettings.width, 320);
    EXPECT_EQ(pluginSettings.height, 1080);
    EXPECT_TRUE(recorded("glViewport 0 0 320 1080"));

    closeDisplay();
    EXPECT_EQ(displaySurface.screen, nullptr);
    EXPECT_TRUE(waitForViewableWindows(0).empty());
    ASSERT_EQ(openDisplay(pluginSettings.width, pluginSettings.height, 0), 0);
    shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 200);
    EXPECT_EQ(shown[0].y, 100);
    EXPECT_EQ(shown[0].width, 320);
    EXPECT_EQ(shown[0].height, 1080);
}

}  // namespace
