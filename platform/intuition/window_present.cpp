#include "platform/intuition/window_present.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/graphics/graphics.h"
#include "platform/host/frame_log.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/sysv_segment.h"
#include "platform/intuition/hosted_window.h"
#include "platform/intuition/letterbox.h"
#include "platform/intuition/pixel_scale.h"
#include "platform/intuition/shown_pixels.h"
#include "platform/intuition/ui_thread.h"
#include "platform/intuition/x11_image.h"

namespace {

struct Rect {
    LONG x, y, w, h;
};

}  // namespace

// Owned by its window; UI thread only, but `shown`, `windowSize` and what `lastLock` and
// `screenLock` guard: a frame shown in place goes out from the thread that drew it.
struct WindowPicture {
    X11Target* x11 = nullptr;  // null off X11 or in a pixel format of another kind
    // The window's size as the UI thread last learnt it, width << 32 | height: 0 before then.
    std::atomic<uint64_t> windowSize{0};
    // A custom screen's picture: the bars around it and its scaled image, drawn from any
    // thread and shown again by the UI thread.
    std::mutex screenLock;
    // The picture scaled to the monitor, shown in place by the X server, at (scaledX,
    // scaledY) of the window.
    SysvSegment scaledSegment;
    SharedImage* scaledImage = nullptr;
    int scaledW = 0, scaledH = 0, scaledX = 0, scaledY = 0;
    // The last bitmap put in place, and where: shown again when the window is uncovered.
    std::mutex lastLock;
    const BitMap* lastBitmap = nullptr;
    Rect lastSource{};
    int lastX = 0, lastY = 0;
    // SDL's window surface, made black when first met (SDL makes a new one on resizing).
    const void* blackSurface = nullptr;
    int blackW = 0, blackH = 0;
    // The window size for which the bars around a scaled picture were last painted.
    int clearedW = -1, clearedH = -1;
    std::atomic<ShownThrough> shown{ShownThrough::nothing};
};

namespace {

// Clips the copy to the source bitmap and to the window; false when nothing is left.
bool clip(const BitMap* bm, const HostedWindow* hw, Rect* src, LONG* xd, LONG* yd) {
    auto cut = [](LONG* s, LONG* d, LONG* len, LONG limitS, LONG limitD) {
        if (*s < 0) { *d -= *s; *len += *s; *s = 0; }
        if (*d < 0) { *s -= *d; *len += *d; *d = 0; }
        *len = std::min(*len, limitS - *s);
        *len = std::min(*len, limitD - *d);
    };
    cut(&src->x, xd, &src->w, static_cast<LONG>(bm->Width), hw->window.Width);
    cut(&src->y, yd, &src->h, bm->Rows, hw->window.Height);
    return src->w > 0 && src->h > 0;
}

// A window surface whose words are 0x??RRGGBB, as the bitmap's are.
bool takesOurWords(const SDL_Surface* surface) {
    Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

Uint32 sourceFormat(const SDL_Surface* surface) {
    return takesOurWords(surface) ? surface->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
}

// SDL's surface of the window, black where nothing was drawn yet: SDL shows all of it again
// when the window is uncovered. `fresh` says it was just made black.
SDL_Surface* windowSurface(HostedWindow* hw, bool* fresh = nullptr) {
    WindowPicture* p = hw->picture;
    SDL_Surface* surface = SDL_GetWindowSurface(hw->sdl);
    if (fresh) *fresh = false;
    if (!surface) return nullptr;
    if (p->blackSurface != surface || p->blackW != surface->w || p->blackH != surface->h) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        p->blackSurface = surface;
        p->blackW = surface->w;
        p->blackH = surface->h;
        if (fresh) *fresh = true;
    }
    return surface;
}

void updateSurfaceRect(SDL_Window* window, SDL_Surface* surface, SDL_Rect d) {
    SDL_Rect all{0, 0, surface->w, surface->h};
    if (SDL_IntersectRect(&d, &all, &d)) SDL_UpdateWindowSurfaceRects(window, &d, 1);
}

// Black around the scaled picture, painted again whenever the window's size changes. False
// where it needs the UI thread and `anyThread` says this may not be it. With `screenLock`.
bool clearAround(HostedWindow* hw, int outW, int outH, bool anyThread) {
    WindowPicture* p = hw->picture;
    if (p->x11) {
        // The window's background is black: clearing it paints the bars, and the picture
        // follows at once. Over our own connection from any thread; SDL's is the UI thread's.
        if (p->clearedW == outW && p->clearedH == outH) return true;
        if (!blackenX11Window(p->x11)) {
            if (anyThread) return false;
            clearX11Target(p->x11);
        }
    } else {
        if (anyThread) return false;
        bool fresh;
        SDL_Surface* surface = windowSurface(hw, &fresh);
        if (!surface || (!fresh && p->clearedW == outW && p->clearedH == outH)) return true;
        SDL_UpdateWindowSurface(hw->sdl);
    }
    p->clearedW = outW;
    p->clearedH = outH;
    return true;
}

// The rectangle at (dx, dy) of the window, the bitmap's own pixels read in place by the X
// server; false when they cannot be. Any thread.
bool showInPlace(HostedWindow* hw, const BitMap* bm, const Rect& src, int dx, int dy) {
    WindowPicture* p = hw->picture;
    SharedImage* image = p->x11 ? sharedImageFor(bm, p->x11) : nullptr;
    if (!image) return false;
    std::lock_guard<std::mutex> g(p->lastLock);
    if (!putSharedImage(p->x11, image, src.x, src.y, dx, dy, src.w, src.h)) return false;
    p->lastBitmap = bm;
    p->lastSource = src;
    p->lastX = dx;
    p->lastY = dy;
    p->shown = ShownThrough::sharedBitmap;
    return true;
}

// The rectangle at (dx, dy) of the SDL window, one bitmap pixel to one window pixel. False
// where it needs the UI thread and `anyThread` says this may not be it.
bool showOneToOne(HostedWindow* hw, const BitMap* bm, const Rect& src, int dx, int dy, bool anyThread) {
    if (showInPlace(hw, bm, src, dx, dy)) return true;
    if (anyThread) return false;
    WindowPicture* p = hw->picture;
    SDL_Surface* surface = windowSurface(hw);
    if (!surface) return true;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(bm->Planes[0], static_cast<int>(bm->Width), bm->Rows,
                                                           32, bm->BytesPerRow, sourceFormat(surface));
    if (!from) return true;
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_Rect s{src.x, src.y, src.w, src.h};
    SDL_Rect d{dx, dy, src.w, src.h};
    SDL_BlitSurface(from, &s, surface, &d);
    SDL_FreeSurface(from);
    updateSurfaceRect(hw->sdl, surface, SDL_Rect{dx, dy, src.w, src.h});
    p->shown = ShownThrough::windowSurface;
    return true;
}

// The window's shared image of the scaled picture, made anew when the picture's size changes.
// With `screenLock`.
SharedImage* scaledImage(WindowPicture* p, int w, int h) {
    if (p->scaledImage && p->scaledW == w && p->scaledH == h) return p->scaledImage;
    detachSharedImage(p->scaledImage);
    p->scaledImage = nullptr;
    releaseSysvSegment(&p->scaledSegment);
    if (!x11SharesMemory(p->x11) || !createSysvSegment(static_cast<size_t>(w) * h * 4, &p->scaledSegment)) return nullptr;
    p->scaledImage = attachSharedImage(p->x11, p->scaledSegment, w, h);
    if (!p->scaledImage) {
        releaseSysvSegment(&p->scaledSegment);
        return nullptr;
    }
    p->scaledW = w;
    p->scaledH = h;
    return p->scaledImage;
}

// The screen's rectangle `src` of the bitmap, at (ax, ay) of the screen, scaled into the
// fitted picture `f` of the SDL window. False where it needs the UI thread and `anyThread`
// says this may not be it. With `screenLock`.
bool showScaled(HostedWindow* hw, const BitMap* bm, const Rect& src, int ax, int ay, const FitRect& f,
                bool anyThread) {
    WindowPicture* p = hw->picture;
    ScaleJob job{};
    job.source = reinterpret_cast<const uint32_t*>(bm->Planes[0] + static_cast<size_t>(src.y) * bm->BytesPerRow +
                                                   static_cast<size_t>(src.x) * 4);
    job.sourceStride = bm->BytesPerRow;
    job.areaX = ax;
    job.areaY = ay;
    job.areaW = hw->areaWidth;
    job.areaH = hw->areaHeight;
    job.extentW = f.w;
    job.extentH = f.h;
    job.columns = scaledSpan(ax, ax + src.w, hw->areaWidth, f.w);
    job.rows = scaledSpan(ay, ay + src.h, hw->areaHeight, f.h);
    int w = job.columns.end - job.columns.begin, h = job.rows.end - job.rows.begin;
    if (w <= 0 || h <= 0) return true;
    if (p->x11) {
        SharedImage* image = scaledImage(p, f.w, f.h);
        if (image) {
            job.targetStride = static_cast<size_t>(f.w) * 4;
            job.target = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(p->scaledSegment.address) +
                                                     static_cast<size_t>(job.rows.begin) * job.targetStride) +
                         job.columns.begin;
            scaleNearest(job);
            if (putSharedImage(p->x11, image, job.columns.begin, job.rows.begin, f.x + job.columns.begin,
                               f.y + job.rows.begin, w, h)) {
                p->scaledX = f.x;
                p->scaledY = f.y;
                p->shown = ShownThrough::sharedScaled;
                return true;
            }
        }
    }
    if (anyThread) return false;
    SDL_Surface* surface = windowSurface(hw);
    if (!surface) return true;
    SDL_Rect d{f.x + job.columns.begin, f.y + job.rows.begin, w, h};
    if (takesOurWords(surface) && d.x >= 0 && d.y >= 0 && d.x + d.w <= surface->w && d.y + d.h <= surface->h) {
        job.targetStride = static_cast<size_t>(surface->pitch);
        job.target = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                                 static_cast<size_t>(d.y) * job.targetStride) +
                     d.x;
        scaleNearest(job);
    } else {
        // A surface of another format (or size) than the window's picture: SDL converts.
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(bm->Planes[0], static_cast<int>(bm->Width), bm->Rows,
                                                               32, bm->BytesPerRow, SDL_PIXELFORMAT_ARGB8888);
        if (!from) return true;
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_Rect s{src.x, src.y, src.w, src.h};
        SDL_Rect to = d;
        SDL_BlitScaled(from, &s, surface, &to);
        SDL_FreeSurface(from);
    }
    updateSurfaceRect(hw->sdl, surface, d);
    p->shown = ShownThrough::windowSurface;
    return true;
}

// A custom screen's window of outW x outH pixels: the copy placed on the screen, and the
// screen fitted to the window. False where it needs the UI thread and `anyThread` says this
// may not be it.
bool showOnScreen(HostedWindow* hw, const BitMap* bm, Rect src, LONG xd, LONG yd, int outW, int outH, bool anyThread) {
    FitRect f = fitWithAspect(hw->areaWidth, hw->areaHeight, outW, outH);
    if (f.w <= 0 || f.h <= 0) return true;
    // The copy in the screen's coordinates, kept on the screen.
    LONG ax = hw->originX + xd, ay = hw->originY + yd;
    if (ax < 0) { src.x -= ax; src.w += ax; ax = 0; }
    if (ay < 0) { src.y -= ay; src.h += ay; ay = 0; }
    src.w = std::min(src.w, hw->areaWidth - ax);
    src.h = std::min(src.h, hw->areaHeight - ay);
    if (src.w <= 0 || src.h <= 0) return true;
    std::lock_guard<std::mutex> g(hw->picture->screenLock);
    if (!clearAround(hw, outW, outH, anyThread)) return false;
    if (f.w == hw->areaWidth && f.h == hw->areaHeight) return showOneToOne(hw, bm, src, f.x + ax, f.y + ay, anyThread);
    return showScaled(hw, bm, src, ax, ay, f, anyThread);
}

// UI thread: the whole way, SDL's surface where the X server cannot read the pixels in place.
void present(HostedWindow* hw, const BitMap* bm, Rect src, LONG xd, LONG yd) {
    if (!hw->sdl || !hw->picture) return;
    if (!hw->onCustomScreen) {
        showOneToOne(hw, bm, src, xd, yd, false);
        return;
    }
    int outW, outH;
    SDL_GetWindowSize(hw->sdl, &outW, &outH);
    showOnScreen(hw, bm, src, xd, yd, outW, outH, false);
}

// The calling thread's way, where the X server reads the pixels in place and, for a custom
// screen, the UI thread has told the window's size; false where it needs the UI thread.
bool showFromHere(HostedWindow* hw, const BitMap* bm, const Rect& src, LONG xd, LONG yd) {
    if (!hw->onCustomScreen) return showInPlace(hw, bm, src, xd, yd);
    const uint64_t size = hw->picture->windowSize.load();
    if (!hw->picture->x11 || size == 0) return false;
    return showOnScreen(hw, bm, src, xd, yd, static_cast<int>(size >> 32), static_cast<int>(size & 0xFFFFFFFFu), true);
}

}  // namespace

void presentBitMap(Window* window, const BitMap* bm, LONG xSrc, LONG ySrc, LONG xDest, LONG yDest, LONG width,
                   LONG height) {
    if (!window || !bm || !bm->Planes[0] || bm->BytesPerPixel != 4) return;
    HostedWindow* hw = hostedOf(window);
    Rect src{xSrc, ySrc, width, height};
    if (!clip(bm, hw, &src, &xDest, &yDest)) return;
    uint64_t start = monotonicNs();
    // A window whose X server reads the bitmap in place needs nothing of the UI thread: the
    // frame goes out from here, scaled here for a custom screen, and the UI thread sleeps on.
    bool shown = hw->sdl && hw->picture && showFromHere(hw, bm, src, xDest, yDest);
    if (!shown) hostedui::call([&] { present(hw, bm, src, xDest, yDest); });
    logShown(start, monotonicNs());
}

namespace {

// The size as `windowSize` keeps it.
uint64_t packedSize(int w, int h) { return w > 0 && h > 0 ? static_cast<uint64_t>(w) << 32 | static_cast<uint32_t>(h) : 0; }

}  // namespace

void noteWindowSize(HostedWindow* hw) {
    if (!hw->picture) return;
    int w, h;
    SDL_GetWindowSize(hw->sdl, &w, &h);
    hw->picture->windowSize = packedSize(w, h);
}

void openWindowPicture(HostedWindow* hw) {
    auto* p = new WindowPicture;
    hw->picture = p;
    int w, h;
    SDL_GetWindowSize(hw->sdl, &w, &h);
    p->windowSize = packedSize(w, h);
    p->x11 = openX11Target(hw->sdl);
    if (p->x11) {
        clearX11Target(p->x11);
    } else {
        if (!windowSurface(hw)) return;
        SDL_UpdateWindowSurface(hw->sdl);
    }
    p->clearedW = w;
    p->clearedH = h;
}

void redrawWindowPicture(HostedWindow* hw) {
    WindowPicture* p = hw->picture;
    if (!p) return;
    switch (p->shown.load()) {
    case ShownThrough::sharedScaled: {
        std::lock_guard<std::mutex> g(p->screenLock);
        putSharedImage(p->x11, p->scaledImage, 0, 0, p->scaledX, p->scaledY, p->scaledW, p->scaledH);
        break;
    }
    case ShownThrough::sharedBitmap: {
        // The bitmap may be gone, or another one in its place: only what its image still holds.
        std::lock_guard<std::mutex> g(p->lastLock);
        const Rect& s = p->lastSource;
        showKnownSharedImage(p->lastBitmap, p->x11, s.x, s.y, p->lastX, p->lastY, s.w, s.h);
        break;
    }
    case ShownThrough::windowSurface: SDL_UpdateWindowSurface(hw->sdl); break;
    case ShownThrough::nothing:
        if (!p->x11) SDL_UpdateWindowSurface(hw->sdl);  // the black it was cleared to
        break;
    }
}

void closeWindowPicture(HostedWindow* hw) {
    WindowPicture* p = hw->picture;
    if (!p) return;
    detachSharedImage(p->scaledImage);
    releaseSysvSegment(&p->scaledSegment);
    closeX11Target(p->x11);
    delete p;
    hw->picture = nullptr;
}

ShownThrough lastShownThrough(Window* window) {
    HostedWindow* hw = window ? hostedOf(window) : nullptr;
    return hw && hw->picture ? hw->picture->shown.load() : ShownThrough::nothing;
}
