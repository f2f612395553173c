// What each window message does to the view, the quit flag and the display mode.
#include <cstdio>

#include "config/settings.h"
#include "control/main_loop.h"
#include "display/display_surface.h"
#include "platform/intuition/intuition.h"
#include "visual/sensitivity.h"
#include "visual/view_state.h"

namespace {

// A key step is added in double precision and rounded back to single.
float stepped(float value, double step) {
    return static_cast<float>(static_cast<double>(value) + step);
}

// Any nonzero value counts as on and becomes 0.
LONG toggled(LONG flag) { return flag == 0 ? 1 : 0; }

// Turns mouse movement since the last stored position into rotation, one unit of angle per pixel:
// from (100, 50) to (104, 47) adds 4 to angleZ and -3 to angleX. The position is stored each time
// so that no movement is counted twice.
void dragRotation() {
    Window* w = displaySurface.window;
    if (!w) return;
    LONG x = w->MouseX, y = w->MouseY;
    LONG dx = x - viewState.lastMouseX;
    LONG dy = y - viewState.lastMouseY;
    viewState.lastMouseX = x;
    viewState.lastMouseY = y;
    viewState.angleZ += static_cast<float>(dx);
    viewState.angleX += static_cast<float>(dy);
}

// The sensitivity shows in the window's title for about two seconds of the window's ticks
// (ten a second while it is active); then the title is the program's name again.
constexpr int kTitleTicks = 20;
// The screen's title stays as it is.
const CONST_STRPTR kScreenTitleUnchanged = reinterpret_cast<CONST_STRPTR>(~uintptr_t{0});
int titleTicksLeft = 0;
char sensitivityTitle[48];

void changeSensitivity(LONG steps) {
    viewState.sensitivityDb = stepSensitivity(viewState.sensitivityDb, steps);
    if (!displaySurface.window) return;
    snprintf(sensitivityTitle, sizeof sensitivityTitle, "Glowfield: sensitivity %+d dB",
             static_cast<int>(viewState.sensitivityDb));
    SetWindowTitles(displaySurface.window, sensitivityTitle, kScreenTitleUnchanged);
    titleTicksLeft = kTitleTicks;
}

void countTitleDown() {
    if (titleTicksLeft == 0 || --titleTicksLeft > 0) return;
    if (displaySurface.window)
        SetWindowTitles(displaySurface.window, nullptr, kScreenTitleUnchanged);
}

// The window's position is saved before reopenDisplay closes it, so that openWindowed can put a
// later window in the same place. The mode flag changes only after the reopening, which does not
// return on failure.
void switchFullScreen() {
    if (pluginSettings.fullScreen == 0) {
        pluginSettings.left = displaySurface.window->LeftEdge;
        pluginSettings.top = displaySurface.window->TopEdge;
        reopenDisplay(1);
        pluginSettings.fullScreen = 1;
    } else {
        reopenDisplay(0);
        pluginSettings.fullScreen = 0;
    }
}

void switchBackdrop() {
    // A full-screen window is always a backdrop, so there is nothing to switch.
    if (pluginSettings.fullScreen != 0) return;
    // The new window opens where this one is now, as the user or the window manager left it.
    pluginSettings.left = displaySurface.window->LeftEdge;
    pluginSettings.top = displaySurface.window->TopEdge;
    // Changed before the reopening because openWindowed reads this setting for WA_Backdrop.
    pluginSettings.backdrop = pluginSettings.backdrop == 0 ? 1 : 0;
    reopenDisplay(0);
}

}  // namespace

void handleWindowMessage(ULONG messageClass, UWORD code) {
    switch (messageClass) {
    case IDCMP_CLOSEWINDOW: quitRequested = 1; break;
    case IDCMP_NEWSIZE:
        // A failure has said so; the picture goes on at the size it had.
        followWindowSize();
        break;
    case IDCMP_MOUSEBUTTONS:
        if (code == SELECTDOWN) viewState.dragging = 1;
        if (code == SELECTUP) viewState.dragging = 0;
        break;
    case IDCMP_MOUSEMOVE:
        if (viewState.dragging != 0) dragRotation();
        break;
    case IDCMP_RAWKEY:
        if (code == 0x45) quitRequested = 1;
        if (code == 0x7A) viewState.zoom = stepped(viewState.zoom, -0.05);
        if (code == 0x7B) viewState.zoom = stepped(viewState.zoom, 0.05);
        break;
    case IDCMP_VANILLAKEY:
        switch (code) {
        case 0x1B: quitRequested = 1; break;
        case 0x09: switchFullScreen(); break;
        case 0x2B: changeSensitivity(1); break;           // '+', the keypad's too
        case 0x2D: changeSensitivity(-1); break;          // '-'
        case 0x30: resetViewPosition(&viewState); break;  // '0'
        case 0x62: switchBackdrop(); break;
        case 0x63: viewState.angleX = stepped(viewState.angleX, -0.01); break;
        case 0x64: viewState.zoom = stepped(viewState.zoom, -0.05); break;
        case 0x66: viewState.zoom = stepped(viewState.zoom, 0.05); break;
        case 0x6C: viewState.showBackground = toggled(viewState.showBackground); break;
        case 0x72: viewState.autoRotate = toggled(viewState.autoRotate); break;
        case 0x76: viewState.angleX = stepped(viewState.angleX, 0.01); break;
        case 0x78: viewState.angleZ = stepped(viewState.angleZ, 0.01); break;
        case 0x7A: viewState.angleZ = stepped(viewState.angleZ, -0.01); break;
        default: break;
        }
        break;
    case IDCMP_INTUITICKS: countTitleDown(); break;
    default: break;
    }
}
