// Showing a bitmap's pixels in a window: what BltBitMapRastPort does for a window's rastport.
// Platform-only.
//
// On a local X server a displayable bitmap's own pixels are shown in place (MIT-SHM): the
// server's copy into the window is the only one. A custom screen's window scales the screen
// straight into a shared image of the monitor's picture. Both go out from the thread that drew
// the frame. Elsewhere (a remote X server, another window system) the pixels go through SDL's
// window surface, on the UI thread.
#pragma once
#include "platform/exec/types.h"

struct Window;
struct BitMap;
struct HostedWindow;

// Copies the rectangle (xSrc, ySrc, width, height) of a 32-bit bitmap to (xDest, yDest) of the
// window, clipped to both, and has it on screen before returning. On a window that fills the
// monitor for a custom screen the screen is scaled with its aspect kept (nearest pixel: the
// monitor's pixel shows the screen's pixel that the pointer is reported over there). Any
// thread.
void presentBitMap(Window* window, const BitMap* bitmap, LONG xSrc, LONG ySrc, LONG xDest, LONG yDest,
                   LONG width, LONG height);

// UI thread: what a new window needs to show pictures; clears it to black on screen.
void openWindowPicture(HostedWindow* hw);
// UI thread: the window's size changed (or may have); pictures drawn from other threads fit
// the new one.
void noteWindowSize(HostedWindow* hw);
// UI thread: the window was uncovered; shows its last picture again.
void redrawWindowPicture(HostedWindow* hw);
// UI thread: releases it, before the SDL window goes.
void closeWindowPicture(HostedWindow* hw);

// The way the last blit into the window reached the screen.
enum class ShownThrough {
    nothing,        // no blit yet
    sharedBitmap,   // the bitmap's own pixels, read in place by the X server
    sharedScaled,   // scaled into the window's shared image, read in place by the X server
    windowSurface,  // copied (or scaled) into SDL's window surface
};
ShownThrough lastShownThrough(Window* window);
