#include "platform/host_display/pixel_scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The first output pixel whose nearest area pixel is v or a later one: ceil(v * extent / area).
int firstShowing(int v, int area, int extent) {
    long long n = static_cast<long long>(v) * extent;
    return static_cast<int>((n + area - 1) / area);
}

// Two pixels blended channel by channel, two channels to a 32-bit word: a weight below 256
// keeps each 16-bit lane below 65536.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    uint32_t rb = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
    uint32_t ag = ((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

// One source row filtered across into the output's columns.
void filterRow(const uint32_t* in, const std::vector<FilterTap>& taps, uint32_t* out) {
    const size_t n = taps.size();
    for (size_t i = 0; i < n; ++i) {
        const FilterTap& t = taps[i];
        out[i] = blend(in[t.i0], in[t.i1], t.weight);
    }
}

void blendRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width) {
    if (weight == 0) {
        memcpy(out, a, static_cast<size_t>(width) * 4);
        return;
    }
    for (int i = 0; i < width; ++i) out[i] = blend(a[i], b[i], weight);
}

}  // namespace

ScaledSpan scaledSpan(int first, int last, int area, int extent) {
    if (area <= 0 || extent <= 0 || last <= first) return {0, 0};
    return {firstShowing(first, area, extent), firstShowing(last, area, extent)};
}

FilterTap filterTap(int q, int area, int extent, int first, int count) {
    // The centre in area pixels, times 2 * extent to stay in integers.
    const long long d = 2LL * extent;
    const long long n = (2LL * q + 1) * area - extent;
    long long s0 = n / d;
    if (n % d != 0 && n < 0) --s0;
    const long long frac = n - s0 * d;
    FilterTap t;
    t.weight = static_cast<uint32_t>(frac * 256 / d);
    auto clamp = [&](long long i) { return static_cast<int>(std::clamp<long long>(i - first, 0, count - 1)); };
    t.i0 = clamp(s0);
    t.i1 = clamp(s0 + 1);
    if (t.i0 == t.i1) t.weight = 0;
    return t;
}

void scaleFiltered(const ScaleJob& j) {
    const int width = j.columns.end - j.columns.begin;
    const int height = j.rows.end - j.rows.begin;
    if (width <= 0 || height <= 0 || j.sourceW <= 0 || j.sourceH <= 0) return;
    std::vector<FilterTap> columns(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        columns[static_cast<size_t>(i)] = filterTap(j.columns.begin + i, j.areaW, j.extentW, j.areaX, j.sourceW);
    // The two source rows last filtered across, and which they are.
    std::vector<uint32_t> filtered(static_cast<size_t>(width) * 2);
    uint32_t* across[2] = {filtered.data(), filtered.data() + width};
    int acrossRow[2] = {-1, -1};
    auto filteredRow = [&](int row, int slot) {
        if (acrossRow[slot] == row) return across[slot];
        if (acrossRow[slot ^ 1] == row) {
            std::swap(across[0], across[1]);
            std::swap(acrossRow[0], acrossRow[1]);
            if (acrossRow[slot] == row) return across[slot];
        }
        const auto* in = reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(j.source) +
                                                           static_cast<size_t>(row) * j.sourceStride);
        filterRow(in, columns, across[slot]);
        acrossRow[slot] = row;
        return across[slot];
    };
    auto* targetBytes = reinterpret_cast<unsigned char*>(j.target);
    FilterTap previous{-1, -1, 0};
    for (int r = 0; r < height; ++r) {
        auto* out = reinterpret_cast<uint32_t*>(targetBytes + static_cast<size_t>(r) * j.targetStride);
        const FilterTap t = filterTap(j.rows.begin + r, j.areaH, j.extentH, j.areaY, j.sourceH);
        if (r > 0 && t.i0 == previous.i0 && t.i1 == previous.i1 && t.weight == previous.weight) {
            memcpy(out, targetBytes + static_cast<size_t>(r - 1) * j.targetStride, static_cast<size_t>(width) * 4);
            continue;
        }
        const uint32_t* top = filteredRow(t.i0, 0);
        const uint32_t* bottom = t.weight ? filteredRow(t.i1, 1) : top;
        blendRows(top, bottom, t.weight, out, width);
        previous = t;
    }
}
