#include "platform/host_display/x11_image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Our connection to one X server (in practice one, SDL's), and what it said about shared
// memory. Records are never freed (a frame may still go out while the program ends); their
// connections close with the UI thread.
struct PictureServer {
    char name[64];
    xcb_connection_t* connection;  // null when it could not be reached, or closed
    std::atomic<bool> shares;
    uint8_t shmMajor;  // MIT-SHM's request code, which its errors name
    // The last request the server has answered (a completion or an error: nothing else comes
    // on our connection), and our last put: sequence numbers, compared with wrap-around.
    uint32_t answered, lastPut;
};

constexpr int kServers = 4;
PictureServer servers[kServers];
int serverCount;
// Guards the table and every use of a connection against its closing.
std::mutex serversLock;

PictureServer* serverFor(const char* name) {
    std::lock_guard<std::mutex> g(serversLock);
    for (int i = 0; i < serverCount; ++i)
        if (strcmp(servers[i].name, name) == 0) return &servers[i];
    if (serverCount == kServers || strlen(name) >= sizeof servers[0].name) return nullptr;
    PictureServer* s = &servers[serverCount++];
    snprintf(s->name, sizeof s->name, "%s", name);
    s->connection = nullptr;
    s->shares = false;
    s->shmMajor = 0;
    s->answered = s->lastPut = 0;
    if (!isLocalDisplayName(name)) return s;
    xcb_connection_t* c = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return s;
    }
    s->connection = c;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (shm && shm->present) {
        xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c),
                                                                       nullptr);
        s->shares = v != nullptr;
        free(v);
        s->shmMajor = shm->major_opcode;
    }
    return s;
}

// 0x??RRGGBB words as the host stores them, read by the server as they are. SDL prefers a
// DirectColor visual, whose colour map it fills with a straight ramp: the same words then.
bool takesOurWords(Display* display, const XWindowAttributes& a) {
    const Visual* v = a.visual;
    if (a.depth != 24 || (v->c_class != TrueColor && v->c_class != DirectColor) ||
        v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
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

// A refusal ends sharing with that server; the user hears of it once.
void refused(PictureServer* server, const char* what, const xcb_generic_error_t* e) {
    if (server->shares.exchange(false))
        fprintf(stderr,
                "intuition: the X server refused %s (X error %d): pictures go through SDL from now "
                "on\n",
                what, e ? e->error_code : 0);
}

bool answeredBy(const PictureServer* s, uint32_t sequence) {
    return static_cast<int32_t>(s->answered - sequence) >= 0;
}

void take(PictureServer* s, xcb_generic_event_t* e) {
    if (static_cast<int32_t>(e->full_sequence - s->answered) > 0) s->answered = e->full_sequence;
    if (e->response_type == 0) {
        auto* error = reinterpret_cast<xcb_generic_error_t*>(e);
        if (error->major_code == s->shmMajor && error->minor_code == XCB_SHM_PUT_IMAGE)
            refused(s, "a shared image", error);
    }
    free(e);
}

// With serversLock: returns when the server has answered request `sequence`; looks without
// blocking first, as the answer has come long since in the usual case. False when the
// connection broke.
bool settle(PictureServer* s, uint32_t sequence) {
    xcb_connection_t* c = s->connection;
    if (!c) return false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) take(s, e);
    while (!answeredBy(s, sequence)) {
        xcb_generic_event_t* e = xcb_wait_for_event(c);
        if (!e) {
            s->shares = false;
            return false;
        }
        take(s, e);
    }
    return true;
}

}  // namespace

struct X11Target {
    Display* display;  // SDL's
    ::Window window;
    PictureServer* server;
    xcb_gcontext_t gc;  // on our connection; 0 without one
};

struct SharedImage {
    PictureServer* server;
    xcb_shm_seg_t segment;
    int width, height;
    bool putOnce;      // a put of it has gone out
    uint32_t lastPut;  // the sequence number of its last put
};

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
    PictureServer* server = serverFor(DisplayString(display));
    if (!server) return nullptr;
    auto* t = new X11Target{display, xwindow, server, 0};
    std::lock_guard<std::mutex> g(serversLock);
    if (xcb_connection_t* c = server->connection) {
        t->gc = xcb_generate_id(c);
        uint32_t noExposures = 0;
        xcb_create_gc(c, t->gc, static_cast<xcb_drawable_t>(xwindow), XCB_GC_GRAPHICS_EXPOSURES,
                      &noExposures);
        xcb_flush(c);
    }
    return t;
}

void closeX11Target(X11Target* target) {
    if (!target) return;
    std::lock_guard<std::mutex> g(serversLock);
    if (target->gc && target->server->connection) {
        xcb_free_gc(target->server->connection, target->gc);
        xcb_flush(target->server->connection);
    }
    delete target;
}

void clearX11Target(X11Target* target) {
    XSetWindowBackground(target->display, target->window, 0);  // black in a 0xRRGGBB visual
    XClearWindow(target->display, target->window);
    // Done before any picture goes out on the other connection.
    XSync(target->display, False);
}

bool blackenX11Window(const X11Target* target) {
    std::lock_guard<std::mutex> g(serversLock);
    xcb_connection_t* c = target->server->connection;
    if (!c || !target->gc) return false;
    // Width and height 0: to the window's edges. One round trip, so that whatever is drawn
    // next, on either connection, lands on the black; the size seldom changes.
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_clear_area_checked(c, 0, static_cast<xcb_window_t>(target->window), 0, 0, 0, 0));
    if (!e) return true;
    free(e);
    return false;
}

bool x11SharesMemory(const X11Target* target) { return target->gc && target->server->shares; }

SharedImage* attachSharedImage(const X11Target* target, const SysvSegment& segment, int width,
                               int height) {
    if (!x11SharesMemory(target) || !segment.address || width <= 0 || height <= 0 ||
        static_cast<size_t>(width) * 4 * static_cast<size_t>(height) > segment.size)
        return nullptr;
    std::lock_guard<std::mutex> g(serversLock);
    xcb_connection_t* c = target->server->connection;
    if (!c) return nullptr;
    xcb_shm_seg_t seg = xcb_generate_id(c);
    // A server that cannot reach the segment answers with an error, to us alone.
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_shm_attach_checked(c, seg, static_cast<uint32_t>(segment.id), 1 /* read only */));
    if (e) {
        refused(target->server, "a shared-memory segment", e);
        free(e);
        return nullptr;
    }
    return new SharedImage{target->server, seg, width, height, false, 0};
}

bool sharedImageFits(const SharedImage* image, const X11Target* target) {
    // Every target takes the one pixel format, so the server decides.
    return image->server == target->server && x11SharesMemory(target);
}

bool putSharedImage(const X11Target* target, SharedImage* image, int sx, int sy, int dx, int dy,
                    int width, int height) {
    std::lock_guard<std::mutex> g(serversLock);
    xcb_connection_t* c = target->server->connection;
    if (!c || !target->server->shares) return false;
    // With a completion event: it says when the server has read the pixels, and nobody waits
    // for it here.
    xcb_void_cookie_t put = xcb_shm_put_image(
        c, static_cast<xcb_drawable_t>(target->window), target->gc,
        static_cast<uint16_t>(image->width), static_cast<uint16_t>(image->height),
        static_cast<uint16_t>(sx), static_cast<uint16_t>(sy), static_cast<uint16_t>(width),
        static_cast<uint16_t>(height), static_cast<int16_t>(dx), static_cast<int16_t>(dy), 24,
        XCB_IMAGE_FORMAT_Z_PIXMAP, 1, image->segment, 0);
    image->putOnce = true;
    image->lastPut = target->server->lastPut = put.sequence;
    return xcb_flush(c) > 0;
}

bool awaitSharedImage(const SharedImage* image) {
    std::lock_guard<std::mutex> g(serversLock);
    PictureServer* s = image->server;
    // Answered already: the usual case, known without asking the connection.
    if (!image->putOnce || answeredBy(s, image->lastPut)) return s->shares;
    return settle(s, image->lastPut) && s->shares;
}

void awaitSharedImages() {
    std::lock_guard<std::mutex> g(serversLock);
    for (int i = 0; i < serverCount; ++i)
        if (servers[i].lastPut != 0) settle(&servers[i], servers[i].lastPut);
}

void detachSharedImage(SharedImage* image) {
    if (!image) return;
    std::lock_guard<std::mutex> g(serversLock);
    if (xcb_connection_t* c = image->server->connection) {
        // The segment goes with its owner once we return: the server has read it by then.
        if (image->putOnce) settle(image->server, image->lastPut);
        xcb_shm_detach(c, image->segment);
        xcb_flush(c);
    }
    delete image;
}

void closePictureServers() {
    std::lock_guard<std::mutex> g(serversLock);
    for (int i = 0; i < serverCount; ++i) {
        PictureServer& s = servers[i];
        s.shares = false;
        if (s.connection) xcb_disconnect(s.connection);  // the server lets go of our segments
        s.connection = nullptr;
    }
}
