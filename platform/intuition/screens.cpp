// The default public screen (the desktop) and custom screens (display modes of the desktop's
// monitor). A custom screen shows nothing by itself: a window opened on it fills the monitor.
#include <cstring>
#include <mutex>
#include <string>

#include "platform/host/hosted.h"
#include "platform/host_display/display_modes.h"
#include "platform/host_display/ui_thread.h"
#include "platform/intuition/hosted_window.h"

namespace {

std::mutex screenLock;
HostedScreen publicScreen;

void fillScreen(HostedScreen* hs, LONG width, LONG height, ULONG depth,
                const HostedDisplayMode* mode) {
    Screen& s = hs->screen;
    s.LeftEdge = 0;
    s.TopEdge = 0;
    s.Width = static_cast<WORD>(width);
    s.Height = static_cast<WORD>(height);
    s.ViewPort.hostedModeID = mode->id;
    // The screen's own bitmap describes its pixels; nothing draws into it directly, but
    // bitmaps made with it as friend take its format (32-bit words).
    s.BitMap.Depth = static_cast<UBYTE>(depth);
    s.BitMap.BytesPerPixel = 4;
    s.BitMap.Width = static_cast<ULONG>(width);
    s.BitMap.Rows = static_cast<UWORD>(height);
    s.BitMap.BytesPerRow = static_cast<UWORD>(width * 4 > 0xFFFF ? 0 : width * 4);
    s.RastPort.BitMap = &s.BitMap;
    s.RastPort.Layer = nullptr;
    s.RastPort.hostedPicture = nullptr;
    s.hostedScreen = hs;
    hs->mode = mode;
}

bool isDefaultPublicName(CONST_STRPTR name) {
    return name == nullptr || strcmp(name, "Workbench") == 0;
}

// The public screen's record, filled from the desktop's mode while nobody holds it. Called
// with screenLock held; null without a display.
HostedScreen* desktopScreen() {
    if (!hostedui::available()) return nullptr;
    const HostedDisplayMode* desktop = findDisplayMode(kDesktopModeId);
    if (!desktop) return nullptr;
    if (publicScreen.lockCount == 0 && publicScreen.windowCount == 0) {
        publicScreen.isPublic = true;
        fillScreen(&publicScreen, desktop->width, desktop->height, desktop->depth, desktop);
    }
    return &publicScreen;
}

}  // namespace

Screen* LockPubScreen(CONST_STRPTR name) {
    if (hosted::shouldFail("LockPubScreen", name)) return nullptr;
    if (!isDefaultPublicName(name)) return nullptr;
    std::lock_guard<std::mutex> g(screenLock);
    HostedScreen* hs = desktopScreen();
    if (!hs) return nullptr;
    ++hs->lockCount;
    hosted::trace("LockPubScreen", name);
    return &publicScreen.screen;
}

void UnlockPubScreen(CONST_STRPTR name, Screen* screen) {
    if (!screen) {
        if (!isDefaultPublicName(name)) return;
        screen = &publicScreen.screen;
    }
    if (screen != &publicScreen.screen) return;
    std::lock_guard<std::mutex> g(screenLock);
    if (publicScreen.lockCount == 0) return;
    --publicScreen.lockCount;
    hosted::trace("UnlockPubScreen", name);
}

Screen* OpenScreenTagList(const void* newScreen, const TagItem* tags) {
    if (hosted::shouldFail("OpenScreenTagList")) return nullptr;
    if (newScreen) return nullptr;  // only tag lists are offered
    if (!hostedui::available()) return nullptr;
    ULONG id = static_cast<ULONG>(GetTagData(SA_DisplayID, kDesktopModeId, tags));
    const HostedDisplayMode* mode = findDisplayMode(id);
    if (!mode) return nullptr;
    if ((GetTagData(SA_Type, CUSTOMSCREEN, tags) & 0x000F) != CUSTOMSCREEN) return nullptr;
    LONG width = static_cast<LONG>(
        static_cast<ULONG>(GetTagData(SA_Width, static_cast<ULONG>(mode->width), tags)));
    LONG height = static_cast<LONG>(
        static_cast<ULONG>(GetTagData(SA_Height, static_cast<ULONG>(mode->height), tags)));
    ULONG depth = static_cast<ULONG>(GetTagData(SA_Depth, mode->depth, tags));
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF || depth == 0 || depth > 32)
        return nullptr;
    HostedScreen* hs = new HostedScreen{};
    hs->isPublic = false;
    fillScreen(hs, width, height, depth, mode);
    hosted::tracef("OpenScreenTagList %dx%d", static_cast<int>(width), static_cast<int>(height));
    return &hs->screen;
}

BOOL CloseScreen(Screen* screen) {
    if (!screen) return TRUE;
    HostedScreen* hs = hostedOf(screen);
    if (hs->isPublic) return FALSE;
    {
        std::lock_guard<std::mutex> g(screenLock);
        if (hs->windowCount > 0) return FALSE;  // windows still open on it
    }
    hosted::trace("CloseScreen");
    delete hs;
    return TRUE;
}

HostedScreen* attachWindowToScreen(Screen* screen) {
    std::lock_guard<std::mutex> g(screenLock);
    HostedScreen* hs = screen ? hostedOf(screen) : desktopScreen();
    if (hs) ++hs->windowCount;
    return hs;
}

void detachWindowFromScreen(HostedScreen* hs) {
    std::lock_guard<std::mutex> g(screenLock);
    --hs->windowCount;
}
