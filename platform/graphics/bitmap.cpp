// Bitmaps: one block of pixels each, owned by the bitmap and released with it.
#include <cstdlib>
#include <cstring>

#include "platform/graphics/graphics.h"
#include "platform/host/hosted.h"
#include "platform/host_display/shown_pixels.h"

BitMap* AllocBitMap(ULONG sizex, ULONG sizey, ULONG depth, ULONG flags,
                    const BitMap* friendBitmap) {
    if (hosted::shouldFail("AllocBitMap")) return nullptr;
    if (sizex == 0 || sizey == 0 || sizex > 16383 || sizey > 65535) return nullptr;
    UBYTE bpp = friendBitmap ? friendBitmap->BytesPerPixel : (depth <= 8 ? 1 : 4);
    size_t bytesPerRow = static_cast<size_t>(sizex) * bpp;
    BitMap* bm = static_cast<BitMap*>(calloc(1, sizeof(BitMap)));
    if (!bm) return nullptr;
    // A displayable bitmap's pixels go where the window system can show them in place;
    // every other bitmap's, and a displayable one's when there is no such memory, on the heap.
    if ((flags & BMF_DISPLAYABLE) && bpp == 4)
        bm->Planes[0] = allocShownPixels(bm, bytesPerRow * sizey);
    if (!bm->Planes[0])
        bm->Planes[0] = static_cast<UBYTE*>(flags & BMF_CLEAR ? calloc(bytesPerRow, sizey)
                                                              : malloc(bytesPerRow * sizey));
    if (!bm->Planes[0]) {
        free(bm);
        return nullptr;
    }
    bm->BytesPerRow = static_cast<UWORD>(bytesPerRow);
    bm->Rows = static_cast<UWORD>(sizey);
    bm->Flags = static_cast<UBYTE>(flags);
    bm->Depth = static_cast<UBYTE>(friendBitmap ? friendBitmap->Depth : depth);
    bm->Width = sizex;
    bm->BytesPerPixel = bpp;
    hosted::tracef("AllocBitMap %ux%u", sizex, sizey);
    return bm;
}

void FreeBitMap(BitMap* bm) {
    if (!bm) return;
    hosted::trace("FreeBitMap");
    if (!freeShownPixels(bm)) free(bm->Planes[0]);
    free(bm);
}
