/*
 * Fills the pixels that still have the clear colour from a background of the same size, in place.
 * The top byte is ignored in the comparison.
 */
#include "render/background_layer.h"

#include <cstddef>

void placeBehind(uint8_t* pixels, int stride, int width, int height, uint32_t clear,
                 const uint32_t* background) {
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes, so the row is found before the cast; the background's rows
        // count words.
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
        const uint32_t* behind = background + static_cast<ptrdiff_t>(y) * width;
        // Branch-free, so that the compiler vectorises the row.
        for (int x = 0; x < width; ++x)
            row[x] = (row[x] & 0x00FFFFFFu) == clear ? behind[x] : row[x];
    }
}
