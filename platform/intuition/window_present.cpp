#include "platform/intuition/window_present.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/graphics/graphics.h"
#include "platform/intuition/letterbox.h"
#include "platform/intuition/hosted_window.h"
#include "platform/intuition/ui_thread.h"

namespace {

struct Rect {
    LONG x, y, w, h;
};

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

// The bitmap's words are 0xAARRGGBB; the window's own format takes them without conversion
// when it is XRGB or ARGB.
Uint32 sourceFormat(const SDL_Surface* surface) {
    Uint32 f = surface->format->format;
    if (f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888) return f;
    return SDL_PIXELFORMAT_ARGB8888;
}

void clearOutside(HostedWindow* hw, SDL_Surface* surface, const FitRect& f) {
    if (hw->clearedSurface == surface && hw->clearedW == surface->w && hw->clearedH == surface->h) return;
    Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    SDL_Rect bars[4] = {{0, 0, surface->w, f.y},
                        {0, f.y + f.h, surface->w, surface->h - f.y - f.h},
                        {0, f.y, f.x, f.h},
                        {f.x + f.w, f.y, surface->w - f.x - f.w, f.h}};
    SDL_FillRects(surface, bars, 4, black);
    SDL_UpdateWindowSurface(hw->sdl);
    hw->clearedSurface = surface;
    hw->clearedW = surface->w;
    hw->clearedH = surface->h;
}

void present(HostedWindow* hw, const BitMap* bm, Rect src, LONG xd, LONG yd) {
    if (!hw->sdl) return;
    SDL_Surface* surface = SDL_GetWindowSurface(hw->sdl);
    if (!surface) return;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(bm->Planes[0], static_cast<int>(bm->Width), bm->Rows,
                                                           32, bm->BytesPerRow, sourceFormat(surface));
    if (!from) return;
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_Rect s{src.x, src.y, src.w, src.h};
    SDL_Rect d;
    if (!hw->onCustomScreen) {
        d = {xd, yd, src.w, src.h};
        SDL_BlitSurface(from, &s, surface, &d);
    } else {
        FitRect f = fitWithAspect(hw->areaWidth, hw->areaHeight, surface->w, surface->h);
        clearOutside(hw, surface, f);
        LONG x0 = hw->originX + xd, y0 = hw->originY + yd;
        int px0 = fitScaleOut(x0, hw->areaWidth, f.x, f.w);
        int py0 = fitScaleOut(y0, hw->areaHeight, f.y, f.h);
        int px1 = fitScaleOut(x0 + src.w, hw->areaWidth, f.x, f.w);
        int py1 = fitScaleOut(y0 + src.h, hw->areaHeight, f.y, f.h);
        d = {px0, py0, px1 - px0, py1 - py0};
        if (d.w == s.w && d.h == s.h)
            SDL_BlitSurface(from, &s, surface, &d);
        else
            SDL_BlitScaled(from, &s, surface, &d);
    }
    SDL_FreeSurface(from);
    SDL_Rect all{0, 0, surface->w, surface->h};
    if (SDL_IntersectRect(&d, &all, &d)) SDL_UpdateWindowSurfaceRects(hw->sdl, &d, 1);
}

}  // namespace

void presentBitMap(Window* window, const BitMap* bm, LONG xSrc, LONG ySrc, LONG xDest, LONG yDest, LONG width,
                   LONG height) {
    if (!window || !bm || !bm->Planes[0] || bm->BytesPerPixel != 4) return;
    HostedWindow* hw = hostedOf(window);
    Rect src{xSrc, ySrc, width, height};
    if (!clip(bm, hw, &src, &xDest, &yDest)) return;
    hostedui::call([&] { present(hw, bm, src, xDest, yDest); });
}

void clearWindow(HostedWindow* hw) {
    SDL_Surface* surface = SDL_GetWindowSurface(hw->sdl);
    if (!surface) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(hw->sdl);
    hw->clearedSurface = surface;
    hw->clearedW = surface->w;
    hw->clearedH = surface->h;
}
