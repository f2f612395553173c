// Scaling 32-bit pixels with bilinear filtering: a custom screen shown on a monitor of another
// size. Along each axis an area of `area` pixels covers `extent` output pixels; output pixel
// q (0 <= q < extent) is centred on area coordinate (q + 0.5) * area / extent - 0.5 and blends
// the two area pixels around it, weighted in 1/256 steps. Filtering, not repeating pixels,
// keeps a picture blown up by an uneven factor free of stair-steps. Platform-only; pure.
#pragma once
#include <cstddef>
#include <cstdint>

// The output pixels [begin, end) that stand for the area pixels [first, last): those whose
// nearest area pixel (floor(q * area / extent), the one the pointer is reported over) is
// among them.
struct ScaledSpan {
    int begin, end;
};
ScaledSpan scaledSpan(int first, int last, int area, int extent);

struct ScaleJob {
    // The source: the area pixel (areaX, areaY) is at `source`, rows `sourceStride` bytes apart;
    // sourceW x sourceH area pixels from there may be read (the filter reads no further, so the
    // edges of that part are repeated).
    const uint32_t* source;
    size_t sourceStride;
    int areaX, areaY;
    int sourceW, sourceH;
    int areaW, areaH;      // the whole area
    int extentW, extentH;  // the output it covers
    // The output rectangle to fill, in output pixels from the extent's corner, and where its
    // top-left pixel lies; rows `targetStride` bytes apart.
    ScaledSpan columns, rows;
    uint32_t* target;
    size_t targetStride;
};

// Where output pixel q samples along one axis: the area pixels i0 and i1 (relative to the part
// that starts at `first` and holds `count` pixels, clamped to it) and the weight of i1 in 256ths.
struct FilterTap {
    int i0, i1;
    uint32_t weight;
};
FilterTap filterTap(int q, int area, int extent, int first, int count);

// Fills the output rectangle: each source row is filtered across once, each output row blends
// the two rows around it, and a row that repeats the one above it is copied whole.
void scaleFiltered(const ScaleJob& job);
