// The rows of one plain triangle (its colours alone, or one texel for all of it; no blending),
// as the span kernels fill them. Every kernel does the same float operations for a pixel, in
// the same order: row = base + dy * j, then value = row + dx * i for the pixel's column i, and
// in perspective value * (1 / (wRow + wDx * i)); so every kernel, and a frame filled in bands
// by threads, gives the same bits.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tinygl::soft {

// The covered columns of a row, counted from the box's left, before they are held to the
// box's columns [0, boxWidth - 1]; empty where first > last after that.
struct RowSpan {
    int32_t first, last;
};

// A small triangle's edge functions over its box: E(i, j) = row + a i + b j, inside where
// E >= 0 for all three (the fill rule already in row). For a triangle of at most 32 x 1024
// pixels every value stays below 2^25 in size (the wide kernel relies on it).
struct BoxEdges {
    int32_t row[3], a[3], b[3];
};

// A small plain triangle as the set-up hands it to the wide kernel, which works out its edge
// functions and planes itself, all at once, and fills it by its edges: at most 16 x 512 pixels,
// so that every edge value fits 32 bits. The bits are those of the set-up's own arithmetic.
struct SmallTriangle {
    const float* corner[3];  // each corner's x, y, z, 1/w, red, green, blue, alpha (0..1)
    float scale[4];          // factors of red, green, blue, alpha: a constant texel's, or ones
    int32_t X[3], Y[3];      // the snapped corners, 1/256 pixel, counter-clockwise on screen
    int32_t px, py;          // the first pixel centre the edges start at, 1/256 pixel
    int boxLeft, boxTop;     // the box's first column, and the triangle's own first row
    int rows, boxWidth, planeRow;
    uint32_t* pixels;
    ptrdiff_t stride;
    float* depth;  // null without the depth test
    ptrdiff_t depthStride;
    // Where the pixels covered and written are added: by the kernel itself, as a pair handed
    // back would reach the caller's counters through a store it cannot forward.
    uint64_t *covered, *written;
};

// A cell of the landscape: two plain triangles of a strip, (v0, v1, v2) and (v2, v1, v3). Where
// v0 and v3 lie on either side of the edge v1 v2 they share (no pixel is then in both) and the
// corners span at most 24 x 512 pixels, or 48 x 256 with sixteen lanes (its edges then fit 32
// bits), the wide kernel fills the cell in one pass over its box, each pixel with the planes of
// the triangle it is in: the bits of filling the two one after the other.
struct SmallCell {
    const float* corner[4];  // each corner's x, y, z, 1/w, red, green, blue, alpha (0..1)
    float scale[4];          // as in SmallTriangle
    int viewLeft, viewRight, viewTop, viewBottom;  // the pixels drawn: [left, right) x [top,
                                                   // bottom)
    // Of those, the rows [rowBegin, rowEnd) only: a band of the frame (see soft/bands.h). The
    // planes and the counts are the cell's own, whatever band is filled.
    int rowBegin, rowEnd;
    int bitmapWidth;
    uint32_t* pixels;  // the bitmap's first pixel
    ptrdiff_t stride;
    float* depth;  // likewise; null without the depth test
    ptrdiff_t depthStride;
    uint64_t *covered, *written, *trianglesDrawn, *cells;
};

struct PlainRows {
    // Planes side by side: blue, green, red, alpha (0..255, over w in perspective), depth,
    // 1/w (in perspective), and two unused.
    float base[8], dy[8], dx[8];
    bool perspective;
    const RowSpan* spans;   // one per row
    const BoxEdges* edges;  // instead of spans, for the small triangles' kernel
    int rows;
    int boxWidth;
    int planeRow;           // the first row's index in the planes
    int rowFirst, rowLast;  // the bitmap row's first and last column, counted from the box's left
    uint32_t* pixels;       // the first row's pixel at the box's left
    ptrdiff_t stride;       // words per row
    float* depth;           // likewise; null without the depth test
    ptrdiff_t depthStride;
};

struct PlainCounts {
    uint64_t covered, written;
};

}  // namespace tinygl::soft
