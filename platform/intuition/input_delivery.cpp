#include "platform/intuition/input_delivery.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <ctime>
#include <mutex>

#include "platform/exec/arena.h"
#include "platform/graphics/window_blits.h"
#include "platform/host_display/letterbox.h"
#include "platform/host_display/ui_thread.h"
#include "platform/host_display/window_present.h"
#include "platform/host_display/x11_window_place.h"
#include "platform/intuition/hosted_window.h"
#include "platform/intuition/keymap.h"

namespace {

// An IntuiMessage with what intuition needs to know when it comes back.
struct HostedIntuiMessage {
    IntuiMessage message;
    ULONG serial;  // of the window it was sent to
};

MsgPort* replyPort;  // intuition's own, on the UI thread's task
ULONG outstanding;   // messages sent and not yet back

// Intuition queues at most this many pointer moves per window; the window's MouseX and
// MouseY still follow every move.
constexpr int kMouseQueue = 5;
constexpr Uint64 kTickMillis = 100;
// While blits into a window bring its ticks, the UI thread looks this long after the last
// one: a window whose drawing stops gets its ticks from the UI thread again within this time.
constexpr Uint64 kBlitsQuietMillis = 500;
constexpr UWORD kNoButton = 0xFF;

std::mutex delivery;
// The qualifiers as the UI thread last saw them: what a tick sent from a blitting task
// carries (SDL's input state is the UI thread's).
UWORD heldQualifiers;

void storeWord(WORD* field, int value) {
    __atomic_store_n(field, static_cast<WORD>(value), __ATOMIC_RELAXED);
}

bool send(HostedWindow* hw, ULONG cls, UWORD code, UWORD qualifier) {
    Window& w = hw->window;
    if (!(w.IDCMPFlags & cls) || !w.UserPort) return false;
    // Intuition's own port and messages are the platform's, not the program's: they neither
    // count for HOSTED_FAIL nor show in the trace.
    if (!replyPort) {
        replyPort = createMsgPortInternal();
        if (!replyPort) return false;
    }
    HostedIntuiMessage* m;
    {
        ArenaGuard g;
        m = static_cast<HostedIntuiMessage*>(arenaAlloc(sizeof(HostedIntuiMessage), BLOCK_PLAIN));
    }
    if (!m) return false;
    IntuiMessage& im = m->message;
    im.ExecMessage.mn_Node.ln_Type = NT_MESSAGE;
    im.ExecMessage.mn_ReplyPort = replyPort;
    im.ExecMessage.mn_Length = sizeof(IntuiMessage);
    im.Class = cls;
    im.Code = code;
    im.Qualifier = qualifier;
    im.MouseX = w.MouseX;
    im.MouseY = w.MouseY;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    im.Seconds = static_cast<ULONG>(now.tv_sec);
    im.Micros = static_cast<ULONG>(now.tv_nsec / 1000);
    im.IDCMPWindow = &w;
    m->serial = hw->serial;
    if (cls == IDCMP_MOUSEMOVE) ++hw->queuedMoves;
    if (cls == IDCMP_INTUITICKS) hw->tickQueued = true;
    ++outstanding;
    ArenaGuard g;
    if (portUsable(w.UserPort)) {
        queueMessage(w.UserPort, &im.ExecMessage);
    } else {
        // The port's task is gone: the message comes straight back.
        returnMessage(&im.ExecMessage);
    }
    return true;
}

void release(HostedIntuiMessage* m) {
    --outstanding;
    ArenaGuard g;
    arenaFree(m);
}

void collectReplies() {
    while (outstanding > 0 && replyPort) {
        auto* m = reinterpret_cast<HostedIntuiMessage*>(GetMsg(replyPort));
        if (!m) break;
        if (HostedWindow* hw = windowForSerial(m->serial)) {
            if (m->message.Class == IDCMP_MOUSEMOVE && hw->queuedMoves > 0) --hw->queuedMoves;
            if (m->message.Class == IDCMP_INTUITICKS) hw->tickQueued = false;
        }
        release(m);
    }
}

UWORD buttonQualifiers() {
    Uint32 b = SDL_GetMouseState(nullptr, nullptr);
    UWORD q = 0;
    if (b & SDL_BUTTON_LMASK) q |= 0x4000;  // IEQUALIFIER_LEFTBUTTON
    if (b & SDL_BUTTON_RMASK) q |= 0x2000;  // IEQUALIFIER_RBUTTON
    if (b & SDL_BUTTON_MMASK) q |= 0x1000;  // IEQUALIFIER_MIDBUTTON
    return q;
}

UWORD qualifiers() {
    return static_cast<UWORD>(qualifierOf(SDL_GetModState()) | buttonQualifiers());
}

// The pointer at (x, y) of the SDL window, in the window's own coordinates.
void trackPointer(HostedWindow* hw, int x, int y) {
    if (hw->onCustomScreen) {
        int outW, outH;
        SDL_GetWindowSize(hw->host.sdl, &outW, &outH);
        FitRect f = fitWithAspect(hw->areaWidth, hw->areaHeight, outW, outH);
        x = fitScaleIn(x, hw->areaWidth, f.x, f.w) - hw->originX;
        y = fitScaleIn(y, hw->areaHeight, f.y, f.h) - hw->originY;
    }
    storeWord(&hw->window.MouseX, x);
    storeWord(&hw->window.MouseY, y);
}

void onButton(const SDL_MouseButtonEvent& e) {
    HostedWindow* hw = windowForSdlId(e.windowID);
    if (!hw) return;
    trackPointer(hw, e.x, e.y);
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    UWORD code;
    switch (e.button) {
    case SDL_BUTTON_LEFT: code = down ? SELECTDOWN : SELECTUP; break;
    case SDL_BUTTON_MIDDLE: code = down ? MIDDLEDOWN : MIDDLEUP; break;
    case SDL_BUTTON_RIGHT:
        // Without RMBTrap the right button belongs to the menus, which these windows lack.
        if (!(hw->window.Flags & WFLG_RMBTRAP)) return;
        code = down ? MENUDOWN : MENUUP;
        break;
    default: return;
    }
    send(hw, IDCMP_MOUSEBUTTONS, code, qualifiers());
}

void onMotion(const SDL_MouseMotionEvent& e) {
    HostedWindow* hw = windowForSdlId(e.windowID);
    if (!hw) return;
    trackPointer(hw, e.x, e.y);
    if ((hw->window.Flags & WFLG_REPORTMOUSE) && hw->queuedMoves < kMouseQueue)
        send(hw, IDCMP_MOUSEMOVE, kNoButton, qualifiers());
}

void onWheel(const SDL_MouseWheelEvent& e) {
    HostedWindow* hw = windowForSdlId(e.windowID);
    if (!hw) return;
    int notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    UWORD code = notches > 0 ? RAWKEY_NM_WHEEL_UP : RAWKEY_NM_WHEEL_DOWN;
    for (int i = notches < 0 ? -notches : notches; i > 0; --i)
        send(hw, IDCMP_RAWKEY, code, qualifiers());
}

void onKey(const SDL_KeyboardEvent& e) {
    HostedWindow* hw = windowForSdlId(e.windowID);
    if (!hw) return;
    // A key may switch the display, which reopens the window where it is: LeftEdge and
    // TopEdge are made current from the server first, should a move have gone unreported.
    int x, y;
    if (e.type == SDL_KEYDOWN && !hw->onCustomScreen && x11WindowPlace(hw->host.sdl, &x, &y)) {
        storeWord(&hw->window.LeftEdge, x);
        storeWord(&hw->window.TopEdge, y);
    }
    UWORD qualifier = qualifierOf(e.keysym.mod) | buttonQualifiers();
    UWORD raw = rawKeyCode(e.keysym.scancode);
    if (e.type == SDL_KEYUP) {
        if (raw != kNoRawKey) send(hw, IDCMP_RAWKEY, raw | IECODE_UP_PREFIX, qualifier);
        return;
    }
    if (e.repeat) qualifier |= IEQUALIFIER_REPEAT;
    int c = vanillaCharacter(e.keysym.sym, e.keysym.mod);
    if (c >= 0 && (hw->window.IDCMPFlags & IDCMP_VANILLAKEY)) {
        send(hw, IDCMP_VANILLAKEY, static_cast<UWORD>(c), qualifier);
        return;
    }
    if (raw != kNoRawKey) send(hw, IDCMP_RAWKEY, raw, qualifier);
}

// A window on the desktop took a new size: the program hears of it once its fields say so.
void resized(HostedWindow* hw, int width, int height) {
    Window& w = hw->window;
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return;
    if (width == w.Width && height == w.Height) return;
    storeWord(&w.Width, width);
    storeWord(&w.Height, height);
    send(hw, IDCMP_NEWSIZE, 0, qualifiers());
}

void onWindowEvent(const SDL_WindowEvent& e) {
    HostedWindow* hw = windowForSdlId(e.windowID);
    if (!hw) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: send(hw, IDCMP_CLOSEWINDOW, 0, qualifiers()); break;
    case SDL_WINDOWEVENT_MOVED:
        if (!hw->onCustomScreen) {
            storeWord(&hw->window.LeftEdge, e.data1);
            storeWord(&hw->window.TopEdge, e.data2);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        hw->active = true;
        send(hw, IDCMP_ACTIVEWINDOW, 0, qualifiers());
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        hw->active = false;
        send(hw, IDCMP_INACTIVEWINDOW, 0, qualifiers());
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        noteWindowSize(hw->host.picture);
        if (!hw->onCustomScreen) resized(hw, e.data1, e.data2);
        break;
    case SDL_WINDOWEVENT_EXPOSED: redrawWindowPicture(hw->host.picture); break;
    default: break;
    }
}

bool wantsTicks(const HostedWindow* hw) {
    return hw->active && (hw->window.IDCMPFlags & IDCMP_INTUITICKS);
}

// Sends the window its tick when one is due (none while the last is unreplied) and plans the
// next: ten a second, kept to their times, so that ticks sent at blits come as often.
void tickIfDue(HostedWindow* hw, Uint64 now) {
    if (!wantsTicks(hw) || now < hw->nextTick) return;
    hw->nextTick = now - hw->nextTick < kTickMillis ? hw->nextTick + kTickMillis
                                                    : now + kTickMillis;
    if (!hw->tickQueued) send(hw, IDCMP_INTUITICKS, 0, heldQualifiers);
}

// When the UI thread sends the window its next tick: when due, or, while blits bring them,
// once they have been quiet for a while.
Uint64 uiTickTime(const HostedWindow* hw) {
    if (hw->blittedAt == 0) return hw->nextTick;
    return std::max(hw->nextTick, hw->blittedAt + kBlitsQuietMillis);
}

void sendTicks() {
    Uint64 now = SDL_GetTicks64();
    for (HostedWindow* hw : openWindows())
        if (now >= uiTickTime(hw)) tickIfDue(hw, now);
}

// A blit has shown pixels in a window, on the blitting task: the window's tick, if due, goes
// out from here. The task is awake, and the message's signal is usually its own.
void blittedInto(RastPort* rp) {
    std::lock_guard<std::mutex> g(delivery);
    auto& windows = openWindows();
    auto it = std::find_if(windows.begin(), windows.end(),
                           [rp](HostedWindow* hw) { return &hw->rastPort == rp; });
    // Intuition's reply port is made on the UI thread, by the first message it sends.
    if (it == windows.end() || !wantsTicks(*it) || !replyPort) return;
    HostedWindow* hw = *it;
    Uint64 now = SDL_GetTicks64();
    hw->blittedAt = now;
    // The last tick's reply may be back already.
    collectReplies();
    tickIfDue(hw, now);
}

// The UI thread's round: the events taken, and when and where the next ones come.
hostedui::PumpOutcome takeEvents() {
    pumpInput();
    const std::vector<HostedWindow*>& windows = openWindows();
    return hostedui::PumpOutcome{millisToNextTick(),
                                 windows.empty() ? nullptr : windows.front()->host.sdl};
}

}  // namespace

void startInputDelivery() {
    hostedui::takeEventsWith(takeEvents);
    noticeWindowBlitsWith(blittedInto);
}

std::mutex& deliveryLock() { return delivery; }

void pumpInput() {
    std::lock_guard<std::mutex> g(delivery);
    // Replies first: a pointer move or a tick waits only for messages not yet back.
    collectReplies();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: onButton(e.button); break;
        case SDL_MOUSEMOTION: onMotion(e.motion); break;
        case SDL_MOUSEWHEEL: onWheel(e.wheel); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: onKey(e.key); break;
        case SDL_WINDOWEVENT: onWindowEvent(e.window); break;
        default: break;
        }
    }
    heldQualifiers = qualifiers();
    sendTicks();
}

int millisToNextTick() {
    std::lock_guard<std::mutex> g(delivery);
    Uint64 next = UINT64_MAX;
    for (HostedWindow* hw : openWindows())
        if (wantsTicks(hw)) next = std::min(next, uiTickTime(hw));
    if (next == UINT64_MAX) return -1;
    Uint64 now = SDL_GetTicks64();
    return now >= next ? 0 : static_cast<int>(next - now);
}

void dropQueuedMessages(HostedWindow* hw) {
    std::lock_guard<std::mutex> g(delivery);
    MsgPort* port = hw->window.UserPort;
    if (!port) return;
    while (Message* m = GetMsg(port)) {
        if (replyPort && m->mn_ReplyPort.get() == replyPort)
            release(reinterpret_cast<HostedIntuiMessage*>(m));
        else ReplyMsg(m);
    }
}
