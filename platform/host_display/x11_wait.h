// Waiting for an X server's events beside a wake-up descriptor of our own. SDL's own wait is
// woken from another thread through the X server, a round trip for every job handed to the UI
// thread; this one is woken by a write to the descriptor. UI thread only.
#pragma once

struct SDL_Window;

// Sleeps until the X connection of `window` has input, `wakeFd` is readable or `timeoutMs`
// has passed (-1: no limit); returns at once when events are queued already. False, without
// waiting, when the window is not on X.
bool x11WaitForInput(SDL_Window* window, int wakeFd, int timeoutMs);
