// Waiting for a Wayland compositor's events beside a wake-up descriptor of our own. SDL's own
// wait is woken from another thread through the compositor: each wake-up is a round trip, and
// SDL never frees the callback it makes for it. This one is woken by a write to the descriptor.
// UI thread only.
#pragma once

struct SDL_Window;

// Sleeps until the Wayland connection of `window` has events, `wakeFd` is readable or
// `timeoutMs` has passed (-1: no limit); returns at once when events are queued already. What
// it reads stays queued for SDL. False, without waiting, when the window is not on Wayland.
bool waylandWaitForInput(SDL_Window* window, int wakeFd, int timeoutMs);
