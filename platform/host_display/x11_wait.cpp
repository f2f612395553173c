#include "platform/host_display/x11_wait.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

bool x11WaitForInput(SDL_Window* window, int wakeFd, int timeoutMs) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // What we asked goes out first; events that Xlib has read already never make the
    // connection readable again.
    if (XEventsQueued(display, QueuedAfterFlush) > 0) return true;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    poll(fds, 2, timeoutMs);  // a signal ends it early too: the caller looks again
    return true;
}
