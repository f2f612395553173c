// What intuition keeps beside the public Window and Screen records: the window system's
// window, where the window's pixels go on the monitor, and the input state. Platform-only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host_display/host_window.h"
#include "platform/intuition/intuition.h"

struct HostedDisplayMode;

struct HostedScreen {
    Screen screen;  // screen.hostedScreen points here
    bool isPublic;
    int lockCount;    // public screen: LockPubScreen calls not yet unlocked
    int windowCount;  // windows open on it
    const HostedDisplayMode* mode;
};

struct HostedWindow {
    Window window;  // window.hostedWindow points here
    RastPort rastPort;
    HostedScreen* screen;
    HostWindow host;  // the window system's window and its picture; UI thread only
    ULONG serial;     // tells a replied message's window apart from a closed one
    bool onCustomScreen;
    bool backdrop;
    // The window's pixels in the logical area that the SDL window shows: the whole custom
    // screen (scaled onto the monitor), or the window itself on the desktop.
    LONG areaWidth, areaHeight;
    LONG originX, originY;  // the window's top-left corner in that area
    // Input state, with input delivery's lock held.
    int queuedMoves;  // IDCMP_MOUSEMOVE messages not yet replied
    bool tickQueued;  // an IDCMP_INTUITICKS message not yet replied
    bool active;
    uint64_t nextTick;   // SDL ticks at which the next IDCMP_INTUITICKS is due
    uint64_t blittedAt;  // SDL ticks of the last blit into the window that wanted ticks; 0: none
};

inline HostedWindow* hostedOf(Window* w) { return static_cast<HostedWindow*>(w->hostedWindow); }
inline HostedScreen* hostedOf(Screen* s) { return static_cast<HostedScreen*>(s->hostedScreen); }

// A window being opened counts itself on its screen (null: the default public screen), so
// that a screen with windows is not closed. Null when there is no such screen.
HostedScreen* attachWindowToScreen(Screen* screen);
void detachWindowFromScreen(HostedScreen* hs);

// The open windows: changed on the UI thread with input delivery's lock held; read there, or
// elsewhere with the lock held.
void registerWindow(HostedWindow* hw);
void unregisterWindow(HostedWindow* hw);
HostedWindow* windowForSdlId(unsigned sdlId);
HostedWindow* windowForSerial(ULONG serial);
const std::vector<HostedWindow*>& openWindows();
