#include "platform/host_display/window_present.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/host/frame_log.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/sysv_segment.h"
#include "platform/host_display/letterbox.h"
#include "platform/host_display/pixel_scale.h"
#include "platform/host_display/shown_pixels.h"
#include "platform/host_display/ui_thread.h"
#include "platform/host_display/wayland_buffers.h"
#include "platform/host_display/x11_image.h"

namespace {

struct Rect {
    LONG x, y, w, h;
};

// Pixels of the window's own that the X server reads in place: drawn here, put into the
// window, and drawn into again only once the server has read them.
struct ServerPicture {
    SysvSegment segment;
    SharedImage* image = nullptr;
    int w = 0, h = 0;
};

}  // namespace

// Owned by its window; UI thread only, but `shown`, `windowSize` and what `lastLock` and
// `screenLock` guard: a frame shown in place goes out from the thread that drew it.
struct WindowPicture {
    SDL_Window* sdl = nullptr;
    PictureGeometry geometry{};
    X11Target* x11 = nullptr;  // null off X11 or in a pixel format of another kind
    // On Wayland: our picture and buffers in place of SDL's window surface.
    WaylandTarget* wayland = nullptr;
    // The window's size as the UI thread last learnt it, width << 32 | height: 0 before then.
    std::atomic<uint64_t> windowSize{0};
    // A custom screen's picture: the bars around it and its scaled image, drawn from any
    // thread and shown again by the UI thread.
    std::mutex screenLock;
    // The picture scaled to the monitor, shown in place by the X server, at (scaledX,
    // scaledY) of the window.
    ServerPicture scaled;
    int scaledX = 0, scaledY = 0;
    // The last bitmap put in place, and where: shown again when the window is uncovered.
    std::mutex lastLock;
    const void* lastOwner = nullptr;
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
bool clip(const PixelRows& bm, const WindowPicture* p, Rect* src, LONG* xd, LONG* yd) {
    auto cut = [](LONG* s, LONG* d, LONG* len, LONG limitS, LONG limitD) {
        if (*s < 0) {
            *d -= *s;
            *len += *s;
            *s = 0;
        }
        if (*d < 0) {
            *s -= *d;
            *len += *d;
            *d = 0;
        }
        *len = std::min(*len, limitS - *s);
        *len = std::min(*len, limitD - *d);
    };
    LONG limitW = p->geometry.width, limitH = p->geometry.height;
    if (!p->geometry.onCustomScreen) {
        // A window on the desktop is as large as the window manager has made it.
        const uint64_t size = p->windowSize.load();
        if (size != 0) {
            limitW = static_cast<LONG>(size >> 32);
            limitH = static_cast<LONG>(size & 0xFFFFFFFFu);
        }
    }
    cut(&src->x, xd, &src->w, bm.width, limitW);
    cut(&src->y, yd, &src->h, bm.rows, limitH);
    return src->w > 0 && src->h > 0;
}

// A window surface whose words are 0x??RRGGBB, as the bitmap's are.
bool takesOurWords(const SDL_Surface* surface) {
    Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

Uint32 sourceFormat(const SDL_Surface* surface) {
    return takesOurWords(surface) ? surface->format->format
                                  : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
}

// SDL's surface of the window (on Wayland our picture in its place), black where nothing was
// drawn yet: SDL shows all of it again when the window is uncovered. `fresh` says it was just
// made black.
SDL_Surface* windowSurface(WindowPicture* p, bool* fresh = nullptr) {
    SDL_Surface* surface = p->wayland ? waylandPicture(p->wayland) : SDL_GetWindowSurface(p->sdl);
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

void updateSurfaceRect(WindowPicture* p, SDL_Surface* surface, SDL_Rect d) {
    SDL_Rect all{0, 0, surface->w, surface->h};
    if (!SDL_IntersectRect(&d, &all, &d)) return;
    if (p->wayland) showWaylandPicture(p->wayland, d.x, d.y, d.w, d.h);
    else SDL_UpdateWindowSurfaceRects(p->sdl, &d, 1);
}

void updateSurface(WindowPicture* p) {
    if (p->wayland) showWholeWaylandPicture(p->wayland);
    else SDL_UpdateWindowSurface(p->sdl);
}

// Black around the scaled picture, painted again whenever the window's size changes. False
// where it needs the UI thread and `anyThread` says this may not be it. With `screenLock`.
bool clearAround(WindowPicture* p, int outW, int outH, bool anyThread) {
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
        SDL_Surface* surface = windowSurface(p, &fresh);
        if (!surface || (!fresh && p->clearedW == outW && p->clearedH == outH)) return true;
        updateSurface(p);
    }
    p->clearedW = outW;
    p->clearedH = outH;
    return true;
}

// The picture's image of w x h, made anew when the size changes. Null where the X server
// does not read our memory.
SharedImage* pictureImage(const X11Target* x11, ServerPicture* pic, int w, int h) {
    if (pic->image && pic->w == w && pic->h == h) return pic->image;
    detachSharedImage(pic->image);
    pic->image = nullptr;
    releaseSysvSegment(&pic->segment);
    pic->w = pic->h = 0;
    if (!x11SharesMemory(x11) || !createSysvSegment(static_cast<size_t>(w) * h * 4, &pic->segment))
        return nullptr;
    pic->image = attachSharedImage(x11, pic->segment, w, h);
    if (!pic->image) {
        releaseSysvSegment(&pic->segment);
        return nullptr;
    }
    pic->w = w;
    pic->h = h;
    return pic->image;
}

void releasePicture(ServerPicture* pic) {
    detachSharedImage(pic->image);
    pic->image = nullptr;
    releaseSysvSegment(&pic->segment);
}

// The rectangle at (dx, dy) of the window, the bitmap's own pixels read in place by the X
// server; false when they cannot be. The put is not waited for: what draws into the bitmap
// next waits (awaitShownPixels), by when the server has read it in the usual case. Any thread.
bool showInPlace(WindowPicture* p, const PixelRows& bm, const Rect& src, int dx, int dy) {
    SharedImage* image = p->x11 ? sharedImageFor(bm, p->x11) : nullptr;
    if (!image) return false;
    std::lock_guard<std::mutex> g(p->lastLock);
    if (!putSharedImage(p->x11, image, src.x, src.y, dx, dy, src.w, src.h)) return false;
    p->lastOwner = bm.owner;
    p->lastSource = src;
    p->lastX = dx;
    p->lastY = dy;
    p->shown = ShownThrough::sharedBitmap;
    return true;
}

// The rectangle at (dx, dy) of the SDL window, one bitmap pixel to one window pixel. False
// where it needs the UI thread and `anyThread` says this may not be it.
bool showOneToOne(WindowPicture* p, const PixelRows& bm, const Rect& src, int dx, int dy,
                  bool anyThread) {
    if (showInPlace(p, bm, src, dx, dy)) return true;
    if (anyThread) return false;
    SDL_Surface* surface = windowSurface(p);
    if (!surface) return true;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(bm.pixels, bm.width, bm.rows, 32,
                                                           static_cast<int>(bm.bytesPerRow),
                                                           sourceFormat(surface));
    if (!from) return true;
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_Rect s{src.x, src.y, src.w, src.h};
    SDL_Rect d{dx, dy, src.w, src.h};
    SDL_BlitSurface(from, &s, surface, &d);
    SDL_FreeSurface(from);
    updateSurfaceRect(p, surface, SDL_Rect{dx, dy, src.w, src.h});
    p->shown = ShownThrough::windowSurface;
    return true;
}

// The screen's rectangle `src` of the bitmap, at (ax, ay) of the screen, scaled into the
// fitted picture `f` of the SDL window. False where it needs the UI thread and `anyThread`
// says this may not be it. With `screenLock`.
bool showScaled(WindowPicture* p, const PixelRows& bm, const Rect& src, int ax, int ay,
                const FitRect& f, bool anyThread) {
    const PictureGeometry& g = p->geometry;
    ScaleJob job{};
    job.source = reinterpret_cast<const uint32_t*>(
        bm.pixels + static_cast<size_t>(src.y) * bm.bytesPerRow + static_cast<size_t>(src.x) * 4);
    job.sourceStride = bm.bytesPerRow;
    job.areaX = ax;
    job.areaY = ay;
    job.sourceW = src.w;
    job.sourceH = src.h;
    job.areaW = g.areaWidth;
    job.areaH = g.areaHeight;
    job.extentW = f.w;
    job.extentH = f.h;
    job.columns = scaledSpan(ax, ax + src.w, g.areaWidth, f.w);
    job.rows = scaledSpan(ay, ay + src.h, g.areaHeight, f.h);
    int w = job.columns.end - job.columns.begin, h = job.rows.end - job.rows.begin;
    if (w <= 0 || h <= 0) return true;
    if (p->x11) {
        SharedImage* image = pictureImage(p->x11, &p->scaled, f.w, f.h);
        // The last picture put from the image is read before it is drawn over.
        if (image && awaitSharedImage(image)) {
            job.targetStride = static_cast<size_t>(f.w) * 4;
            job.target = reinterpret_cast<uint32_t*>(
                             static_cast<unsigned char*>(p->scaled.segment.address) +
                             static_cast<size_t>(job.rows.begin) * job.targetStride) +
                         job.columns.begin;
            scaleFiltered(job);
            if (putSharedImage(p->x11, image, job.columns.begin, job.rows.begin,
                               f.x + job.columns.begin, f.y + job.rows.begin, w, h)) {
                p->scaledX = f.x;
                p->scaledY = f.y;
                p->shown = ShownThrough::sharedScaled;
                return true;
            }
        }
    }
    if (anyThread) return false;
    SDL_Surface* surface = windowSurface(p);
    if (!surface) return true;
    SDL_Rect d{f.x + job.columns.begin, f.y + job.rows.begin, w, h};
    if (takesOurWords(surface) && d.x >= 0 && d.y >= 0 && d.x + d.w <= surface->w &&
        d.y + d.h <= surface->h) {
        job.targetStride = static_cast<size_t>(surface->pitch);
        job.target = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                                 static_cast<size_t>(d.y) * job.targetStride) +
                     d.x;
        scaleFiltered(job);
    } else {
        // A surface of another format (or size) than the window's picture: SDL converts.
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(bm.pixels, bm.width, bm.rows, 32,
                                                               static_cast<int>(bm.bytesPerRow),
                                                               SDL_PIXELFORMAT_ARGB8888);
        if (!from) return true;
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_Rect s{src.x, src.y, src.w, src.h};
        SDL_Rect to = d;
        SDL_BlitScaled(from, &s, surface, &to);
        SDL_FreeSurface(from);
    }
    updateSurfaceRect(p, surface, d);
    p->shown = ShownThrough::windowSurface;
    return true;
}

// A custom screen's window of outW x outH pixels: the copy placed on the screen, and the
// screen fitted to the window. False where it needs the UI thread and `anyThread` says this
// may not be it.
bool showOnScreen(WindowPicture* p, const PixelRows& bm, Rect src, LONG xd, LONG yd, int outW,
                  int outH, bool anyThread) {
    const PictureGeometry& g = p->geometry;
    FitRect f = fitWithAspect(g.areaWidth, g.areaHeight, outW, outH);
    if (f.w <= 0 || f.h <= 0) return true;
    // The copy in the screen's coordinates, kept on the screen.
    LONG ax = g.originX + xd, ay = g.originY + yd;
    if (ax < 0) {
        src.x -= ax;
        src.w += ax;
        ax = 0;
    }
    if (ay < 0) {
        src.y -= ay;
        src.h += ay;
        ay = 0;
    }
    src.w = std::min(src.w, g.areaWidth - ax);
    src.h = std::min(src.h, g.areaHeight - ay);
    if (src.w <= 0 || src.h <= 0) return true;
    std::lock_guard<std::mutex> held(p->screenLock);
    if (!clearAround(p, outW, outH, anyThread)) return false;
    if (f.w == g.areaWidth && f.h == g.areaHeight)
        return showOneToOne(p, bm, src, f.x + ax, f.y + ay, anyThread);
    return showScaled(p, bm, src, ax, ay, f, anyThread);
}

// UI thread: the whole way, SDL's surface where the X server cannot read the pixels in place.
void present(WindowPicture* p, const PixelRows& bm, Rect src, LONG xd, LONG yd) {
    if (!p->geometry.onCustomScreen) {
        showOneToOne(p, bm, src, xd, yd, false);
        return;
    }
    int outW, outH;
    SDL_GetWindowSize(p->sdl, &outW, &outH);
    showOnScreen(p, bm, src, xd, yd, outW, outH, false);
}

// The calling thread's way, where the X server reads the pixels in place and, for a custom
// screen, the UI thread has told the window's size; false where it needs the UI thread.
bool showFromHere(WindowPicture* p, const PixelRows& bm, const Rect& src, LONG xd, LONG yd) {
    if (!p->geometry.onCustomScreen) return showInPlace(p, bm, src, xd, yd);
    const uint64_t size = p->windowSize.load();
    if (!p->x11 || size == 0) return false;
    return showOnScreen(p, bm, src, xd, yd, static_cast<int>(size >> 32),
                        static_cast<int>(size & 0xFFFFFFFFu), true);
}

}  // namespace

void presentPixels(WindowPicture* p, const PixelRows& bm, LONG xSrc, LONG ySrc, LONG xDest,
                   LONG yDest, LONG width, LONG height) {
    if (!p || !bm.pixels) return;
    Rect src{xSrc, ySrc, width, height};
    if (!clip(bm, p, &src, &xDest, &yDest)) return;
    uint64_t start = monotonicNs();
    // A window whose X server reads the bitmap in place needs nothing of the UI thread: the
    // frame goes out from here, scaled here for a custom screen, and the UI thread sleeps on.
    bool shown = showFromHere(p, bm, src, xDest, yDest);
    if (!shown) hostedui::call([&] { present(p, bm, src, xDest, yDest); });
    logShown(start, monotonicNs());
}

void awaitPresentedPixels() { awaitSharedImages(); }

namespace {

// The size as `windowSize` keeps it.
uint64_t packedSize(int w, int h) {
    return w > 0 && h > 0 ? static_cast<uint64_t>(w) << 32 | static_cast<uint32_t>(h) : 0;
}

}  // namespace

void noteWindowSize(WindowPicture* p) {
    if (!p) return;
    int w, h;
    SDL_GetWindowSize(p->sdl, &w, &h);
    p->windowSize = packedSize(w, h);
}

WindowPicture* openWindowPicture(SDL_Window* window, const PictureGeometry& geometry) {
    auto* p = new WindowPicture;
    p->sdl = window;
    p->geometry = geometry;
    int w, h;
    SDL_GetWindowSize(window, &w, &h);
    p->windowSize = packedSize(w, h);
    p->x11 = openX11Target(window);
    if (p->x11) {
        clearX11Target(p->x11);
    } else {
        p->wayland = openWaylandTarget(window);
        if (!windowSurface(p)) return p;
        updateSurface(p);
    }
    p->clearedW = w;
    p->clearedH = h;
    return p;
}

void redrawWindowPicture(WindowPicture* p) {
    if (!p) return;
    switch (p->shown.load()) {
    case ShownThrough::sharedScaled: {
        std::lock_guard<std::mutex> g(p->screenLock);
        if (p->scaled.image)
            putSharedImage(p->x11, p->scaled.image, 0, 0, p->scaledX, p->scaledY, p->scaled.w,
                           p->scaled.h);
        break;
    }
    case ShownThrough::sharedBitmap: {
        // The bitmap may be gone, or another one in its place: only what its image still holds.
        std::lock_guard<std::mutex> g(p->lastLock);
        const Rect& s = p->lastSource;
        showKnownSharedImage(p->lastOwner, p->x11, s.x, s.y, p->lastX, p->lastY, s.w, s.h);
        break;
    }
    case ShownThrough::windowSurface: updateSurface(p); break;
    case ShownThrough::nothing:
        if (!p->x11) updateSurface(p);  // the black it was cleared to
        break;
    }
}

void closeWindowPicture(WindowPicture* p) {
    if (!p) return;
    releasePicture(&p->scaled);
    closeX11Target(p->x11);
    closeWaylandTarget(p->wayland);
    delete p;
}

ShownThrough lastShownThrough(const WindowPicture* p) {
    return p ? p->shown.load() : ShownThrough::nothing;
}
