/*
 * Keeps one table of display 0's modes, which loadDisplayModes fills and the two lookups read.
 * They hand out references into the vector, so loading again invalidates any mode pointer still
 * held.
 */
#include "platform/host_display/display_modes.h"

#include <SDL2/SDL.h>

namespace {
std::vector<HostedDisplayMode> modes;

HostedDisplayMode modeOf(const SDL_DisplayMode& m, ULONG id, int sdlIndex) {
    HostedDisplayMode h;
    h.id = id;
    h.width = m.w;
    h.height = m.h;
    h.depth = SDL_BITSPERPIXEL(m.format);
    h.sdlIndex = sdlIndex;
    h.sdlFormat = m.format;
    h.refreshRate = m.refresh_rate > 0 ? m.refresh_rate : 0;
    return h;
}
}  // namespace

void loadDisplayModes() {
    modes.clear();
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return;
    modes.push_back(modeOf(desktop, kDesktopModeId, -1));
    int n = SDL_GetNumDisplayModes(0);
    // Ids follow SDL's index, not the table position: index 0 gives 0x40101000 and index 2 gives
    // 0x40103000, even when index 1 could not be read and is left out.
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0)
            modes.push_back(modeOf(m, kDesktopModeId + kModeIdStep * static_cast<ULONG>(i + 1), i));
    }
}

const std::vector<HostedDisplayMode>& displayModes() { return modes; }

const HostedDisplayMode* findDisplayMode(ULONG id) {
    for (const HostedDisplayMode& m : modes)
        if (m.id == id) return &m;
    return nullptr;
}
