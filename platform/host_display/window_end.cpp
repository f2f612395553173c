#include "platform/host_display/window_end.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// An SDL that frees the colormap itself makes ours fail with BadColor: nothing to report.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

void endSdlWindow(SDL_Window* window) {
    if (!window) return;
    Display* display = nullptr;
    Colormap colormap = None;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        display = info.info.x11.display;
        XWindowAttributes a;
        if (XGetWindowAttributes(display, info.info.x11.window, &a) && a.colormap != None &&
            a.colormap != DefaultColormapOfScreen(a.screen))
            colormap = a.colormap;
    }
    SDL_DestroyWindow(window);
    if (colormap == None) return;
    // SDL's own requests, and any error of theirs, reach SDL's handler first; the UI thread
    // alone uses this connection, so the handler is ours only for the one request.
    XSync(display, False);
    XErrorHandler was = XSetErrorHandler(ignoreError);
    XFreeColormap(display, colormap);
    XSync(display, False);
    XSetErrorHandler(was);
}
