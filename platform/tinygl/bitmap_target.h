// Which bitmaps a GL context can draw into: 32-bit pixels 0xAARRGGBB with whole words per row.
// Both components refuse any other bitmap in BindGLContextToBitMap.
#pragma once
#include "platform/graphics/graphics.h"

namespace tinygl {

inline bool drawableBitMap(const BitMap* bm) {
    return bm && bm->Planes[0] && bm->BytesPerPixel == 4 && bm->Width > 0 && bm->Rows > 0 &&
           bm->BytesPerRow % 4 == 0 && bm->BytesPerRow / 4 >= bm->Width;
}

}  // namespace tinygl
