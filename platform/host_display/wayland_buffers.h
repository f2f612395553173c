// The Wayland side of showing pixels. SDL's Wayland driver has no window surface of its own:
// it would draw one through a GL renderer, which maps Mesa into a program that needs no GL.
// Instead the window's picture is kept in our memory, as SDL keeps its surface on X11, and
// shown through shared-memory buffers (wl_shm) attached to SDL's own wl_surface. UI thread only,
// as SDL's connection is. Platform-only.
#pragma once

struct SDL_Surface;
struct SDL_Window;

struct WaylandTarget;
// Null when the window is not on Wayland; on Wayland also when the compositor offers no
// shared memory, which it says on standard error.
WaylandTarget* openWaylandTarget(SDL_Window* window);
// Before the SDL window goes; null is harmless.
void closeWaylandTarget(WaylandTarget* target);

// The window's picture, 0x??RRGGBB words as large as the window: made anew (black) when the
// window's size has changed since. Null when there is no memory for it.
SDL_Surface* waylandPicture(WaylandTarget* target);
// Shows the rectangle (x, y, w, h) of the picture in the window, the rest as it was shown.
void showWaylandPicture(WaylandTarget* target, int x, int y, int w, int h);
// Shows all of it again.
void showWholeWaylandPicture(WaylandTarget* target);
