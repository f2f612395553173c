#include "platform/host_display/wayland_buffers.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The compositor holds a buffer from its attach until it releases it, usually once the next
// one is attached; a third covers one that it keeps a frame longer.
constexpr size_t kMostBuffers = 3;

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    void* memory = MAP_FAILED;
    size_t size = 0;
    bool busy = false;  // attached, and not yet released by the compositor
    SDL_Rect stale{};   // what of the picture it does not hold yet; empty: nothing
};

}  // namespace

struct WaylandTarget {
    SDL_Window* window = nullptr;
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;  // SDL's
    // Ours: the registry, wl_shm and the buffers send their events here, never to SDL.
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    SDL_Surface* picture = nullptr;
    std::vector<std::unique_ptr<ShmBuffer>> buffers;  // each as large as the picture
    SDL_Rect unshown{};  // drawn while every buffer was held: shown with the next rectangle
    bool complained = false;
};

namespace {

bool empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }

SDL_Rect joined(const SDL_Rect& a, const SDL_Rect& b) {
    if (empty(a)) return b;
    if (empty(b)) return a;
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

void complain(WaylandTarget* t, const char* what) {
    if (t->complained) return;
    t->complained = true;
    fprintf(stderr, "intuition: the window shows no picture: %s\n", what);
}

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* t = static_cast<WaylandTarget*>(data);
    if (!t->shm && strcmp(interface, wl_shm_interface.name) == 0)
        t->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemoved};

void released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }

const wl_buffer_listener kBufferListener = {released};

void destroyBuffer(ShmBuffer* b) {
    // The compositor keeps its own mapping of a buffer it still shows.
    if (b->buffer) wl_buffer_destroy(b->buffer);
    if (b->memory != MAP_FAILED) munmap(b->memory, b->size);
}

void dropBuffers(WaylandTarget* t) {
    for (auto& b : t->buffers) destroyBuffer(b.get());
    t->buffers.clear();
}

// A buffer as large as the picture, all of it stale; null (said once) when none can be made.
ShmBuffer* newBuffer(WaylandTarget* t) {
    auto b = std::make_unique<ShmBuffer>();
    const int w = t->picture->w, h = t->picture->h, stride = t->picture->pitch;
    b->size = static_cast<size_t>(stride) * h;
    int fd = memfd_create("glowfield-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(b->size)) != 0) {
        complain(t, strerror(errno));
        if (fd >= 0) close(fd);
        return nullptr;
    }
    b->memory = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b->memory == MAP_FAILED) {
        complain(t, strerror(errno));
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(t->shm, fd, static_cast<int32_t>(b->size));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
    b->stale = SDL_Rect{0, 0, w, h};
    t->buffers.push_back(std::move(b));
    return t->buffers.back().get();
}

// A buffer the compositor does not hold: one released, a new one, or, when it holds the most
// there may be, one it releases within a round trip. Null when it keeps them all.
ShmBuffer* freeBuffer(WaylandTarget* t) {
    auto find = [t]() -> ShmBuffer* {
        wl_display_dispatch_queue_pending(t->display, t->queue);
        for (auto& b : t->buffers)
            if (!b->busy) return b.get();
        return nullptr;
    };
    if (ShmBuffer* b = find()) return b;
    if (t->buffers.size() < kMostBuffers) return newBuffer(t);
    if (wl_display_roundtrip_queue(t->display, t->queue) < 0) return nullptr;
    return find();
}

void copyRows(const SDL_Surface* from, ShmBuffer* to, const SDL_Rect& r) {
    const size_t pitch = static_cast<size_t>(from->pitch);
    const auto* src = static_cast<const unsigned char*>(from->pixels);
    auto* dst = static_cast<unsigned char*>(to->memory);
    for (int y = r.y; y < r.y + r.h; ++y) {
        size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(r.x) * 4;
        memcpy(dst + at, src + at, static_cast<size_t>(r.w) * 4);
    }
}

}  // namespace

WaylandTarget* openWaylandTarget(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    auto* t = new WaylandTarget;
    t->window = window;
    t->display = info.info.wl.display;
    t->surface = info.info.wl.surface;
    t->queue = wl_display_create_queue(t->display);
    // The registry is made on our queue from the start, so that no global reaches SDL's.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(t->display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), t->queue);
    t->registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    wl_registry_add_listener(t->registry, &kRegistryListener, t);
    if (wl_display_roundtrip_queue(t->display, t->queue) < 0 || !t->shm)
        complain(t, "the compositor offers no shared memory (wl_shm)");
    return t;
}

void closeWaylandTarget(WaylandTarget* t) {
    if (!t) return;
    dropBuffers(t);
    if (t->shm) wl_shm_destroy(t->shm);
    wl_registry_destroy(t->registry);
    // Events still queued for the proxies go with the queue.
    wl_event_queue_destroy(t->queue);
    SDL_FreeSurface(t->picture);
    delete t;
}

SDL_Surface* waylandPicture(WaylandTarget* t) {
    if (!t->shm) return nullptr;
    int w, h;
    SDL_GetWindowSizeInPixels(t->window, &w, &h);
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (t->picture && t->picture->w == w && t->picture->h == h) return t->picture;
    dropBuffers(t);
    SDL_FreeSurface(t->picture);
    t->unshown = SDL_Rect{};
    t->picture = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!t->picture) {
        complain(t, SDL_GetError());
        return nullptr;
    }
    SDL_FillRect(t->picture, nullptr, 0);
    return t->picture;
}

void showWaylandPicture(WaylandTarget* t, int x, int y, int w, int h) {
    if (!t->shm || !t->picture) return;
    SDL_Rect all{0, 0, t->picture->w, t->picture->h};
    SDL_Rect asked{x, y, w, h}, shown;
    if (!SDL_IntersectRect(&asked, &all, &shown)) return;
    shown = joined(shown, t->unshown);
    ShmBuffer* b = freeBuffer(t);
    if (!b) {
        t->unshown = shown;
        return;
    }
    t->unshown = SDL_Rect{};
    copyRows(t->picture, b, joined(b->stale, shown));
    b->stale = SDL_Rect{};
    for (auto& other : t->buffers)
        if (other.get() != b) other->stale = joined(other->stale, shown);
    b->busy = true;
    wl_surface_attach(t->surface, b->buffer, 0, 0);
    // In the buffer's pixels: a full screen in an emulated mode is scaled by the compositor.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(t->surface)) >=
        WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(t->surface, shown.x, shown.y, shown.w, shown.h);
    else wl_surface_damage(t->surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(t->surface);
    if (wl_display_flush(t->display) < 0 && errno != EAGAIN)
        complain(t, "the connection to the compositor is lost");
}

void showWholeWaylandPicture(WaylandTarget* t) {
    if (t->picture) showWaylandPicture(t, 0, 0, t->picture->w, t->picture->h);
}
