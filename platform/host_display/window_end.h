// The end of an SDL window, leaving the window system as it was before the window: on X11,
// SDL gives every window a colormap of its own and (in the versions Debian ships) leaves it
// on the server when the window goes, one more with every display switch. UI thread only.
#pragma once

struct SDL_Window;

// Destroys the window and frees what SDL left of it on the X server; null is harmless.
void endSdlWindow(SDL_Window* window);
