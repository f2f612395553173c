/*
 * Scales 32-bit pixels by nearest neighbour, one block at a time. scaledSpan finds the output
 * pixels that show a range of area pixels, and scaleNearest maps each output pixel of a block back
 * to its source. The ceiling in one inverts the floor in the other, so spans of adjoining ranges
 * meet without gap or overlap.
 */
#include "platform/intuition/pixel_scale.h"

#include <cstring>
#include <vector>

namespace {

// floor(q * area / extent) for q >= 0.
int shownBy(int q, int area, int extent) {
    return static_cast<int>(static_cast<long long>(q) * area / extent);
}

// The first output pixel showing area pixel v or a later one: ceil(v * extent / area).
int firstShowing(int v, int area, int extent) {
    // With area 3 and extent 8, v = 1 gives (8 + 2) / 3 = 3: output 3 shows 9 / 8 = 1, while
    // output 2 still shows 0.
    long long n = static_cast<long long>(v) * extent;
    return static_cast<int>((n + area - 1) / area);
}

}  // namespace

ScaledSpan scaledSpan(int first, int last, int area, int extent) {
    if (area <= 0 || extent <= 0 || last <= first) return {0, 0};
    // The end is exclusive; when shrinking, a span can come out empty.
    return {firstShowing(first, area, extent), firstShowing(last, area, extent)};
}

void scaleNearest(const ScaleJob& j) {
    int width = j.columns.end - j.columns.begin;
    int height = j.rows.end - j.rows.begin;
    if (width <= 0 || height <= 0) return;
    std::vector<int> column(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) column[i] = shownBy(j.columns.begin + i, j.areaW, j.extentW) - j.areaX;
    const auto* sourceBytes = reinterpret_cast<const unsigned char*>(j.source);
    auto* targetBytes = reinterpret_cast<unsigned char*>(j.target);
    // No source row is -1, so the first row is sampled. Source rows never decrease on the way
    // down, so a repeated one is already in the output row just above.
    int previous = -1;
    for (int r = 0; r < height; ++r) {
        auto* out = reinterpret_cast<uint32_t*>(targetBytes + static_cast<size_t>(r) * j.targetStride);
        int sy = shownBy(j.rows.begin + r, j.areaH, j.extentH) - j.areaY;
        if (sy == previous) {
            memcpy(out, targetBytes + static_cast<size_t>(r - 1) * j.targetStride, static_cast<size_t>(width) * 4);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(sourceBytes + static_cast<size_t>(sy) * j.sourceStride);
        for (int i = 0; i < width; ++i) out[i] = in[column[i]];
        previous = sy;
    }
}
