// The display: the window, in full-screen mode its custom screen, the off-screen bitmap GL
// draws into and the GL context bound to it.
#pragma once
#include "platform/exec/types.h"

struct Window;
struct Screen;
struct BitMap;
struct GLContext;

struct DisplaySurface {
    Window* window;
    Screen* screen;  // full screen only
    BitMap* bitmap;
    GLContext* glContext;
    ULONG windowSignal;  // signal mask of the window's UserPort
};

extern DisplaySurface displaySurface;

LONG openDisplay(LONG width, LONG height, LONG fullScreen);  // 0 success, -1 failure
void closeDisplay();
// The window's size changed (the window manager resized or maximised it): the bitmap and the
// context's binding follow, the viewport covers the new bitmap, and the size is written to the
// settings. 0 when done or nothing to do; -1, with the message, when the old size has to stay.
LONG followWindowSize();
// The GL state a new context gets after its texture is loaded (before the lighting enables).
void setInitialGLState();
LONG openStartupDisplay();  // 1 open with texture and initial GL state, 0 failed
