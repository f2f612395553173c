// What each window message does to the view and the quit flag.
#include <gtest/gtest.h>

#include <cmath>

#include "control/main_loop.h"
#include "display/display_surface.h"
#include "platform/intuition/intuition.h"
#include "visual/view_state.h"

namespace {

// Sends window messages straight to handleWindowMessage and compares the global viewState and
// quitRequested with what is expected, so no message port or main loop runs. The table covers
// messages whose effect shows after a single call, each row giving a complete view before and
// after. The two tests below it make several calls on one view, because rounding and drag
// positions carry over from one message to the next.
struct MessageCase {
    const char* what;
    ULONG messageClass;
    UWORD code;
    // Both views are complete, so a row also fails when its message changes a field it should
    // leave alone.
    ViewState start;
    ViewState expected;
    WORD quit;
};

// Returns the reset state by value, so building the table leaves the global viewState untouched.
ViewState initial() {
    ViewState v;
    resetViewState(&v);
    return v;
}

// Takes its view by copy and replaces only the zoom and the two angles; the flags and the last
// mouse position stay as passed in.
ViewState with(ViewState v, float zoom, float angleX, float angleZ) {
    v.zoom = zoom;
    v.angleX = angleX;
    v.angleZ = angleZ;
    return v;
}

ViewState flags(ViewState v, LONG showBackground, LONG autoRotate, LONG dragging) {
    v.showBackground = showBackground;
    v.autoRotate = autoRotate;
    v.dragging = dragging;
    return v;
}

// Adds in double and narrows once, since expectView compares exactly. For 0.01f and -0.01 this
// leaves about -2.2e-10, where a single-precision sum would give 0.
float plus(float v, double step) { return static_cast<float>(static_cast<double>(v) + step); }

// Floats are compared for equality, without a tolerance. A field added to ViewState goes unchecked
// until it gets a line here.
void expectView(const ViewState& a, const ViewState& b) {
    EXPECT_EQ(a.zoom, b.zoom);
    EXPECT_EQ(a.angleX, b.angleX);
    EXPECT_EQ(a.angleZ, b.angleZ);
    EXPECT_EQ(a.showBackground, b.showBackground);
    EXPECT_EQ(a.autoRotate, b.autoRotate);
    EXPECT_EQ(a.dragging, b.dragging);
    EXPECT_EQ(a.lastMouseX, b.lastMouseX);
    EXPECT_EQ(a.lastMouseY, b.lastMouseY);
}

// Must stay above the table: objects in one file are initialised in order of definition, and the
// rows copy this one.
const ViewState v0 = initial();

const MessageCase cases[] = {
    {"close", IDCMP_CLOSEWINDOW, 0, v0, v0, 1},
    {"raw escape", IDCMP_RAWKEY, 0x45, v0, v0, 1},
    {"escape", IDCMP_VANILLAKEY, 0x1B, v0, v0, 1},
    {"raw escape release", IDCMP_RAWKEY, 0xC5, v0, v0, 0},
    {"select down", IDCMP_MOUSEBUTTONS, SELECTDOWN, v0, flags(v0, 1, 1, 1), 0},
    {"select up", IDCMP_MOUSEBUTTONS, SELECTUP, flags(v0, 1, 1, 1), v0, 0},
    {"menu down", IDCMP_MOUSEBUTTONS, MENUDOWN, v0, v0, 0},
    {"menu up", IDCMP_MOUSEBUTTONS, MENUUP, v0, v0, 0},
    {"move without drag", IDCMP_MOUSEMOVE, 0, v0, v0, 0},
    {"wheel up", IDCMP_RAWKEY, 0x7A, v0, with(v0, plus(1.0f, -0.05), 0, 0), 0},
    {"wheel down", IDCMP_RAWKEY, 0x7B, v0, with(v0, plus(1.0f, 0.05), 0, 0), 0},
    {"c", IDCMP_VANILLAKEY, 'c', v0, with(v0, 1.0f, plus(0, -0.01), 0), 0},
    {"v", IDCMP_VANILLAKEY, 'v', v0, with(v0, 1.0f, plus(0, 0.01), 0), 0},
    {"x", IDCMP_VANILLAKEY, 'x', v0, with(v0, 1.0f, 0, plus(0, 0.01)), 0},
    {"z", IDCMP_VANILLAKEY, 'z', v0, with(v0, 1.0f, 0, plus(0, -0.01)), 0},
    {"d", IDCMP_VANILLAKEY, 'd', v0, with(v0, plus(1.0f, -0.05), 0, 0), 0},
    {"f", IDCMP_VANILLAKEY, 'f', v0, with(v0, plus(1.0f, 0.05), 0, 0), 0},
    {"l off", IDCMP_VANILLAKEY, 'l', v0, flags(v0, 0, 1, 0), 0},
    {"l on from any", IDCMP_VANILLAKEY, 'l', flags(v0, 0, 1, 0), v0, 0},
    {"l off from 7", IDCMP_VANILLAKEY, 'l', flags(v0, 7, 1, 0), flags(v0, 0, 1, 0), 0},
    {"r off", IDCMP_VANILLAKEY, 'r', v0, flags(v0, 1, 0, 0), 0},
    {"r on", IDCMP_VANILLAKEY, 'r', flags(v0, 1, 0, 0), v0, 0},
    {"shift D does nothing", IDCMP_VANILLAKEY, 'D', v0, v0, 0},
    {"shift B does nothing", IDCMP_VANILLAKEY, 'B', v0, v0, 0},
    {"ticks", IDCMP_INTUITICKS, 0, v0, v0, 0},
    {"vanilla wheel code is z", IDCMP_VANILLAKEY, 0x7A, v0, with(v0, 1.0f, 0, plus(0, -0.01)), 0},
    // From these values a sum in single precision rounds differently from the double one.
    {"c from 0.01", IDCMP_VANILLAKEY, 'c', with(v0, 1.0f, 0.01f, 0),
     with(v0, 1.0f, plus(0.01f, -0.01), 0), 0},
    {"v from 0.04", IDCMP_VANILLAKEY, 'v', with(v0, 1.0f, 0.04f, 0),
     with(v0, 1.0f, plus(0.04f, 0.01), 0), 0},
    {"x from 0.04", IDCMP_VANILLAKEY, 'x', with(v0, 1.0f, 0, 0.04f),
     with(v0, 1.0f, 0, plus(0.04f, 0.01)), 0},
    {"z from 0.01", IDCMP_VANILLAKEY, 'z', with(v0, 1.0f, 0, 0.01f),
     with(v0, 1.0f, 0, plus(0.01f, -0.01)), 0},
    {"d from 0.04", IDCMP_VANILLAKEY, 'd', with(v0, 0.04f, 0, 0),
     with(v0, plus(0.04f, -0.05), 0, 0), 0},
    {"f from 0.01", IDCMP_VANILLAKEY, 'f', with(v0, 0.01f, 0, 0), with(v0, plus(0.01f, 0.05), 0, 0),
     0},
    {"wheel up from 0.04", IDCMP_RAWKEY, 0x7A, with(v0, 0.04f, 0, 0),
     with(v0, plus(0.04f, -0.05), 0, 0), 0},
    {"wheel down from 0.01", IDCMP_RAWKEY, 0x7B, with(v0, 0.01f, 0, 0),
     with(v0, plus(0.01f, 0.05), 0, 0), 0},
};

}  // namespace

TEST(WindowMessages, Table) {
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both globals are set again for every row, so no row depends on the one before it.
        viewState = c.start;
        quitRequested = 0;
        handleWindowMessage(c.messageClass, c.code);
        expectView(viewState, c.expected);
        EXPECT_EQ(quitRequested, c.quit);
    }
}

// The exact sum 1 - 20 * 0.05 is zero, but each step is rounded to float and the errors leave a
// tiny negative value.
TEST(WindowMessages, TwentyZoomStepsEndJustBelowZero) {
    resetViewState(&viewState);
    for (int i = 0; i < 20; ++i) handleWindowMessage(IDCMP_VANILLAKEY, 'd');
    EXPECT_LT(viewState.zoom, 0.0f);
    EXPECT_GT(viewState.zoom, -1e-6f);
    // One more step goes on to about -0.05, so zoom is not held at zero.
    handleWindowMessage(IDCMP_VANILLAKEY, 'd');
    EXPECT_NEAR(viewState.zoom, -0.05f, 1e-6f);
}

TEST(WindowMessages, DragMeasuresFromTheLastRecordedMove) {
    resetViewState(&viewState);
    // The pointer position is read from the window, not from the message, so a zeroed record with
    // MouseX and MouseY filled in is enough.
    Window w = {};
    displaySurface.window = &w;
    // The pointer moves with the button up: nothing is recorded.
    w.MouseX = 40;
    w.MouseY = 30;
    handleWindowMessage(IDCMP_MOUSEMOVE, 0);
    EXPECT_EQ(viewState.lastMouseX, 0);
    // The first drag move jumps by the whole distance from (0, 0).
    handleWindowMessage(IDCMP_MOUSEBUTTONS, SELECTDOWN);
    w.MouseX = 50;
    w.MouseY = 35;
    handleWindowMessage(IDCMP_MOUSEMOVE, 0);
    // Horizontal movement turns angleZ and vertical movement turns angleX, one unit per pixel.
    EXPECT_EQ(viewState.angleZ, 50.0f);
    EXPECT_EQ(viewState.angleX, 35.0f);
    w.MouseX = 45;
    w.MouseY = 37;
    handleWindowMessage(IDCMP_MOUSEMOVE, 0);
    // Only the change since the last move is added: 50 + (45 - 50) = 45 and 35 + (37 - 35) = 37.
    EXPECT_EQ(viewState.angleZ, 45.0f);
    EXPECT_EQ(viewState.angleX, 37.0f);
    handleWindowMessage(IDCMP_MOUSEBUTTONS, SELECTUP);
    // Moved elsewhere with the button up; the next drag measures from (45, 37).
    w.MouseX = 100;
    w.MouseY = 100;
    handleWindowMessage(IDCMP_MOUSEMOVE, 0);
    handleWindowMessage(IDCMP_MOUSEBUTTONS, SELECTDOWN);
    w.MouseX = 101;
    handleWindowMessage(IDCMP_MOUSEMOVE, 0);
    // Pressing the button records no position, so the distances are 101 - 45 = 56 and 100 - 37 =
    // 63, not the single pixel moved since the press.
    EXPECT_EQ(viewState.angleZ, 45.0f + 56.0f);
    EXPECT_EQ(viewState.angleX, 37.0f + 63.0f);
    // The window is a local, so the global pointer must be cleared before it goes out of scope.
    displaySurface.window = nullptr;
}
