// TAB and b as the window delivers them, on this test's own virtual X display with the
// recording GL: what each switch saves, which mode it reopens, the texture and GL state the new
// context gets, and the new window's signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/settings.h"
#include "control/main_loop.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/exec/exec.h"
#include "platform/intuition/intuition.h"
#include "platform/tinygl/record/gl_record.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"
#include "visual/view_state.h"

namespace {

using Lines = std::vector<std::string>;

constexpr UWORD TAB = 0x09;

// What every new context is given, in this order, after its texture.
const Lines newContextState = {
    "glColorMaterial 1028 4609",  // GL_FRONT, GL_DIFFUSE
    "glEnable 2977",              // GL_NORMALIZE
    "glBlendFunc 770 771",        // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
    "glPolygonMode 1028 6914",    // GL_FRONT, GL_FILL
    "glEnable 2896",              // GL_LIGHTING
    "glEnable 16384",             // GL_LIGHT0 to GL_LIGHT3
    "glEnable 16385",
    "glEnable 16386",
    "glEnable 16387",
};

// The first call from `from` on that is `call` or starts with it and its arguments; -1 if none.
int indexOf(const Lines& lines, const std::string& call, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
        if (lines[i] == call || lines[i].rfind(call + " ", 0) == 0) return static_cast<int>(i);
    return -1;
}

class SwitchKeys : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(useOwnVirtualDisplay().empty()) << "Xvfb did not start";
        useOwnArena("switch-keys");
        resetPluginSettings(&pluginSettings);
        resetViewState(&viewState);
        pluginSettings.left = 30;
        pluginSettings.top = 40;
        pluginSettings.width = 320;
        pluginSettings.height = 240;
        ASSERT_EQ(openStartupDisplay(), 1);
        ASSERT_EQ(waitForViewableWindows(1).size(), 1u);
    }
    void TearDown() override { closeDisplay(); }

    // Sends one key and returns the GL calls it caused.
    Lines press(UWORD code) {
        clearRecordedGLCalls();
        handleWindowMessage(IDCMP_VANILLAKEY, code);
        return recordedGLCalls();
    }

    // A switch closes the old context, makes and binds a new one, loads the texture into it and
    // ends with the state above; the window's signal is the new port's.
    void expectReopened(const Lines& calls) {
        int destroyed = indexOf(calls, "DestroyGLContext");
        int created = indexOf(calls, "CreateGLContext");
        int bound = indexOf(calls, "BindGLContextToBitMap");
        int texture = indexOf(calls, "glTexImage2D", std::max(bound, 0));
        ASSERT_GE(destroyed, 0);
        EXPECT_GT(created, destroyed);
        EXPECT_GT(bound, created);
        EXPECT_GT(texture, bound) << "the texture is loaded again, into the new context";
        ASSERT_GE(calls.size(), newContextState.size());
        EXPECT_EQ(Lines(calls.end() - static_cast<long>(newContextState.size()), calls.end()),
                  newContextState);
        EXPECT_LT(texture, static_cast<int>(calls.size() - newContextState.size()));
        ASSERT_NE(displaySurface.window, nullptr);
        EXPECT_EQ(displaySurface.windowSignal, 1u << displaySurface.window->UserPort->mp_SigBit);
        EXPECT_EQ(recordedGLContextsAlive(), 1);
    }
};

TEST_F(SwitchKeys, TabSavesThePlaceOnlyOnTheWayToFullScreen) {
    pluginSettings.left = 0;  // the window's own place must be what is saved
    pluginSettings.top = 0;
    ASSERT_EQ(displaySurface.window->LeftEdge, 30);

    Lines toFull = press(TAB);
    expectReopened(toFull);
    EXPECT_EQ(pluginSettings.fullScreen, 1);
    EXPECT_NE(displaySurface.screen, nullptr);
    EXPECT_EQ(pluginSettings.left, 30);
    EXPECT_EQ(pluginSettings.top, 40);

    Lines back = press(TAB);
    expectReopened(back);
    EXPECT_EQ(pluginSettings.fullScreen, 0);
    EXPECT_EQ(displaySurface.screen, nullptr);
    EXPECT_EQ(pluginSettings.left, 30) << "the full-screen window's place is not saved";
    EXPECT_EQ(pluginSettings.top, 40);
    EXPECT_EQ(displaySurface.window->LeftEdge, 30);
    EXPECT_EQ(displaySurface.window->TopEdge, 40);
}

TEST_F(SwitchKeys, BTogglesTheBackdropInAWindowAndIsIgnoredInFullScreen) {
    struct Step {
        const char* what;
        LONG backdropBefore;
        LONG backdropAfter;
    };
    const Step steps[] = {{"off to on", 0, 1},
                          {"on to off", 1, 0},
                          {"any other value to off", 5, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        pluginSettings.backdrop = static_cast<WORD>(s.backdropBefore);
        // The window reopens where it is now, not where the settings said at the start.
        pluginSettings.left = 70;
        pluginSettings.top = 80;
        expectReopened(press('b'));
        EXPECT_EQ(pluginSettings.backdrop, s.backdropAfter);
        EXPECT_EQ(pluginSettings.fullScreen, 0);
        EXPECT_EQ(pluginSettings.left, 30);
        EXPECT_EQ(pluginSettings.top, 40);
        EXPECT_EQ(displaySurface.window->LeftEdge, 30);
        EXPECT_EQ(displaySurface.window->TopEdge, 40);
        EXPECT_EQ(((displaySurface.window->Flags & WFLG_BACKDROP) != 0), s.backdropAfter != 0);
    }

    press(TAB);
    ASSERT_EQ(pluginSettings.fullScreen, 1);
    Window* fullScreenWindow = displaySurface.window;
    WORD backdrop = pluginSettings.backdrop;
    EXPECT_TRUE(press('b').empty()) << "b in full screen reopens nothing";
    EXPECT_EQ(displaySurface.window, fullScreenWindow);
    EXPECT_EQ(pluginSettings.backdrop, backdrop);
}

}  // namespace
