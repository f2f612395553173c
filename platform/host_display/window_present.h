// Showing 32-bit pixels in a window: what BltBitMapRastPort does for a window's rastport.
// Graphics blits through it, intuition opens and closes a window's picture. Platform-only.
//
// On a local X server a displayable bitmap's pixels are read in place by the server
// (MIT-SHM), and a custom screen's window scales the screen straight into a shared image of
// the monitor's picture. Both go out from the thread that drew the frame, which does not wait
// for the server to read them: whatever draws into the bitmap or the image next waits
// (awaitShownPixels), in the rare case that the server has not read the last one yet.
// Elsewhere (a remote X server, another window system) the pixels go through SDL's window
// surface, on the UI thread.
#pragma once
#include "platform/exec/types.h"
#include "platform/host_display/pixel_rows.h"

struct SDL_Window;
struct WindowPicture;

// Where a window's pixels appear: in the logical area that the SDL window shows, the whole
// custom screen (scaled onto the monitor) or the window itself on the desktop.
struct PictureGeometry {
    LONG width, height;  // the window's own size: blits are clipped to it
    bool onCustomScreen;
    LONG areaWidth, areaHeight;
    LONG originX, originY;  // the window's top-left corner in that area
};

// Copies the rectangle (xSrc, ySrc, width, height) of the pixels to (xDest, yDest) of the
// window, clipped to both: on screen before returning, or (through a shared image) once the
// X server has read what it was sent, which awaitPresentedPixels waits for. On a window that fills
// the monitor for a custom screen the screen is scaled with its aspect kept and filtered, the bars
// around it black. Any thread.
void presentPixels(WindowPicture* picture, const PixelRows& pixels, LONG xSrc, LONG ySrc,
                   LONG xDest, LONG yDest, LONG width, LONG height);
// Returns when every picture presented so far is on screen. Any thread.
void awaitPresentedPixels();

// UI thread: what a new SDL window needs to show pictures; clears it to black on screen. The
// picture belongs to the caller until closeWindowPicture.
WindowPicture* openWindowPicture(SDL_Window* window, const PictureGeometry& geometry);
// UI thread: the window's size changed (or may have); pictures drawn from other threads fit
// the new one.
void noteWindowSize(WindowPicture* picture);
// UI thread: the window was uncovered; shows its last picture again.
void redrawWindowPicture(WindowPicture* picture);
// UI thread: releases it, before the SDL window goes; null is harmless.
void closeWindowPicture(WindowPicture* picture);

// The way the last blit into the window reached the screen.
enum class ShownThrough {
    nothing,        // no blit yet
    sharedBitmap,   // the bitmap's own pixels, read in place by the X server
    sharedScaled,   // scaled into the window's shared image, read in place by the X server
    windowSurface,  // copied (or scaled) into SDL's window surface
};
ShownThrough lastShownThrough(const WindowPicture* picture);
