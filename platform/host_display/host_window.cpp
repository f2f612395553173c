/*
 * Turns a window request into an SDL window in a fixed order: it is created hidden, given its
 * display mode and backdrop mark, and only then shown, given its picture and activated. A request
 * with a screen mode either switches the monitor or covers it at its present size. Closing undoes
 * this in reverse, picture before window.
 */
#include "platform/host_display/host_window.h"

#include <SDL2/SDL.h>

#include "platform/host_display/display_modes.h"
#include "platform/host_display/window_end.h"
#include "platform/host_display/x11_backdrop.h"

bool openHostWindow(const HostWindowRequest& r, HostWindow* out) {
    *out = HostWindow{};
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (r.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (r.resizable && !r.screenMode) flags |= SDL_WINDOW_RESIZABLE;
    int x = r.left, y = r.top, w = r.width, h = r.height;
    SDL_DisplayMode switchTo;
    bool modeSwitch = false;
    if (const HostedDisplayMode* mode = r.screenMode) {
        const HostedDisplayMode* desktop = findDisplayMode(kDesktopModeId);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) != 0) return false;
        x = bounds.x;
        y = bounds.y;
        // Switching needs an entry of SDL's list whose size differs from the desktop's. On a
        // 1920x1080 desktop a 640x480 mode switches, while a 1920x1080 entry does not, even with
        // another refresh rate.
        modeSwitch = mode->sdlIndex >= 0 && desktop &&
                     (mode->width != desktop->width || mode->height != desktop->height) &&
                     SDL_GetDisplayMode(0, mode->sdlIndex, &switchTo) == 0;
        if (modeSwitch) {
            flags |= SDL_WINDOW_FULLSCREEN;
            w = switchTo.w;
            h = switchTo.h;
        } else {
            // The monitor stays in its mode: a window over all of it, which the window
            // manager keeps full screen.
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
            w = bounds.w;
            h = bounds.h;
        }
    }
    SDL_Window* window = SDL_CreateWindow(r.name, x, y, w, h, flags);
    if (!window) return false;
    // Set while the window is still hidden, so that it first appears in the wanted mode.
    if (modeSwitch && SDL_SetWindowDisplayMode(window, &switchTo) != 0) {
        endSdlWindow(window);
        return false;
    }
    out->sdl = window;
    out->sdlId = SDL_GetWindowID(window);
    if (r.backdrop) markBackdropBeforeMap(window);
    SDL_ShowWindow(window);
    if (r.backdrop) keepBackdropBelow(window);
    out->picture = openWindowPicture(window, r.picture);
    if (r.activate) {
        // Raising a backdrop would bring it over the windows it should stay behind; it gets the
        // input focus only.
        if (!r.backdrop) SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
    }
    // Asked back because the window manager may have placed the window elsewhere.
    SDL_GetWindowPosition(window, &out->left, &out->top);
    return true;
}

void closeHostWindow(HostWindow* window) {
    closeWindowPicture(window->picture);
    endSdlWindow(window->sdl);
    *window = HostWindow{};
}

void nameHostWindow(HostWindow* window, const char* name) {
    if (window->sdl) SDL_SetWindowTitle(window->sdl, name);
}
