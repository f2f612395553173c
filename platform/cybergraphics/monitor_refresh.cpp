#include "platform/cybergraphics/monitor_refresh.h"

#include <SDL2/SDL.h>

#include "platform/intuition/ui_thread.h"

ULONG hostedMonitorRefreshRate() {
    ULONG rate = 0;
    // SDL belongs to the UI thread; its display mode is asked there.
    hostedui::call([&rate] {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
            rate = static_cast<ULONG>(mode.refresh_rate);
    });
    return rate;
}
