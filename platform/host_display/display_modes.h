// The display modes of the desktop's monitor, read once when SDL starts. Mode ids are ours:
// kDesktopModeId is the mode the desktop runs in; the others number SDL's mode list.
// Platform-only; the table is fixed after start-up, so any thread may read it.
#pragma once
#include <vector>

#include "platform/exec/types.h"

struct HostedDisplayMode {
    ULONG id;
    LONG width;
    LONG height;
    ULONG depth;      // bits per pixel as the monitor shows them (24 for XRGB8888)
    int sdlIndex;     // in SDL's list of display 0; -1 for the desktop entry
    ULONG sdlFormat;  // SDL pixel format
    int refreshRate;  // pictures a second; 0 when the window system does not tell
};

constexpr ULONG kDesktopModeId = 0x40100000u;
constexpr ULONG kModeIdStep = 0x1000u;

// Called on the UI thread right after SDL video has started.
void loadDisplayModes();

// The table: the desktop's mode first, then SDL's list. Empty without a display.
const std::vector<HostedDisplayMode>& displayModes();

// The mode with this id, or null.
const HostedDisplayMode* findDisplayMode(ULONG id);
