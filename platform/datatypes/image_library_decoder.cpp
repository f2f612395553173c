// Every picture format besides PNG, through SDL2_image. Loading and converting surfaces needs
// no SDL subsystem, so this never touches the video side that the window system owns.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/datatypes/decoded_picture.h"
#include "platform/datatypes/image_library_memory.h"
#include "platform/datatypes/picture_header.h"
#include "platform/datatypes/picture_size_limit.h"

namespace {

struct SurfaceHolder {
    SDL_Surface* surface = nullptr;
    ~SurfaceHolder() { SDL_FreeSurface(surface); }
};

struct SurfaceLock {
    SDL_Surface* surface;
    bool locked;
    explicit SurfaceLock(SDL_Surface* s)
        : surface(s), locked(SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0) {}
    ~SurfaceLock() {
        if (locked) SDL_UnlockSurface(surface);
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
};

// A palette surface (1, 2, 4 or 8 bits per pixel) keeps its pens and colour registers.
bool readPaletteSurface(SDL_Surface* s, DecodedPicture& out) {
    const SDL_Palette* palette = s->format->palette;
    const int bits = s->format->BitsPerPixel;
    if (!palette || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return false;
    const bool lowBitFirst = SDL_PIXELORDER(s->format->format) == SDL_BITMAPORDER_4321;
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;

    SurfaceLock lock(s);
    out.pens.resize(static_cast<size_t>(out.width) * out.height);
    uint32_t highestPen = 0;
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) +
                             static_cast<size_t>(s->pitch) * y;
        for (uint32_t x = 0; x < out.width; ++x) {
            const unsigned slot = x % perByte;
            const unsigned shift = lowBitFirst ? slot * bits : 8 - bits - slot * bits;
            const uint8_t pen = static_cast<uint8_t>((row[x / perByte] >> shift) & mask);
            out.pens[static_cast<size_t>(y) * out.width + x] = pen;
            if (pen > highestPen) highestPen = pen;
        }
    }
    for (int i = 0; i < palette->ncolors; ++i)
        out.palette.insert(out.palette.end(),
                           {palette->colors[i].r, palette->colors[i].g, palette->colors[i].b});

    // The depth is that of the colour table (or of the highest pen, should one lie beyond it).
    const uint32_t colours = static_cast<uint32_t>(palette->ncolors);
    out.depth = depthForPens(colours > highestPen + 1 ? colours : highestPen + 1);

    std::vector<uint8_t> penAlpha;
    Uint32 key = 0;
    if (SDL_GetColorKey(s, &key) == 0 && key <= 255) {
        penAlpha.assign(key + 1, 255);
        penAlpha[key] = 0;
        out.alpha = true;
    }
    expandPens(out, penAlpha);
    return true;
}

// Any other surface becomes 8-bit RGBA; its depth is 32 with transparency, 24 without.
bool readTrueColourSurface(SDL_Surface* s, DecodedPicture& out) {
    Uint32 key = 0;
    out.alpha = SDL_ISPIXELFORMAT_ALPHA(s->format->format) || SDL_GetColorKey(s, &key) == 0;
    out.depth = out.alpha ? 32 : 24;
    SurfaceHolder converted;
    converted.surface = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    if (!converted.surface) return false;
    SDL_Surface* c = converted.surface;
    SurfaceLock lock(c);
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    const size_t rowBytes = static_cast<size_t>(out.width) * 4;
    for (uint32_t y = 0; y < out.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(c->pixels) +
                             static_cast<size_t>(c->pitch) * y;
        std::copy(row, row + rowBytes, out.rgba.begin() + rowBytes * y);
    }
    if (!out.alpha)
        for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

// Formats that are not decoded at all. The readers of this version of the image library
// crash on malformed XPM (a null pointer followed in the colour table) and XCF files (an
// allocation that failed, used). An SVG drawing is drawn shape after shape over the whole
// picture, so its drawing time has no bound in its size: 200 shapes in 12 KB took 26 s.
// The image library takes a file for SVG when "<svg" appears in its first 4 KiB.
bool notForImageLibrary(const char* hostPath) {
    FILE* f = fopen(hostPath, "rb");
    if (!f) return false;
    char start[4096];
    const size_t got = fread(start, 1, sizeof start, f);
    fclose(f);
    if ((got >= 9 && memcmp(start, "/* XPM */", 9) == 0) ||
        (got >= 8 && memcmp(start, "gimp xcf", 8) == 0))
        return true;
    for (size_t i = 0; i + 4 <= got; ++i)
        if (memcmp(start + i, "<svg", 4) == 0) return true;
    return false;
}

}  // namespace

DecodeResult decodeWithImageLibrary(const char* hostPath, DecodedPicture& out) {
    if (notForImageLibrary(hostPath)) return DecodeResult::NotThisFormat;
    const ClaimedSize claimed = claimedPictureSize(hostPath);
    if (claimed.known && (pictureTooLarge(claimed.width, claimed.height) ||
                          decodeTooLong(claimed.width, claimed.height, claimed.passes))) {
        out.width = static_cast<uint32_t>(std::min<uint64_t>(claimed.width, UINT32_MAX));
        out.height = static_cast<uint32_t>(std::min<uint64_t>(claimed.height, UINT32_MAX));
        out.passes = claimed.passes;
        return DecodeResult::TooLarge;
    }
    SurfaceHolder loaded;
    beginImageLibraryLimit(PICTURE_MAX_ALLOCATION);
    loaded.surface = IMG_Load(hostPath);
    const bool refused = endImageLibraryLimit();
    SDL_Surface* s = loaded.surface;
    if (!s && refused) {
        out.width = out.height = 0;
        return DecodeResult::TooLarge;
    }
    if (!s) return DecodeResult::NotThisFormat;
    if (s->w <= 0 || s->h <= 0) return DecodeResult::Broken;
    if (pictureTooLarge(uint64_t(s->w), uint64_t(s->h))) {
        out.width = static_cast<uint32_t>(s->w);
        out.height = static_cast<uint32_t>(s->h);
        return DecodeResult::TooLarge;
    }

    DecodedPicture picture;
    picture.width = static_cast<uint32_t>(s->w);
    picture.height = static_cast<uint32_t>(s->h);
    const bool ok = SDL_ISPIXELFORMAT_INDEXED(s->format->format)
                        ? readPaletteSurface(s, picture)
                        : readTrueColourSurface(s, picture);
    if (!ok) return DecodeResult::Broken;
    out = std::move(picture);
    return DecodeResult::Decoded;
}
