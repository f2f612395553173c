// What the on-screen intuition tests share: their own X display and arena, opening a test
// window, and collecting the messages that arrive at its port.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/intuition/intuition.h"

// Starts this test process's Xvfb and arena (once); false when Xvfb cannot start.
bool setUpOnScreen(const char* tag, const char* geometry = "1280x1024x24");

// A borderless, activated window on the desktop with these IDCMP classes and extra tags.
Window* openTestWindow(LONG left, LONG top, LONG width, LONG height, ULONG idcmp,
                       std::initializer_list<TagItem> extra = {});

// A custom screen of w x h at depth 24, in the monitor's mode nearest that size; null when it
// cannot be opened.
Screen* openTestScreen(LONG w, LONG h);

struct Received {
    ULONG cls;
    UWORD code;
    UWORD qualifier;
    WORD mouseX, mouseY;
};

// Takes the messages of `classes` from the window's port (replying to each, and to the others
// it meets) until `count` have come or timeoutMs has passed.
std::vector<Received> collectMessages(Window* window, ULONG classes, size_t count,
                                      int timeoutMs = 5000);

// Replies to whatever waits at the port.
void drainPort(Window* window);

// Runs xdotool with these arguments; true when it succeeded.
bool xdotool(std::initializer_list<std::string> args);

// The X id of the one mapped top-level window (0 when there is not exactly one).
unsigned long onlyWindowId();
