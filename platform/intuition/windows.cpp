// Windows: an SDL window for each intuition window, opened and closed on the UI thread. A
// window on the desktop sits at its position with its size; a window on a custom screen
// fills the monitor, and the screen's pixels are scaled onto it with their aspect kept.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/exec/arena.h"
#include "platform/host/hosted.h"
#include "platform/intuition/display_modes.h"
#include "platform/intuition/hosted_window.h"
#include "platform/intuition/input_delivery.h"
#include "platform/intuition/ui_thread.h"
#include "platform/intuition/window_title.h"
#include "platform/intuition/window_present.h"
#include "platform/intuition/x11_backdrop.h"

namespace {

std::atomic<ULONG> nextSerial{1};
std::atomic<const char*> untitledName{""};

struct WindowRequest {
    LONG left, top, width, height;
    ULONG idcmp;
    ULONG flags;
    Screen* customScreen;
    CONST_STRPTR title;
};

LONG longTag(Tag tag, LONG fallback, const TagItem* tags) {
    // Tag data is 32 bits wide on the platform; a negative value arrives sign-extended or not.
    return static_cast<LONG>(static_cast<ULONG>(GetTagData(tag, static_cast<ULONG>(fallback), tags)));
}

void flagTag(Tag tag, ULONG flag, const TagItem* tags, ULONG* flags) {
    const TagItem* item = FindTagItem(tag, tags);
    if (!item) return;
    if (static_cast<ULONG>(item->ti_Data) != 0)
        *flags |= flag;
    else
        *flags &= ~flag;
}

WindowRequest readTags(const TagItem* tags) {
    WindowRequest r;
    r.left = longTag(WA_Left, 0, tags);
    r.top = longTag(WA_Top, 0, tags);
    r.width = longTag(WA_Width, -1, tags);
    r.height = longTag(WA_Height, -1, tags);
    r.idcmp = static_cast<ULONG>(GetTagData(WA_IDCMP, 0, tags));
    r.flags = static_cast<ULONG>(GetTagData(WA_Flags, 0, tags));
    flagTag(WA_DragBar, WFLG_DRAGBAR, tags, &r.flags);
    flagTag(WA_DepthGadget, WFLG_DEPTHGADGET, tags, &r.flags);
    flagTag(WA_CloseGadget, WFLG_CLOSEGADGET, tags, &r.flags);
    flagTag(WA_Backdrop, WFLG_BACKDROP, tags, &r.flags);
    flagTag(WA_ReportMouse, WFLG_REPORTMOUSE, tags, &r.flags);
    flagTag(WA_Borderless, WFLG_BORDERLESS, tags, &r.flags);
    flagTag(WA_Activate, WFLG_ACTIVATE, tags, &r.flags);
    flagTag(WA_RMBTrap, WFLG_RMBTRAP, tags, &r.flags);
    r.customScreen = reinterpret_cast<Screen*>(GetTagData(WA_CustomScreen, 0, tags));
    r.title = reinterpret_cast<CONST_STRPTR>(GetTagData(WA_Title, 0, tags));
    return r;
}

// UI thread: makes and shows the SDL window. False when SDL cannot.
bool createSdlWindow(HostedWindow* hw, const WindowRequest& r) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (r.flags & WFLG_BORDERLESS) flags |= SDL_WINDOW_BORDERLESS;
    int x = r.left, y = r.top, w = r.width, h = r.height;
    SDL_DisplayMode switchTo;
    bool modeSwitch = false;
    if (hw->onCustomScreen) {
        const HostedDisplayMode* mode = hw->screen->mode;
        const HostedDisplayMode* desktop = findDisplayMode(kDesktopModeId);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) != 0) return false;
        x = bounds.x;
        y = bounds.y;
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
    hw->sdl = SDL_CreateWindow(r.title ? r.title : untitledName.load(), x, y, w, h, flags);
    if (!hw->sdl) return false;
    if (modeSwitch && SDL_SetWindowDisplayMode(hw->sdl, &switchTo) != 0) {
        SDL_DestroyWindow(hw->sdl);
        hw->sdl = nullptr;
        return false;
    }
    hw->sdlId = SDL_GetWindowID(hw->sdl);
    if (hw->backdrop) markBackdropBeforeMap(hw->sdl);
    SDL_ShowWindow(hw->sdl);
    if (hw->backdrop) keepBackdropBelow(hw->sdl);
    openWindowPicture(hw);
    if (r.flags & WFLG_ACTIVATE) {
        if (!hw->backdrop) SDL_RaiseWindow(hw->sdl);
        SDL_SetWindowInputFocus(hw->sdl);
    }
    if (!hw->onCustomScreen) {
        int px, py;
        SDL_GetWindowPosition(hw->sdl, &px, &py);
        hw->window.LeftEdge = static_cast<WORD>(px);
        hw->window.TopEdge = static_cast<WORD>(py);
    }
    registerWindow(hw);
    return true;
}

}  // namespace

void hostedNameUntitledWindows(const char* name) { untitledName = name ? name : ""; }

Window* OpenWindowTagList(const void* newWindow, const TagItem* tags) {
    if (hosted::shouldFail("OpenWindowTagList")) return nullptr;
    if (newWindow) return nullptr;  // only tag lists are offered
    if (!hostedui::available()) return nullptr;
    WindowRequest r = readTags(tags);
    HostedScreen* screen = attachWindowToScreen(r.customScreen);
    if (!screen) return nullptr;
    if (r.width < 0) r.width = screen->screen.Width - r.left;
    if (r.height < 0) r.height = screen->screen.Height - r.top;
    if (r.width <= 0 || r.height <= 0 || r.width > 0x7FFF || r.height > 0x7FFF) {
        detachWindowFromScreen(screen);
        return nullptr;
    }

    HostedWindow* hw = new HostedWindow{};
    hw->screen = screen;
    hw->serial = nextSerial++;
    hw->onCustomScreen = !screen->isPublic;
    // On a custom screen the screen is the back of everything already.
    hw->backdrop = (r.flags & WFLG_BACKDROP) && !hw->onCustomScreen;
    Window& w = hw->window;
    w.LeftEdge = static_cast<WORD>(r.left);
    w.TopEdge = static_cast<WORD>(r.top);
    w.Width = static_cast<WORD>(r.width);
    w.Height = static_cast<WORD>(r.height);
    w.Flags = r.flags;
    w.IDCMPFlags = r.idcmp;
    w.WScreen = &screen->screen;
    w.RPort = &hw->rastPort;
    w.hostedWindow = hw;
    hw->rastPort.hostedWindow = &w;
    if (hw->onCustomScreen) {
        hw->areaWidth = screen->screen.Width;
        hw->areaHeight = screen->screen.Height;
        hw->originX = r.left;
        hw->originY = r.top;
    } else {
        hw->areaWidth = r.width;
        hw->areaHeight = r.height;
    }

    // The port's signal belongs to the task that opens the window: that task waits on it.
    // The port is intuition's own making, so HOSTED_FAIL's CreateMsgPort does not touch it.
    if (r.idcmp != 0) {
        w.UserPort = createMsgPortInternal();
        if (!w.UserPort) {
            detachWindowFromScreen(screen);
            delete hw;
            return nullptr;
        }
    }
    bool opened = false;
    hostedui::call([&] { opened = createSdlWindow(hw, r); });
    if (!opened) {
        if (w.UserPort) deleteMsgPortInternal(w.UserPort);
        detachWindowFromScreen(screen);
        delete hw;
        return nullptr;
    }
    hosted::tracef("OpenWindowTagList %dx%d", static_cast<int>(r.width), static_cast<int>(r.height));
    return &w;
}

void CloseWindow(Window* window) {
    if (!window) return;
    HostedWindow* hw = hostedOf(window);
    hostedui::call([hw] {
        unregisterWindow(hw);
        closeWindowPicture(hw);
        SDL_DestroyWindow(hw->sdl);
        hw->sdl = nullptr;
        // Nothing is sent to the port from here on; what waits there goes with the window.
        dropQueuedMessages(hw);
    });
    if (window->UserPort) deleteMsgPortInternal(window->UserPort);
    detachWindowFromScreen(hw->screen);
    hosted::trace("CloseWindow");
    delete hw;
}

void SetWindowTitles(Window* window, CONST_STRPTR windowTitle, CONST_STRPTR) {
    if (!window || windowTitle == reinterpret_cast<CONST_STRPTR>(~uintptr_t{0})) return;
    HostedWindow* hw = hostedOf(window);
    const std::string title = windowTitle ? windowTitle : untitledName.load();
    hostedui::call([hw, &title] {
        if (hw->sdl) SDL_SetWindowTitle(hw->sdl, title.c_str());
    });
}
