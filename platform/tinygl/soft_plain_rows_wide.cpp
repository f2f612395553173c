// The plain rows eight pixels at a time with AVX2, for the CPUs that have it: lane for lane
// the operations of the four-pixel kernel, so both give the same bits. This file alone is
// built for AVX2 (without FMA, which would round differently), and is only called where the
// CPU has it: it includes nothing but the kernel's interface, the intrinsics and the AVX2
// kernels' own header, so that no inline function compiled here can stand in for the
// baseline's copy elsewhere.
#include "platform/tinygl/soft_plain_rows.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>

#include "platform/tinygl/soft_small_setup.h"
#include "platform/tinygl/soft_wide_pixels.h"

namespace tinygl::soft {
namespace {

using wide::packPixels;

// Eight pixels of a row from column `block`, the lanes in `inside` covered. kFlat: one colour
// over the whole triangle (its colour planes are level), the same word for every pixel.
template <bool kPerspective, bool kDepth, bool kFlat>
struct Blocks {
    __m256 base, dy, dxB, dxG, dxR, dxA, dz, dw;
    __m256i lanes, flatWord;

    explicit Blocks(const PlainRows& q)
        : base(_mm256_loadu_ps(q.base)), dy(_mm256_loadu_ps(q.dy)), dxB(_mm256_set1_ps(q.dx[0])),
          dxG(_mm256_set1_ps(q.dx[1])), dxR(_mm256_set1_ps(q.dx[2])), dxA(_mm256_set1_ps(q.dx[3])),
          dz(_mm256_set1_ps(q.dx[4])), dw(_mm256_set1_ps(q.dx[5])), lanes(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
          // what every pixel would work out to, with planes that do not change
          flatWord(packPixels(_mm256_set1_ps(q.base[0]), _mm256_set1_ps(q.base[1]), _mm256_set1_ps(q.base[2]),
                              _mm256_set1_ps(q.base[3]))) {}

    // Every plane's value at the row's left end, as the four-pixel kernel has them, each in
    // all lanes: blue, green, red, alpha, depth, 1/w.
    inline void row(float fj, __m256* at) const {
        alignas(32) float planes[8];
        _mm256_store_ps(planes, _mm256_add_ps(base, _mm256_mul_ps(dy, _mm256_set1_ps(fj))));
        for (int k = 0; k < 6; ++k) at[k] = _mm256_broadcast_ss(planes + k);
    }

    // Returns the lanes written. Depth first, without a branch (at the triangle's edges it
    // would be as hard to foretell as a coin); colours are worked out only where a lane passes.
    inline __m256i fill(uint32_t* pixels, float* depth, const __m256* at, __m256 zRow, int block,
                        __m256i inside) const {
        const __m256 fi = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(block), lanes));
        __m256 pass = _mm256_castsi256_ps(inside);
        if constexpr (kDepth) {
            __m256 z = _mm256_add_ps(zRow, _mm256_mul_ps(dz, fi)), d = _mm256_loadu_ps(depth + block);
            pass = _mm256_and_ps(_mm256_cmp_ps(z, d, _CMP_LT_OQ), pass);
            _mm256_storeu_ps(depth + block, _mm256_blendv_ps(d, z, pass));
        }
        __m256i* out = reinterpret_cast<__m256i*>(pixels + block);
        __m256i words;
        if constexpr (kFlat) {
            words = flatWord;
        } else {
            if (_mm256_testz_ps(pass, pass)) return _mm256_setzero_si256();
            __m256 b = _mm256_add_ps(at[0], _mm256_mul_ps(dxB, fi));
            __m256 g = _mm256_add_ps(at[1], _mm256_mul_ps(dxG, fi));
            __m256 r = _mm256_add_ps(at[2], _mm256_mul_ps(dxR, fi));
            __m256 a = _mm256_add_ps(at[3], _mm256_mul_ps(dxA, fi));
            if constexpr (kPerspective) {
                __m256 w = _mm256_add_ps(at[5], _mm256_mul_ps(dw, fi));
                __m256 toColour = _mm256_div_ps(_mm256_set1_ps(1.0f), w);
                b = _mm256_mul_ps(b, toColour);
                g = _mm256_mul_ps(g, toColour);
                r = _mm256_mul_ps(r, toColour);
                a = _mm256_mul_ps(a, toColour);
            }
            words = packPixels(b, g, r, a);
        }
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), words, _mm256_castps_si256(pass)));
        return _mm256_castps_si256(pass);
    }
};

inline uint64_t sumLanes(__m256i counts) {
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counts);
    uint64_t sum = 0;
    for (uint32_t v : lanes) sum += v;
    return sum;
}

// A small triangle's rows, tested against its edge functions E(i, j) = row + a i + b j
// (inside where >= 0) in kBlocks blocks of eight lanes across its box. Without a branch on
// the coverage or the depth test, which are as hard to foretell as a coin at a triangle's
// edges: every block of every row is tested and stored back, unchanged where nothing passes.
// Only where colours vary are they skipped for a block that is wholly hidden.
//
// A lane is outside where any of its three values is negative: where the sign bit of their
// bitwise or is set, which is all the blends and tests read. Lanes past the box's right end
// start 2^30 lower on the first edge; for these boxes every value stays below 2^25 in size,
// so that keeps them negative without overflow.
template <int kBlocks, bool kPerspective, bool kDepth, bool kFlat>
PlainCounts edgeRows(const PlainRows& q, __m256i flatWord) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i row[3], down[3], along[kBlocks][3];
    // Each plane's dx * i at the block's columns (blue, green, red, alpha, depth, 1/w): the
    // product the other kernels work out per pixel, the same bits.
    __m256 alongPlane[kBlocks][6];
    for (int m = 0; m < kBlocks; ++m) {
        const __m256i columns = _mm256_add_epi32(lanes, _mm256_set1_epi32(8 * m));
        for (int k = 0; k < 3; ++k)
            along[m][k] = _mm256_mullo_epi32(_mm256_set1_epi32(q.edges->a[k]), columns);
        const __m256i pastBox = _mm256_cmpgt_epi32(columns, _mm256_set1_epi32(q.boxWidth - 1));
        along[m][0] = _mm256_add_epi32(along[m][0], _mm256_and_si256(pastBox, _mm256_set1_epi32(-(1 << 30))));
        const __m256 fi = _mm256_cvtepi32_ps(columns);
        // Only the planes read: depth alone for one colour, 1/w only in perspective.
        for (int k = kFlat ? 4 : 0; k < (kPerspective ? 6 : 5); ++k)
            alongPlane[m][k] = _mm256_mul_ps(_mm256_set1_ps(q.dx[k]), fi);
    }
    for (int k = 0; k < 3; ++k) {
        row[k] = _mm256_set1_epi32(q.edges->row[k]);
        down[k] = _mm256_set1_epi32(q.edges->b[k]);
    }
    const __m256 base = _mm256_loadu_ps(q.base), dy = _mm256_loadu_ps(q.dy);
    const __m256 allSet = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const float firstPlaneRow = static_cast<float>(q.planeRow), zBase = q.base[4], zDy = q.dy[4];
    const int rows = q.rows;
    uint32_t* pixels = q.pixels;
    float* depth = q.depth;
    const ptrdiff_t stride = q.stride, depthStride = kDepth ? q.depthStride : 0;
    // Lanes counted as they fail: outside, or outside or hidden.
    __m256i outsideLanes = _mm256_setzero_si256(), failedLanes = _mm256_setzero_si256();
    for (int j = 0; j < rows; ++j, pixels += stride, depth += depthStride) {
        const float fj = firstPlaneRow + static_cast<float>(j);
        __m256 zRow = _mm256_setzero_ps(), planeRow[6];
        if constexpr (kDepth) zRow = _mm256_set1_ps(zBase + zDy * fj);
        if constexpr (!kFlat) {
            alignas(32) float at[8];
            _mm256_store_ps(at, _mm256_add_ps(base, _mm256_mul_ps(dy, _mm256_set1_ps(fj))));
            for (int k = 0; k < (kPerspective ? 6 : 4); ++k) planeRow[k] = _mm256_broadcast_ss(at + k);
        }
        for (int m = 0; m < kBlocks; ++m) {
            const __m256i outside = _mm256_or_si256(
                _mm256_or_si256(_mm256_add_epi32(row[0], along[m][0]), _mm256_add_epi32(row[1], along[m][1])),
                _mm256_add_epi32(row[2], along[m][2]));
            outsideLanes = _mm256_add_epi32(outsideLanes, _mm256_srli_epi32(outside, 31));
            __m256 fail = _mm256_castsi256_ps(outside);
            if constexpr (kDepth) {
                float* d = depth + 8 * m;
                const __m256 z = _mm256_add_ps(zRow, alongPlane[m][4]), old = _mm256_loadu_ps(d);
                fail = _mm256_or_ps(fail, _mm256_cmp_ps(z, old, _CMP_NLT_UQ));
                _mm256_storeu_ps(d, wide::blendBySign(z, old, fail));
            }
            failedLanes = _mm256_add_epi32(failedLanes, _mm256_srli_epi32(_mm256_castps_si256(fail), 31));
            __m256i words = flatWord;
            if constexpr (!kFlat) {
                if (_mm256_testc_ps(fail, allSet)) continue;
                __m256 b = _mm256_add_ps(planeRow[0], alongPlane[m][0]);
                __m256 g = _mm256_add_ps(planeRow[1], alongPlane[m][1]);
                __m256 r = _mm256_add_ps(planeRow[2], alongPlane[m][2]);
                __m256 a = _mm256_add_ps(planeRow[3], alongPlane[m][3]);
                if constexpr (kPerspective) {
                    const __m256 toColour =
                        _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_add_ps(planeRow[5], alongPlane[m][5]));
                    b = _mm256_mul_ps(b, toColour);
                    g = _mm256_mul_ps(g, toColour);
                    r = _mm256_mul_ps(r, toColour);
                    a = _mm256_mul_ps(a, toColour);
                }
                words = packPixels(b, g, r, a);
            }
            __m256* out = reinterpret_cast<__m256*>(pixels + 8 * m);
            _mm256_storeu_ps(reinterpret_cast<float*>(out),
                             wide::blendBySign(_mm256_castsi256_ps(words), _mm256_loadu_ps(reinterpret_cast<float*>(out)), fail));
        }
        for (int k = 0; k < 3; ++k) row[k] = _mm256_add_epi32(row[k], down[k]);
    }
    const uint64_t lanesInAll = static_cast<uint64_t>(rows) * 8 * kBlocks;
    return {lanesInAll - sumLanes(outsideLanes), lanesInAll - sumLanes(failedLanes)};
}

template <bool kPerspective, bool kDepth, bool kFlat>
PlainCounts rows(const PlainRows& q) {
    const Blocks<kPerspective, kDepth, kFlat> blocks(q);
    const __m256i lanes = blocks.lanes;
    // Kept in locals: the pixel stores could otherwise alias them, and they would be read
    // again for every row.
    const int lastBlock = q.rowLast - 7, boxLast = q.boxWidth - 1, rows = q.rows;
    const float firstPlaneRow = static_cast<float>(q.planeRow), zBase = q.base[4], zDy = q.dy[4];
    uint32_t* pixels = q.pixels;
    float* depth = q.depth;
    const ptrdiff_t stride = q.stride, depthStride = q.depthStride;
    uint64_t covered = 0;
    __m256i written = _mm256_setzero_si256();
    const RowSpan* const spans = q.spans;
    for (int j = 0; j < rows; ++j, pixels += stride, depth += kDepth ? depthStride : 0) {
        RowSpan span = spans[j];
        span.first = span.first < 0 ? 0 : span.first;
        span.last = span.last > boxLast ? boxLast : span.last;
        if (span.first > span.last) continue;
        covered += static_cast<uint64_t>(span.last - span.first + 1);
        const float fj = firstPlaneRow + static_cast<float>(j);
        const __m256 zRow = _mm256_set1_ps(zBase + zDy * fj);
        const __m256i pastLast = _mm256_set1_epi32(span.last + 1);
        __m256 at[6];
        if constexpr (!kFlat) blocks.row(fj, at);
        int i = span.first;
        do {
            // At the row's end the block reaches back before the span, never past the row.
            const int block = i <= lastBlock ? i : lastBlock;
            const __m256i columns = _mm256_add_epi32(_mm256_set1_epi32(block), lanes);
            const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(columns, _mm256_set1_epi32(i - 1)),
                                                    _mm256_cmpgt_epi32(pastLast, columns));
            written = _mm256_sub_epi32(written, blocks.fill(pixels, depth, at, zRow, block, inside));
            i += 8;
        } while (i <= span.last);
    }
    return {covered, sumLanes(written)};
}

template <bool kPerspective, bool kDepth, bool kFlat>
PlainCounts fill(const PlainRows& q) {
    if (!q.edges) return rows<kPerspective, kDepth, kFlat>(q);
    const __m256i flatWord = kFlat ? packPixels(_mm256_set1_ps(q.base[0]), _mm256_set1_ps(q.base[1]),
                                                _mm256_set1_ps(q.base[2]), _mm256_set1_ps(q.base[3]))
                                   : _mm256_setzero_si256();
    switch ((q.boxWidth + 7) / 8) {
    case 1: return edgeRows<1, kPerspective, kDepth, kFlat>(q, flatWord);
    case 2: return edgeRows<2, kPerspective, kDepth, kFlat>(q, flatWord);
    case 3: return edgeRows<3, kPerspective, kDepth, kFlat>(q, flatWord);
    default: return edgeRows<4, kPerspective, kDepth, kFlat>(q, flatWord);
    }
}

}  // namespace

PlainCounts fillPlainRowsWide(const PlainRows& q) {
    if (q.perspective) return q.depth ? fill<true, true, false>(q) : fill<true, false, false>(q);
    // Level colour planes: one word for every pixel.
    const __m128 zero = _mm_setzero_ps();
    const bool flat = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(q.dx), zero),
                                                 _mm_cmpeq_ps(_mm_loadu_ps(q.dy), zero))) == 0xF;
    if (flat) return q.depth ? fill<false, true, true>(q) : fill<false, false, true>(q);
    return q.depth ? fill<false, true, false>(q) : fill<false, false, false>(q);
}

// A small triangle: its set-up all at once, then its rows by its edges.
void fillSmallTriangle(const SmallTriangle& t) {
    const BoxEdges edges = wide::smallEdges(t.X, t.Y, t.px, t.py);
    const wide::SmallPlanes planes = wide::smallPlanes(t.corner, t.scale, t.X, t.Y, t.boxLeft, t.boxTop);
    PlainRows q;
    _mm256_storeu_ps(q.base, planes.base);
    _mm256_storeu_ps(q.dx, planes.dx);
    _mm256_storeu_ps(q.dy, planes.dy);
    q.perspective = planes.perspective;
    q.spans = nullptr;
    q.edges = &edges;
    q.rows = t.rows;
    q.boxWidth = t.boxWidth;
    q.planeRow = t.planeRow;
    q.rowFirst = q.rowLast = 0;  // not read with edges
    q.pixels = t.pixels;
    q.stride = t.stride;
    q.depth = t.depth;
    q.depthStride = t.depthStride;
    const PlainCounts counted = fillPlainRowsWide(q);
    *t.covered += counted.covered;
    *t.written += counted.written;
}

}  // namespace tinygl::soft
#else
namespace tinygl::soft {
PlainCounts fillPlainRowsWide(const PlainRows& q) { return fillPlainRows(q); }
void fillSmallTriangle(const SmallTriangle&) {}
}  // namespace tinygl::soft
#endif
