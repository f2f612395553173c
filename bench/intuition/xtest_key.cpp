/*
 * Sends fake key events over one X connection kept for the whole process, so openXTestKey has to
 * succeed before sendXTestKey is called.
 */
#include "bench/intuition/xtest_key.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
Display* display;
KeyCode key;
}  // namespace

bool openXTestKey() {
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        closeXTestKey();
        return false;
    }
    key = XKeysymToKeycode(display, XK_b);
    return key != 0;
}

void sendXTestKey(bool down) {
    XTestFakeKeyEvent(display, key, down ? True : False, CurrentTime);
    // Xlib buffers requests; without the flush the event could linger in this process.
    XFlush(display);
}

void closeXTestKey() {
    if (display) XCloseDisplay(display);
    display = nullptr;
}
