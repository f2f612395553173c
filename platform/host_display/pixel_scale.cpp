#include "platform/host_display/pixel_scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/host/cpu_features.h"

namespace {

// floor(q * area / extent) for q >= 0.
int shownBy(int q, int area, int extent) {
    return static_cast<int>(static_cast<long long>(q) * area / extent);
}

// The first output pixel showing area pixel v or a later one: ceil(v * extent / area).
int firstShowing(int v, int area, int extent) {
    long long n = static_cast<long long>(v) * extent;
    return static_cast<int>((n + area - 1) / area);
}

}  // namespace

ScaledSpan scaledSpan(int first, int last, int area, int extent) {
    if (area <= 0 || extent <= 0 || last <= first) return {0, 0};
    return {firstShowing(first, area, extent), firstShowing(last, area, extent)};
}

namespace {

#if defined(__x86_64__)
// Eight output pixels read at most eight neighbouring source pixels wherever the picture is not
// scaled down: one load of eight from `base` and one permutation give them. Groups whose
// pixels lie further apart (scaling down), and the last pixels of a row, go one at a time.
struct Groups {
    std::vector<int> base;         // per group of eight output pixels
    std::vector<uint32_t> lanes;   // eight per group: the source pixel each output pixel reads, from base
    int whole = 0;                 // groups taken eight at a time, from the first
};

Groups groupsOf(const std::vector<int>& column) {
    Groups g;
    const int width = static_cast<int>(column.size());
    const int last = width ? column[static_cast<size_t>(width) - 1] : 0;
    if (last < 7) return g;  // fewer than eight source pixels in all
    for (int i = 0; i + 8 <= width; i += 8) {
        // The load stays within the source pixels the row reads.
        const int base = std::min(column[static_cast<size_t>(i)], last - 7);
        if (column[static_cast<size_t>(i) + 7] - base > 7) break;
        g.base.push_back(base);
        for (int k = 0; k < 8; ++k) g.lanes.push_back(static_cast<uint32_t>(column[static_cast<size_t>(i + k)] - base));
        ++g.whole;
    }
    return g;
}

[[gnu::target("avx2")]] void scaleRow(const uint32_t* in, uint32_t* out, const Groups& g) {
    for (int n = 0; n < g.whole; ++n) {
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + g.base[static_cast<size_t>(n)]));
        const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.lanes.data() + 8 * n));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * n), _mm256_permutevar8x32_epi32(from, lanes));
    }
}

const bool kAvx2 = simdLevel() >= SimdLevel::avx2;
#endif

}  // namespace

void scaleNearest(const ScaleJob& j) {
    int width = j.columns.end - j.columns.begin;
    int height = j.rows.end - j.rows.begin;
    if (width <= 0 || height <= 0) return;
    std::vector<int> column(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) column[i] = shownBy(j.columns.begin + i, j.areaW, j.extentW) - j.areaX;
    int first = 0;  // output pixels before this one go eight at a time
#if defined(__x86_64__)
    Groups groups;
    if (kAvx2) {
        groups = groupsOf(column);
        first = 8 * groups.whole;
    }
#endif
    const auto* sourceBytes = reinterpret_cast<const unsigned char*>(j.source);
    auto* targetBytes = reinterpret_cast<unsigned char*>(j.target);
    int previous = -1;
    for (int r = 0; r < height; ++r) {
        auto* out = reinterpret_cast<uint32_t*>(targetBytes + static_cast<size_t>(r) * j.targetStride);
        int sy = shownBy(j.rows.begin + r, j.areaH, j.extentH) - j.areaY;
        if (sy == previous) {
            memcpy(out, targetBytes + static_cast<size_t>(r - 1) * j.targetStride, static_cast<size_t>(width) * 4);
            continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(sourceBytes + static_cast<size_t>(sy) * j.sourceStride);
#if defined(__x86_64__)
        if (first) scaleRow(in, out, groups);
#endif
        for (int i = first; i < width; ++i) out[i] = in[column[i]];
        previous = sy;
    }
}
