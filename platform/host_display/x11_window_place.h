// Where a window is on an X11 desktop, asked of the X server itself: a window manager that
// moves a window's frame does not always tell the window. UI thread only.
#pragma once

struct SDL_Window;

// The window's top-left corner on the root window; false (nothing written) on another
// window system or when the server cannot say.
bool x11WindowPlace(SDL_Window* window, int* x, int* y);
