// The plain rows four pixels at a time with SSE2 (x86-64's baseline), the depth test as a
// mask; one pixel at a time elsewhere.
#include "platform/tinygl/soft/kernels/plain_rows.h"

#include <algorithm>
#include <atomic>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/tinygl/soft/fragment.h"

namespace tinygl::soft {
namespace {

typedef Lanes4 Float4;

#ifdef __SSE2__
// Lanes set in a 4-bit mask (x86-64's baseline has no popcnt instruction).
constexpr uint8_t kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// One row in blocks of four. The last block of a span reaches past it (or, at the row's end,
// back before it) with those lanes masked off: it stays within the row's columns, which the
// thread filling the row owns.
template <bool kPerspective, bool kDepth>
int blocksOfFour(const PlainRows& q, const Float4 row, float wRow, float zRow, int first, int last,
                 uint32_t* pixels, float* depth) {
    const __m128 rowB = _mm_shuffle_ps(row, row, 0x00), rowG = _mm_shuffle_ps(row, row, 0x55),
                 rowR = _mm_shuffle_ps(row, row, 0xAA), rowA = _mm_shuffle_ps(row, row, 0xFF);
    const __m128 dxB = _mm_set1_ps(q.dx[0]), dxG = _mm_set1_ps(q.dx[1]), dxR = _mm_set1_ps(q.dx[2]),
                 dxA = _mm_set1_ps(q.dx[3]), dz = _mm_set1_ps(q.dx[4]), dw = _mm_set1_ps(q.dx[5]);
    const __m128 wRow4 = _mm_set1_ps(wRow), one = _mm_set1_ps(1.0f), zRow4 = _mm_set1_ps(zRow);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), pastLast = _mm_set1_epi32(last + 1);
    int written = 0;
    for (int i = first; i <= last; i += 4) {
        const int block = std::min(i, q.rowLast - 3);
        const __m128i columns = _mm_add_epi32(_mm_set1_epi32(block), lanes);
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(columns, _mm_set1_epi32(i - 1)),
                                             _mm_cmplt_epi32(columns, pastLast));
        const __m128 fi = _mm_cvtepi32_ps(columns);
        __m128i pass = inside;
        if constexpr (kDepth) {
            // Hidden blocks (a good share where the landscape folds over itself) end here.
            __m128 z = _mm_add_ps(zRow4, _mm_mul_ps(dz, fi)), d = _mm_loadu_ps(depth + block);
            __m128 nearer = _mm_and_ps(_mm_cmplt_ps(z, d), _mm_castsi128_ps(inside));
            if (!_mm_movemask_ps(nearer)) continue;
            _mm_storeu_ps(depth + block, _mm_or_ps(_mm_and_ps(nearer, z), _mm_andnot_ps(nearer, d)));
            pass = _mm_castps_si128(nearer);
        }
        __m128 b = _mm_add_ps(rowB, _mm_mul_ps(dxB, fi)), g = _mm_add_ps(rowG, _mm_mul_ps(dxG, fi));
        __m128 r = _mm_add_ps(rowR, _mm_mul_ps(dxR, fi)), a = _mm_add_ps(rowA, _mm_mul_ps(dxA, fi));
        if constexpr (kPerspective) {
            __m128 toColour = _mm_div_ps(one, _mm_add_ps(wRow4, _mm_mul_ps(dw, fi)));
            b = _mm_mul_ps(b, toColour);
            g = _mm_mul_ps(g, toColour);
            r = _mm_mul_ps(r, toColour);
            a = _mm_mul_ps(a, toColour);
        }
        __m128i* out = reinterpret_cast<__m128i*>(pixels + block);
        __m128i words = packPixels(b, g, r, a), old = _mm_loadu_si128(out);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(pass, words), _mm_andnot_si128(pass, old)));
        written += kLanesSet[_mm_movemask_ps(_mm_castsi128_ps(pass))];
    }
    return written;
}
#endif

// The same values a pixel at a time: for rows of fewer than four pixels, and other CPUs.
template <bool kPerspective, bool kDepth>
int onePixelAtATime(const PlainRows& q, const Float4 row, float wRow, float zRow, int first,
                    int last, uint32_t* pixels, float* depth) {
    const Float4 dx = {q.dx[0], q.dx[1], q.dx[2], q.dx[3]};
    auto colour = [&](float fi) {
        Float4 c = row + dx * fi;
        if constexpr (kPerspective) c *= 1.0f / (wRow + q.dx[5] * fi);
        return packBgra(c);
    };
    float fi = static_cast<float>(first);
    if constexpr (!kDepth) {
        for (int i = first; i <= last; ++i, fi += 1.0f) pixels[i] = colour(fi);
        return last - first + 1;
    }
    int written = 0;
    for (int i = first; i <= last; ++i, fi += 1.0f) {
        float z = zRow + q.dx[4] * fi, d = depth[i];
        bool pass = z < d;
        uint32_t word = colour(fi);
        depth[i] = pass ? z : d;
        pixels[i] = pass ? word : pixels[i];
        written += pass;
    }
    return written;
}

template <bool kPerspective, bool kDepth>
PlainCounts rows(const PlainRows& q) {
    const Float4 base = {q.base[0], q.base[1], q.base[2], q.base[3]};
    const Float4 dy = {q.dy[0], q.dy[1], q.dy[2], q.dy[3]};
    const Float4 zwBase = {q.base[4], q.base[5], 0, 0}, zwDy = {q.dy[4], q.dy[5], 0, 0};
    uint64_t covered = 0, written = 0;
    const int boxLast = q.boxWidth - 1;
    for (int j = 0; j < q.rows; ++j) {
        RowSpan span = q.spans[j];
        span.first = span.first < 0 ? 0 : span.first;
        span.last = span.last > boxLast ? boxLast : span.last;
        if (span.first > span.last) continue;
        covered += static_cast<uint64_t>(span.last - span.first + 1);
        const float fj = static_cast<float>(j + q.planeRow);
        const Float4 row = base + dy * fj, zw = zwBase + zwDy * fj;
        const float zRow = zw[0], wRow = zw[1];
        uint32_t* pixels = q.pixels + j * q.stride;
        float* depth = kDepth ? q.depth + j * q.depthStride : nullptr;
#ifdef __SSE2__
        if (q.rowLast - q.rowFirst >= 3) {
            written += static_cast<uint64_t>(blocksOfFour<kPerspective, kDepth>(
                q, row, wRow, zRow, span.first, span.last, pixels, depth));
            continue;
        }
#endif
        written += static_cast<uint64_t>(onePixelAtATime<kPerspective, kDepth>(
            q, row, wRow, zRow, span.first, span.last, pixels, depth));
    }
    return {covered, written};
}

}  // namespace

PlainCounts fillPlainRows(const PlainRows& q) {
    if (q.perspective) return q.depth ? rows<true, true>(q) : rows<true, false>(q);
    return q.depth ? rows<false, true>(q) : rows<false, false>(q);
}

bool widePlainKernel(int rowWidth) {
#if defined(__x86_64__) && !defined(GLOWFIELD_NO_WIDE_KERNEL)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return avx2 && rowWidth >= 8;
#else
    static_cast<void>(rowWidth);
    return false;
#endif
}

namespace {

int wideLanesOfThisCpu() {
#if defined(__x86_64__) && !defined(GLOWFIELD_NO_WIDE_KERNEL)
    __builtin_cpu_init();  // this runs among the constructors
    if (wideKernels16Built && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq"))
        return 16;
#endif
    return 8;
}

// Read for every cell, by the drawing threads too: relaxed, as a test or benchmark sets it
// before it draws.
std::atomic<int> wideLanes{wideLanesOfThisCpu()};

}  // namespace

int wideKernelLanes() { return wideLanes.load(std::memory_order_relaxed); }

int limitWideKernelLanes(int lanes) {
    const int best = wideLanesOfThisCpu();
    wideLanes.store(lanes < best ? 8 : best, std::memory_order_relaxed);
    return wideKernelLanes();
}

}  // namespace tinygl::soft
