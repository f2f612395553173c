#include "platform/intuition/x11_image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <bit>
#include <cstring>
#include <vector>

struct X11Target {
    Display* display;
    ::Window window;
    GC gc;
    Visual* visual;
    int depth;
};

struct SharedImage {
    Display* display;
    Visual* visual;
    int depth;
    XShmSegmentInfo info;  // the image points at it: it stays where it is
    XImage* image;
};

namespace {

// What each X server we met said about shared memory (UI thread only; in practice one
// server, SDL's).
struct ServerVerdict {
    Display* display;
    bool shares;
};
std::vector<ServerVerdict> verdicts;

ServerVerdict* verdictOf(Display* display) {
    for (ServerVerdict& v : verdicts)
        if (v.display == display) return &v;
    verdicts.push_back({display, isLocalDisplayName(DisplayString(display)) && XShmQueryExtension(display)});
    return &verdicts.back();
}

bool attachRefused;
int noteAttachError(Display*, XErrorEvent*) {
    attachRefused = true;
    return 0;
}

bool sameFormat(const Visual* a, const Visual* b) {
    return a->red_mask == b->red_mask && a->green_mask == b->green_mask && a->blue_mask == b->blue_mask;
}

// 0x??RRGGBB words as the host stores them, read by the server as they are. SDL prefers a
// DirectColor visual, whose colour map it fills with a straight ramp: the same words then.
bool takesOurWords(Display* display, const XWindowAttributes& a) {
    const Visual* v = a.visual;
    if (a.depth != 24 || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
        v->blue_mask != 0xFF)
        return false;
    int order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (ImageByteOrder(display) != order) return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool fourBytes = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == 24) fourBytes = formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return fourBytes;
}

}  // namespace

bool isLocalDisplayName(const char* name) {
    if (!name) return false;
    return name[0] == ':' || name[0] == '/' || strncmp(name, "unix:", 5) == 0;
}

X11Target* openX11Target(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* display = info.info.x11.display;
    ::Window xwindow = info.info.x11.window;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, xwindow, &a) || !takesOurWords(display, a)) return nullptr;
    XGCValues values;
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, xwindow, GCGraphicsExposures, &values);
    if (!gc) return nullptr;
    return new X11Target{display, xwindow, gc, a.visual, a.depth};
}

void closeX11Target(X11Target* target) {
    if (!target) return;
    XFreeGC(target->display, target->gc);
    XFlush(target->display);
    delete target;
}

void clearX11Target(X11Target* target) {
    XSetWindowBackground(target->display, target->window, 0);  // black in a 0xRRGGBB visual
    XClearWindow(target->display, target->window);
    XSync(target->display, False);
}

bool x11SharesMemory(const X11Target* target) { return verdictOf(target->display)->shares; }

SharedImage* attachSharedImage(const X11Target* target, const SysvSegment& segment, int width, int height) {
    if (!x11SharesMemory(target) || !segment.address || width <= 0 || height <= 0) return nullptr;
    Display* display = target->display;
    auto* s = new SharedImage{display, target->visual, target->depth, {}, nullptr};
    s->info.shmid = segment.id;
    s->info.shmaddr = static_cast<char*>(segment.address);
    s->info.readOnly = True;  // the server only reads it
    s->image = XShmCreateImage(display, target->visual, static_cast<unsigned>(target->depth), ZPixmap,
                               s->info.shmaddr, &s->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!s->image || s->image->bits_per_pixel != 32 || s->image->bytes_per_line != width * 4 ||
        static_cast<size_t>(width) * 4 * static_cast<size_t>(height) > segment.size) {
        if (s->image) XDestroyImage(s->image);
        delete s;
        return nullptr;
    }
    // A server that cannot reach the segment answers with an error, which must not end the
    // program: caught here, and sharing is off for that server from now on.
    XSync(display, False);
    attachRefused = false;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(noteAttachError);
    Status sent = XShmAttach(display, &s->info);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!sent || attachRefused) {
        verdictOf(display)->shares = false;
        XDestroyImage(s->image);  // an MIT-SHM image frees its record only, never the pixels
        delete s;
        return nullptr;
    }
    return s;
}

bool sharedImageFits(const SharedImage* image, const X11Target* target) {
    return image->display == target->display && image->depth == target->depth &&
           sameFormat(image->visual, target->visual);
}

void putSharedImage(const X11Target* target, const SharedImage* image, int sx, int sy, int dx, int dy, int width,
                    int height) {
    XShmPutImage(target->display, target->window, target->gc, image->image, sx, sy, dx, dy,
                 static_cast<unsigned>(width), static_cast<unsigned>(height), False);
    // The server has read the pixels once this returns: they may be drawn over again.
    XSync(target->display, False);
}

void detachSharedImage(SharedImage* image, bool serverGone) {
    if (!image) return;
    if (!serverGone) {
        XShmDetach(image->display, &image->info);
        XFlush(image->display);
    }
    XDestroyImage(image->image);
    delete image;
}
