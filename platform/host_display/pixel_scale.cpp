/*
 * Scales 32-bit pixels by blending neighbours, first across and then down. scaleFiltered works out
 * one FilterTap for each output column, filters the needed source rows into a two-row cache, and
 * blends two cached rows into each output row that does not merely repeat the one above. With AVX2
 * most pixels go eight at a time and the rest singly; both ways round alike, so no seam shows
 * where they meet.
 */
#include "platform/host_display/pixel_scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/host/cpu_features.h"

namespace {

// The first output pixel whose nearest area pixel is v or a later one: ceil(v * extent / area).
int firstShowing(int v, int area, int extent) {
    // Adding area - 1 makes the truncating division round up, for v of 0 or more: v 1, area 4,
    // extent 10 gives 13 / 4 = 3.
    long long n = static_cast<long long>(v) * extent;
    return static_cast<int>((n + area - 1) / area);
}

// Two pixels blended channel by channel, two channels to a 32-bit word: a weight below 256
// keeps each 16-bit lane below 65536.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    // Each lane reaches at most 255 * 256 + 128 = 65408, so nothing carries into its neighbour.
    // The 128 rounds to nearest: channels 100 and 200 at weight 64 give (19200 + 12800 + 128) >> 8
    // = 125. Weight 0 returns a unchanged.
    const uint32_t keep = 256 - weight;
    uint32_t rb = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
    uint32_t ag = ((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

#if defined(__x86_64__)
// Wherever the picture is not scaled down much, eight output pixels read at most eight
// neighbouring source pixels: one load of eight from `base` and two permutations give the
// pixels each blends, and the weights stand ready in the order AVX2's byte unpacking leaves
// the pixels in (0, 1, 4, 5 and 2, 3, 6, 7). The groups run from the row's first pixel; the
// rest of the row goes one pixel at a time.
struct Group {
    int base;
    // Offsets from base, 0 to 7, used directly as permutation indices.
    alignas(32) uint32_t first[8], second[8];
    alignas(32) uint16_t weightLow[16], weightHigh[16];
};

// Here count is the source row's width. A row of fewer than eight pixels gets no groups, since the
// load of eight would run past it.
std::vector<Group> groupsOf(const std::vector<FilterTap>& taps, int count) {
    std::vector<Group> groups;
    if (count < 8) return groups;
    for (size_t i = 0; i + 8 <= taps.size(); i += 8) {
        int low = taps[i].i0, high = taps[i].i1;
        for (size_t k = 1; k < 8; ++k) {
            low = std::min(low, taps[i + k].i0);
            high = std::max(high, taps[i + k].i1);
        }
        // Moved back near the row's end so that the load stays inside: with 100 pixels and a
        // lowest index of 96, base is 92 and pixels 92 to 99 are read.
        const int base = std::min(low, count - 8);
        // Stops instead of skipping the group: the caller takes the first 8 * groups.size()
        // columns as done, so there may be no gap.
        if (high - base > 7) break;
        Group g;
        g.base = base;
        for (int k = 0; k < 8; ++k) {
            const FilterTap& t = taps[i + static_cast<size_t>(k)];
            g.first[k] = static_cast<uint32_t>(t.i0 - base);
            g.second[k] = static_cast<uint32_t>(t.i1 - base);
            // Pixel k's four channels, in its place after unpacking.
            const int half = (k & 2) ? 1 : 0;
            // Unpacking works within each 128-bit half. Pixel 5, for example, lands in the low
            // result at slot 3, so its weight fills weightLow[12] to weightLow[15].
            const int slot = (k & 1) + ((k & 4) ? 2 : 0);
            uint16_t* w = half ? g.weightHigh : g.weightLow;
            for (int c = 0; c < 4; ++c) w[slot * 4 + c] = static_cast<uint16_t>(t.weight);
        }
        groups.push_back(g);
    }
    return groups;
}

// The same sum as blend, one channel to a 16-bit lane. Sums go up to 65408, so the shift must be
// the logical one: an arithmetic shift would take those above 32767 for negative.
[[gnu::target("avx2")]] inline __m256i blendWide(__m256i a, __m256i b, __m256i weight) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), weight);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, keep),
                                         _mm256_mullo_epi16(b, weight));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

[[gnu::target("avx2")]] void filterGroups(const uint32_t* in, const std::vector<Group>& groups,
                                          uint32_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    for (size_t n = 0; n < groups.size(); ++n) {
        const Group& g = groups[n];
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + g.base));
        const __m256i a = _mm256_permutevar8x32_epi32(
            from, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.first)));
        const __m256i b = _mm256_permutevar8x32_epi32(
            from, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.second)));
        const __m256i low =
            blendWide(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                      _mm256_load_si256(reinterpret_cast<const __m256i*>(g.weightLow)));
        const __m256i high =
            blendWide(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                      _mm256_load_si256(reinterpret_cast<const __m256i*>(g.weightHigh)));
        // Packing also works within 128-bit halves and so undoes the unpacking's order; no further
        // permutation is needed.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * n),
                            _mm256_packus_epi16(low, high));
    }
}

// Returns how many pixels it wrote, a multiple of eight: for a width of 21 it is 16, and the
// caller blends the last five.
[[gnu::target("avx2")]] int blendRowsWide(const uint32_t* a, const uint32_t* b, uint32_t weight,
                                          uint32_t* out, int width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
    int i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i low = blendWide(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero),
                                      w);
        const __m256i high = blendWide(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero),
                                       w);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    return i;
}

// Must be true before any function marked for avx2 is called, as a processor without it would
// fault on their instructions.
const bool kAvx2 = simdLevel() >= SimdLevel::avx2;
#endif

// One source row filtered across into the output's columns, from pixel `first` on.
void filterRow(const uint32_t* in, const std::vector<FilterTap>& taps, size_t first,
               uint32_t* out) {
    const size_t n = taps.size();
    for (size_t i = first; i < n; ++i) {
        const FilterTap& t = taps[i];
        out[i] = blend(in[t.i0], in[t.i1], t.weight);
    }
}

void blendRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width) {
    // A plain copy gives what the blend would, and b is not read.
    if (weight == 0) {
        memcpy(out, a, static_cast<size_t>(width) * 4);
        return;
    }
    int i = 0;
#if defined(__x86_64__)
    if (kAvx2) i = blendRowsWide(a, b, weight, out, width);
#endif
    for (; i < width; ++i) out[i] = blend(a[i], b[i], weight);
}

}  // namespace

ScaledSpan scaledSpan(int first, int last, int area, int extent) {
    if (area <= 0 || extent <= 0 || last <= first) return {0, 0};
    // Both ends use the same rounding, so adjoining ranges meet without gap or overlap: with area
    // 4 and extent 10, pixels 0 to 1 give 0 to 3 and pixels 1 to 3 give 3 to 8. When scaling down
    // a span may come out empty.
    return {firstShowing(first, area, extent), firstShowing(last, area, extent)};
}

// Finds the two source pixels around output pixel q's centre and the second one's share in 256ths.
// With area 4 and extent 8, q = 1 gives n = 4 and d = 16: pixels 0 and 1, weight 64. The extent
// must be above 0, because it divides, and count at least 1, or the clamp's bounds would cross.
FilterTap filterTap(int q, int area, int extent, int first, int count) {
    // The centre in area pixels, times 2 * extent to stay in integers.
    const long long d = 2LL * extent;
    const long long n = (2LL * q + 1) * area - extent;
    long long s0 = n / d;
    // Division truncates toward zero, so a negative position needs one less to be a floor; frac
    // then lies in 0 to d - 1 and the weight in 0 to 255.
    if (n % d != 0 && n < 0) --s0;
    const long long frac = n - s0 * d;
    FilterTap t;
    t.weight = static_cast<uint32_t>(frac * 256 / d);
    auto clamp = [&](long long i) {
        return static_cast<int>(std::clamp<long long>(i - first, 0, count - 1));
    };
    t.i0 = clamp(s0);
    t.i1 = clamp(s0 + 1);
    // At an edge both indices clamp to one pixel. Weight 0 then lets the caller do without a
    // second row.
    if (t.i0 == t.i1) t.weight = 0;
    return t;
}

void scaleFiltered(const ScaleJob& j) {
    const int width = j.columns.end - j.columns.begin;
    const int height = j.rows.end - j.rows.begin;
    if (width <= 0 || height <= 0 || j.sourceW <= 0 || j.sourceH <= 0) return;
    std::vector<FilterTap> columns(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        columns[static_cast<size_t>(i)] = filterTap(j.columns.begin + i, j.areaW, j.extentW,
                                                    j.areaX, j.sourceW);
    size_t single = 0;  // columns before this one go eight at a time
#if defined(__x86_64__)
    std::vector<Group> groups;
    if (kAvx2) {
        groups = groupsOf(columns, j.sourceW);
        single = 8 * groups.size();
    }
#endif
    // The two source rows last filtered across, and which they are.
    std::vector<uint32_t> filtered(static_cast<size_t>(width) * 2);
    // Each slot holds one filtered row, and acrossRow tells which source row that is; -1 matches
    // none, as row indices start at 0.
    uint32_t* across[2] = {filtered.data(), filtered.data() + width};
    int acrossRow[2] = {-1, -1};
    auto filteredRow = [&](int row, int slot) {
        if (acrossRow[slot] == row) return across[slot];
        // Moving on from source rows 4 and 5 to 5 and 6, row 5 changes slot by swapping pointers
        // and only row 6 is filtered.
        if (acrossRow[slot ^ 1] == row) {
            std::swap(across[0], across[1]);
            std::swap(acrossRow[0], acrossRow[1]);
            if (acrossRow[slot] == row) return across[slot];
        }
        const auto* in = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const unsigned char*>(j.source) +
            static_cast<size_t>(row) * j.sourceStride);
#if defined(__x86_64__)
        if (single) filterGroups(in, groups, across[slot]);
#endif
        filterRow(in, columns, single, across[slot]);
        acrossRow[slot] = row;
        return across[slot];
    };
    auto* targetBytes = reinterpret_cast<unsigned char*>(j.target);
    FilterTap previous{-1, -1, 0};
    for (int r = 0; r < height; ++r) {
        auto* out = reinterpret_cast<uint32_t*>(targetBytes +
                                                static_cast<size_t>(r) * j.targetStride);
        // The target's first row and column belong to the spans' begin, not to the whole picture's
        // corner, while areaX and areaY say which area pixel the source's first one is.
        const FilterTap t = filterTap(j.rows.begin + r, j.areaH, j.extentH, j.areaY, j.sourceH);
        // Equal taps give equal rows, so the finished one is copied. With area 4 and extent 16,
        // rows 0 and 1 both clamp to source row 0 with weight 0.
        if (r > 0 && t.i0 == previous.i0 && t.i1 == previous.i1 && t.weight == previous.weight) {
            memcpy(out, targetBytes + static_cast<size_t>(r - 1) * j.targetStride,
                   static_cast<size_t>(width) * 4);
            continue;
        }
        const uint32_t* top = filteredRow(t.i0, 0);
        // A weight above 0 means the two rows differ, so fetching the second into slot 1 leaves
        // the first one's pixels intact.
        const uint32_t* bottom = t.weight ? filteredRow(t.i1, 1) : top;
        blendRows(top, bottom, t.weight, out, width);
        previous = t;
    }
}
