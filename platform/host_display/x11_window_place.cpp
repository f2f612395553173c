/*
 * Asks the X server where a window lies by translating its own point (0, 0) into root window
 * coordinates.
 */
#include "platform/host_display/x11_window_place.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

bool x11WindowPlace(SDL_Window* window, int* x, int* y) {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    ::Window child;
    // Xlib reports failure when the window is on another screen than this root; locals keep *x and
    // *y untouched then.
    int rootX = 0, rootY = 0;
    if (!XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0,
                               &rootX, &rootY, &child))
        return false;
    *x = rootX;
    *y = rootY;
    return true;
}
