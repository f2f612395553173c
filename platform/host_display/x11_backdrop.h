// Keeping a backdrop window behind the other windows on an X11 desktop: the EWMH state
// _NET_WM_STATE_BELOW for a window manager, and a plain lower for a display without one.
// Does nothing on other window systems. UI thread only.
#pragma once

struct SDL_Window;

// Before the window is first mapped: its _NET_WM_STATE property asks for the state.
void markBackdropBeforeMap(SDL_Window* window);
// After it is mapped: asks the window manager for the state and lowers the window.
void keepBackdropBelow(SDL_Window* window);
