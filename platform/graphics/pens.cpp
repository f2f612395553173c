// Rastports and the reading of pen numbers from pen-number bitmaps.
#include <cstring>

#include "platform/graphics/graphics.h"

void InitRastPort(RastPort* rp) {
    if (rp) *rp = RastPort{};
}

// The array is filled in whole groups of 16 bytes, as callers must size it: the pens of the
// row, then zeros up to the next multiple of 16. The row passes through the temporary
// rastport's bitmap, which must be a pen bitmap at least `width` pixels wide.
LONG ReadPixelLine8(RastPort* rp, ULONG xstart, ULONG ystart, ULONG width, UBYTE* array,
                    RastPort* tempRP) {
    if (!rp || !tempRP || !array || width == 0) return 0;
    const BitMap* src = rp->BitMap;
    BitMap* temp = tempRP->BitMap;
    if (!src || !temp || !src->Planes[0] || !temp->Planes[0]) return 0;
    if (src->BytesPerPixel != 1 || temp->BytesPerPixel != 1 || temp->Width < width) return 0;
    if (ystart >= src->Rows || xstart >= src->Width) return 0;

    const ULONG count = width < src->Width - xstart ? width : src->Width - xstart;
    const ULONG padded = (width + 15) & ~15u;
    std::memcpy(temp->Planes[0], src->Planes[0] + size_t(src->BytesPerRow) * ystart + xstart,
                count);
    std::memcpy(array, temp->Planes[0], count);
    std::memset(array + count, 0, padded - count);
    return static_cast<LONG>(count);
}
