#include "platform/host_display/wayland_wait.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>

namespace {

// SDL repeats a held key itself, when it pumps: while one is held the wait looks this often.
constexpr int kRepeatLookMs = 10;

bool keyHeld() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return std::any_of(keys, keys + count, [](Uint8 k) { return k != 0; });
}

}  // namespace

bool waylandWaitForInput(SDL_Window* window, int wakeFd, int timeoutMs) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    wl_display* display = info.info.wl.display;
    // Fails while SDL's queue holds events read already: they are there to be taken now.
    if (wl_display_prepare_read(display) != 0) return true;
    wl_display_flush(display);  // what we asked goes out first
    if (keyHeld()) timeoutMs = timeoutMs < 0 ? kRepeatLookMs : std::min(timeoutMs, kRepeatLookMs);
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // A signal ends it early too: the caller looks again.
    if (poll(fds, 2, timeoutMs) > 0 && (fds[0].revents & POLLIN)) wl_display_read_events(display);
    else wl_display_cancel_read(display);
    return true;
}
