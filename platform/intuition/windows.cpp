// Windows: a window of the window system for each intuition window, opened and closed on the
// UI thread. A window on the desktop sits at its position with its size; a window on a
// custom screen fills the monitor, and the screen's pixels are scaled onto it with their
// aspect kept.
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/exec/arena.h"
#include "platform/host/hosted.h"
#include "platform/host_display/host_window.h"
#include "platform/host_display/ui_thread.h"
#include "platform/intuition/hosted_window.h"
#include "platform/intuition/input_delivery.h"
#include "platform/intuition/window_title.h"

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
    return static_cast<LONG>(
        static_cast<ULONG>(GetTagData(tag, static_cast<ULONG>(fallback), tags)));
}

void flagTag(Tag tag, ULONG flag, const TagItem* tags, ULONG* flags) {
    const TagItem* item = FindTagItem(tag, tags);
    if (!item) return;
    if (static_cast<ULONG>(item->ti_Data) != 0) *flags |= flag;
    else *flags &= ~flag;
}

WindowRequest readTags(const TagItem* tags) {
    WindowRequest r;
    r.left = longTag(WA_Left, 0, tags);
    r.top = longTag(WA_Top, 0, tags);
    r.width = longTag(WA_Width, -1, tags);
    r.height = longTag(WA_Height, -1, tags);
    r.idcmp = static_cast<ULONG>(GetTagData(WA_IDCMP, 0, tags));
    r.flags = static_cast<ULONG>(GetTagData(WA_Flags, 0, tags));
    flagTag(WA_SizeGadget, WFLG_SIZEGADGET, tags, &r.flags);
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

// UI thread: makes and shows the window system's window. False when it cannot.
bool openOnDesktop(HostedWindow* hw, const WindowRequest& r) {
    HostWindowRequest request{};
    request.name = r.title ? r.title : untitledName.load();
    request.left = r.left;
    request.top = r.top;
    request.width = r.width;
    request.height = r.height;
    request.borderless = (r.flags & WFLG_BORDERLESS) != 0;
    request.backdrop = hw->backdrop;
    request.activate = (r.flags & WFLG_ACTIVATE) != 0;
    request.resizable = (r.flags & WFLG_SIZEGADGET) != 0 && !hw->onCustomScreen;
    request.screenMode = hw->onCustomScreen ? hw->screen->mode : nullptr;
    request.picture = PictureGeometry{hw->window.Width, hw->window.Height, hw->onCustomScreen,
                                      hw->areaWidth,    hw->areaHeight,    hw->originX,
                                      hw->originY};
    if (!openHostWindow(request, &hw->host)) return false;
    hw->rastPort.hostedPicture = hw->host.picture;
    if (!hw->onCustomScreen) {
        hw->window.LeftEdge = static_cast<WORD>(hw->host.left);
        hw->window.TopEdge = static_cast<WORD>(hw->host.top);
    }
    std::lock_guard<std::mutex> g(deliveryLock());
    registerWindow(hw);
    return true;
}

}  // namespace

void hostedNameUntitledWindows(const char* name) { untitledName = name ? name : ""; }

// Called by Exit before exec's teardown: the UI thread stops touching the arena, SDL ends.
void intuitionHostedTeardown() { hostedui::stopUiThread(); }

Window* OpenWindowTagList(const void* newWindow, const TagItem* tags) {
    if (hosted::shouldFail("OpenWindowTagList")) return nullptr;
    if (newWindow) return nullptr;  // only tag lists are offered
    if (!hostedui::available()) return nullptr;
    startInputDelivery();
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
    hostedui::call([&] { opened = openOnDesktop(hw, r); });
    if (!opened) {
        if (w.UserPort) deleteMsgPortInternal(w.UserPort);
        detachWindowFromScreen(screen);
        delete hw;
        return nullptr;
    }
    hosted::tracef("OpenWindowTagList %dx%d", static_cast<int>(r.width),
                   static_cast<int>(r.height));
    return &w;
}

void CloseWindow(Window* window) {
    if (!window) return;
    HostedWindow* hw = hostedOf(window);
    hostedui::call([hw] {
        {
            std::lock_guard<std::mutex> g(deliveryLock());
            unregisterWindow(hw);
        }
        hw->rastPort.hostedPicture = nullptr;
        closeHostWindow(&hw->host);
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
    hostedui::call([hw, &title] { nameHostWindow(&hw->host, title.c_str()); });
}
