// A modal message box of the window system, with buttons in a row. Platform-only.
#pragma once
#include <vector>

struct SDL_Window;

struct MessageBoxButton {
    const char* text;
    int answer;  // what choosing it answers
};

struct MessageBoxAnswer {
    bool shown;   // shown and answered: `chosen` is the button's answer, -1 when the window
                  // system closed the box without one
    bool broken;  // a break reached the asking task and closed the box
    int chosen;
};

// Shows the box over `parent` (null: none) on the UI thread, the first button the default
// for Return, the last for Escape, and waits for it. The asking task (when the caller is not
// the UI thread) may be broken out of the wait by SIGBREAKF_CTRL_C, which stays set for it.
// Neither shown nor broken when the window system cannot show it.
MessageBoxAnswer showMessageBox(SDL_Window* parent, const char* title, const char* text,
                                const std::vector<MessageBoxButton>& buttons);
