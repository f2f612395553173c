// Nearest-neighbour scaling of 32-bit pixels: a custom screen shown on a monitor of another
// size. Along each axis an area of `area` pixels covers `extent` output pixels, and output
// pixel q (0 <= q < extent) shows area pixel floor(q * area / extent): the pixel that the
// pointer is reported over there (fitScaleIn). Platform-only; pure.
#pragma once
#include <cstddef>
#include <cstdint>

// The output pixels [begin, end) that show the area pixels [first, last).
struct ScaledSpan {
    int begin, end;
};
ScaledSpan scaledSpan(int first, int last, int area, int extent);

struct ScaleJob {
    // The source: the area pixel (areaX, areaY) is at `source`, rows `sourceStride` bytes apart.
    const uint32_t* source;
    size_t sourceStride;
    int areaX, areaY;
    int areaW, areaH;      // the whole area
    int extentW, extentH;  // the output it covers
    // The output rectangle to fill, in output pixels from the extent's corner, and where its
    // top-left pixel lies; rows `targetStride` bytes apart.
    ScaledSpan columns, rows;
    uint32_t* target;
    size_t targetStride;
};

// Fills the output rectangle. Every output pixel reads one source pixel; a row that repeats
// the one above it is copied whole.
void scaleNearest(const ScaleJob& job);
