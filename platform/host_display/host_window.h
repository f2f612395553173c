// The window system's window behind a library window: made, shown and activated as asked, with
// its picture, and let go of again leaving the window system as it was. UI thread only.
// Platform-only.
#pragma once
#include "platform/host_display/window_present.h"

struct HostedDisplayMode;
struct SDL_Window;

struct HostWindowRequest {
    const char* name;  // what the desktop shows for it
    int left, top, width, height;
    bool borderless;
    bool backdrop;  // kept behind the other windows where the window system allows it
    bool activate;
    bool resizable;  // the window manager may change its size
    // Non-null: the window fills the monitor, switched to this mode where the monitor can
    // switch (otherwise the monitor stays in its mode); position and size are then the monitor's.
    const HostedDisplayMode* screenMode;
    PictureGeometry picture;
};

struct HostWindow {
    SDL_Window* sdl;
    unsigned sdlId;
    WindowPicture* picture;  // cleared to black when the window opened
    int left, top;           // where the window system put it
};

// False (nothing made) when the window system cannot make the window.
bool openHostWindow(const HostWindowRequest& request, HostWindow* window);
// The picture and the window go; the record is zeroed. Harmless on a zeroed record.
void closeHostWindow(HostWindow* window);
// What the desktop shows as the window's name; nothing on a zeroed record.
void nameHostWindow(HostWindow* window, const char* name);
