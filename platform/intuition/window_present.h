// Showing a bitmap's pixels in a window: what BltBitMapRastPort does for a window's rastport.
// Platform-only.
#pragma once
#include "platform/exec/types.h"

struct Window;
struct BitMap;

// Copies the rectangle (xSrc, ySrc, width, height) of a 32-bit bitmap to (xDest, yDest) of the
// window, clipped to both, and has it on screen before returning. On a window that fills the
// monitor for a custom screen the screen is scaled with its aspect kept. Any thread.
void presentBitMap(Window* window, const BitMap* bitmap, LONG xSrc, LONG ySrc, LONG xDest, LONG yDest,
                   LONG width, LONG height);

// UI thread: clears a new window to black on screen.
void clearWindow(struct HostedWindow* hw);
