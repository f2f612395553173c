// The landscape's cells with AVX2: a strip's two small triangles in one pass over the cell's
// box. Filled one after the other, each would test every block of its own box, and the two
// boxes are nearly the cell's; in one pass each block is tested once, and each lane takes the
// planes of the triangle it lies in. Built for AVX2 alone (see soft/kernels/plain_rows_wide.cpp).
#include "platform/tinygl/soft/kernels/cell_plan.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "platform/tinygl/soft/kernels/small_setup.h"
#include "platform/tinygl/soft/kernels/wide_pixels.h"

namespace tinygl::soft {
namespace {

using wide::blendBySign;
using wide::packPixels;
using wide::sumLanes;

// The cell's rows in kBlocks blocks of eight lanes, as the small triangles' kernel fills one
// triangle: without a branch on coverage or depth, every block tested and stored back. A lane
// is outside where the sign bit of its triangle's two other edges' bitwise or is set; which
// triangle is the shared edge's sign. Lanes past the box's right end start 2^30 lower on both
// triangles' first other edge (values stay below 2^25 in size, see BoxEdges). kPerspective:
// either triangle is; the other's 1/w plane is then a level 1, which divides by one exactly.
template <int kBlocks, bool kPerspective, bool kDepth, bool kFlat>
PlainCounts cellRows(const CellPlan& c) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    constexpr int kPlanes = kPerspective ? 6 : 5;
    constexpr int kFirstPlane = kFlat ? 4 : 0;  // one colour: depth alone varies
    __m256i row[5], down[5], along[kBlocks][5];
    __m256 alongPlane[2][kBlocks][6];
    for (int m = 0; m < kBlocks; ++m) {
        const __m256i columns = _mm256_add_epi32(lanes, _mm256_set1_epi32(8 * m));
        for (int k = 0; k < 5; ++k) along[m][k] = _mm256_mullo_epi32(_mm256_set1_epi32(c.edges.a[k]), columns);
        const __m256i pastBox = _mm256_and_si256(_mm256_cmpgt_epi32(columns, _mm256_set1_epi32(c.width - 1)),
                                                 _mm256_set1_epi32(-(1 << 30)));
        along[m][1] = _mm256_add_epi32(along[m][1], pastBox);
        along[m][3] = _mm256_add_epi32(along[m][3], pastBox);
        for (int t = 0; t < 2; ++t) {
            // Each triangle's dx * i at its own columns: the product its own kernel works out.
            const __m256 fi = _mm256_cvtepi32_ps(_mm256_add_epi32(columns, _mm256_set1_epi32(c.firstColumn[t])));
            for (int k = kFirstPlane; k < kPlanes; ++k) alongPlane[t][m][k] = _mm256_mul_ps(_mm256_set1_ps(c.dx[t][k]), fi);
        }
    }
    for (int k = 0; k < 5; ++k) {
        row[k] = _mm256_set1_epi32(c.edges.row[k]);
        down[k] = _mm256_set1_epi32(c.edges.b[k]);
    }
    __m256 base[2], dy[2];
    __m256i flatWord[2] = {};
    for (int t = 0; t < 2; ++t) {
        base[t] = _mm256_loadu_ps(c.base[t]);
        dy[t] = _mm256_loadu_ps(c.dy[t]);
        if constexpr (kFlat)
            flatWord[t] = packPixels(_mm256_set1_ps(c.base[t][0]), _mm256_set1_ps(c.base[t][1]),
                                     _mm256_set1_ps(c.base[t][2]), _mm256_set1_ps(c.base[t][3]));
    }
    const __m256 allSet = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const int rows = c.rows;
    uint32_t* pixels = c.pixels;
    float* depth = c.depth;
    const ptrdiff_t stride = c.stride, depthStride = kDepth ? c.depthStride : 0;
    __m256i outsideLanes = _mm256_setzero_si256(), failedLanes = _mm256_setzero_si256();
    for (int j = 0; j < rows; ++j, pixels += stride, depth += depthStride) {
        __m256 zRow[2] = {}, planeRow[2][6];
        for (int t = 0; t < 2; ++t) {
            const float fj = c.firstRow[t] + static_cast<float>(j);
            if constexpr (kDepth) zRow[t] = _mm256_set1_ps(c.base[t][4] + c.dy[t][4] * fj);
            if constexpr (!kFlat) {
                alignas(32) float at[8];
                _mm256_store_ps(at, _mm256_add_ps(base[t], _mm256_mul_ps(dy[t], _mm256_set1_ps(fj))));
                for (int k = 0; k < (kPerspective ? 6 : 4); ++k) planeRow[t][k] = _mm256_broadcast_ss(at + k);
            }
        }
        for (int m = 0; m < kBlocks; ++m) {
            __m256i e[5];
            for (int k = 0; k < 5; ++k) e[k] = _mm256_add_epi32(row[k], along[m][k]);
            // Sign set: the second triangle's side.
            const __m256 second = _mm256_castsi256_ps(e[0]);
            const __m256 outside = blendBySign(_mm256_castsi256_ps(_mm256_or_si256(e[1], e[2])),
                                                    _mm256_castsi256_ps(_mm256_or_si256(e[3], e[4])), second);
            outsideLanes = _mm256_add_epi32(outsideLanes, _mm256_srli_epi32(_mm256_castps_si256(outside), 31));
            __m256 fail = outside;
            if constexpr (kDepth) {
                float* d = depth + 8 * m;
                const __m256 z = blendBySign(_mm256_add_ps(zRow[0], alongPlane[0][m][4]),
                                                  _mm256_add_ps(zRow[1], alongPlane[1][m][4]), second);
                const __m256 old = _mm256_loadu_ps(d);
                fail = _mm256_or_ps(fail, _mm256_cmp_ps(z, old, _CMP_NLT_UQ));
                _mm256_storeu_ps(d, blendBySign(z, old, fail));
            }
            failedLanes = _mm256_add_epi32(failedLanes, _mm256_srli_epi32(_mm256_castps_si256(fail), 31));
            __m256i words;
            if constexpr (kFlat) {
                words = _mm256_castps_si256(
                    blendBySign(_mm256_castsi256_ps(flatWord[0]), _mm256_castsi256_ps(flatWord[1]), second));
            } else {
                if (_mm256_testc_ps(fail, allSet)) continue;
                __m256 v[6];
                for (int k = 0; k < (kPerspective ? 6 : 4); ++k)
                    v[k] = blendBySign(_mm256_add_ps(planeRow[0][k], alongPlane[0][m][k]),
                                            _mm256_add_ps(planeRow[1][k], alongPlane[1][m][k]), second);
                if constexpr (kPerspective) {
                    const __m256 toColour = _mm256_div_ps(_mm256_set1_ps(1.0f), v[5]);
                    for (int k = 0; k < 4; ++k) v[k] = _mm256_mul_ps(v[k], toColour);
                }
                words = packPixels(v[0], v[1], v[2], v[3]);
            }
            float* out = reinterpret_cast<float*>(pixels + 8 * m);
            _mm256_storeu_ps(out, blendBySign(_mm256_castsi256_ps(words), _mm256_loadu_ps(out), fail));
        }
        for (int k = 0; k < 5; ++k) row[k] = _mm256_add_epi32(row[k], down[k]);
    }
    const uint64_t lanesInAll = static_cast<uint64_t>(rows) * 8 * kBlocks;
    return {lanesInAll - sumLanes(outsideLanes), lanesInAll - sumLanes(failedLanes)};
}

template <bool kPerspective, bool kDepth, bool kFlat>
PlainCounts cellBlocks(const CellPlan& c) {
    switch ((c.width + 7) / 8) {
    case 1: return cellRows<1, kPerspective, kDepth, kFlat>(c);
    case 2: return cellRows<2, kPerspective, kDepth, kFlat>(c);
    case 3: return cellRows<3, kPerspective, kDepth, kFlat>(c);
    default: return cellRows<4, kPerspective, kDepth, kFlat>(c);
    }
}

// Whether a triangle's colour planes are level: one word for all its pixels.
inline bool level(const float* dx, const float* dy) {
    const __m128 zero = _mm_setzero_ps();
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(dx), zero), _mm_cmpeq_ps(_mm_loadu_ps(dy), zero))) == 0xF;
}


// floor(n / 256): the arithmetic shift rounds down.
inline int32_t floorPixels(int32_t n) { return n >> 8; }

// The rest of a cell's set-up, its corners' order known: counter-clockwise on screen, as the
// set-up orders a triangle's corners (kFlip: v0, v2, v1 and v2, v3, v1). The shared edge lies
// opposite v0 in the first, opposite v3 in the second.
// A corner as (x, y, -x, -y): the least of such, lane by lane, is a box's (left, top, -right,
// -bottom), so that one minimum of four lanes finds both ends of both axes.
// The cell's five edges at the pixel centre (px, py), as each triangle's set-up has them, all
// at once (kFlip: its triangles' corners taken as v0, v2, v1 and v2, v3, v1); snapped holds
// the corners' x and y at 2 k and 2 k + 1.
template <bool kFlip>
void cellEdges(__m256i snapped, int32_t px, int32_t py, CellEdges& edges) {
    // The shared edge as the first triangle runs it, the first's other two, the second's two.
    const __m256i from = kFlip ? _mm256_setr_epi32(4, 2, 0, 6, 4, 0, 0, 0) : _mm256_setr_epi32(2, 4, 0, 2, 6, 0, 0, 0);
    const __m256i to = kFlip ? _mm256_setr_epi32(2, 0, 4, 2, 6, 0, 0, 0) : _mm256_setr_epi32(4, 0, 2, 6, 4, 0, 0, 0);
    wide::EdgeLanes e;
    wide::edgesBetween(snapped, from, to, px, py, e);
    for (int k = 0; k < 5; ++k) {
        edges.row[k] = e.row[k];
        edges.a[k] = e.a[k];
        edges.b[k] = e.b[k];
    }
}

template <Colouring kColouring, bool kDepth>
struct CellRows8 {
    static PlainCounts fill(const CellPlan& c) {
        return cellBlocks<kColouring == Colouring::perspective, kDepth, kColouring == Colouring::flat>(c);
    }
};

constexpr RowsKernels<CellPlan> kCellRows8 = rowsKernels<CellPlan, CellRows8>();

template <int kLanes, bool kFlip>
bool fillOriented(const SmallCell& cell, const int32_t* X, const int32_t* Y, const __m128i* P, __m256i snapped) {
    constexpr int order[2][3] = {{0, kFlip ? 2 : 1, kFlip ? 1 : 2}, {2, kFlip ? 3 : 1, kFlip ? 1 : 3}};
    // Each triangle's box of pixel centres within the drawn pixels, as the set-up finds it: the
    // first centres at or after its least corner, ceil((low - 128) / 256), the last at or before
    // its greatest, floor((high - 128) / 256) (as -ceil((-high + 128) / 256) in the negated
    // lanes); then held to the drawn pixels.
    const __m128i rounding = _mm_setr_epi32(127, 127, 383, 383);
    const __m128i drawn = _mm_setr_epi32(cell.viewLeft, cell.viewTop, 1 - cell.viewRight, 1 - cell.viewBottom);
    __m128i box[2];
    for (int t = 0; t < 2; ++t) {
        const __m128i low = _mm_min_epi32(_mm_min_epi32(P[order[t][0]], P[order[t][1]]), P[order[t][2]]);
        box[t] = _mm_max_epi32(_mm_srai_epi32(_mm_add_epi32(low, rounding), 8), drawn);
    }
    // Empty where left > right or top > bottom: left + (-right) > 0.
    const __m128i spans = _mm_add_epi32(_mm_unpacklo_epi64(box[0], box[1]), _mm_unpackhi_epi64(box[0], box[1]));
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(spans, _mm_setzero_si128()))) return false;
    const __m128i whole = _mm_min_epi32(box[0], box[1]);
    const int left = _mm_cvtsi128_si32(whole), cellTop = _mm_extract_epi32(whole, 1);
    const int right = -_mm_extract_epi32(whole, 2);
    const int boxLeft[2] = {_mm_cvtsi128_si32(box[0]), _mm_cvtsi128_si32(box[1])};
    const int boxTop[2] = {_mm_extract_epi32(box[0], 1), _mm_extract_epi32(box[1], 1)};
    // The band's rows of the box. A triangle is counted by the band that holds its first row.
    const int top = std::max(cellTop, cell.rowBegin);
    const int bottom = std::min(-_mm_extract_epi32(whole, 3), cell.rowEnd - 1);
    const uint32_t bandRows = static_cast<uint32_t>(cell.rowEnd - cell.rowBegin);
    auto inBand = [&](int row) { return static_cast<uint32_t>(row - cell.rowBegin) < bandRows; };
    int32_t TX[2][3], TY[2][3];
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k) TX[t][k] = X[order[t][k]], TY[t][k] = Y[order[t][k]];
    const int width = right - left + 1;
    if (left + 8 * ((width + 7) / 8) > cell.bitmapWidth) return false;
    *cell.trianglesDrawn += static_cast<uint64_t>(inBand(boxTop[0])) + static_cast<uint64_t>(inBand(boxTop[1]));
    *cell.cells += static_cast<uint64_t>(inBand(cellTop));
    if (top > bottom) return true;

    CellPlan c;
    cellEdges<kFlip>(snapped, left * 256 + 128, top * 256 + 128, c.edges);
    bool perspective[2];
    for (int t = 0; t < 2; ++t) {
        const float* corners[3] = {cell.corner[order[t][0]], cell.corner[order[t][1]], cell.corner[order[t][2]]};
        const wide::SmallPlanes p = wide::smallPlanes(corners, cell.scale, TX[t], TY[t], boxLeft[t], boxTop[t]);
        _mm256_storeu_ps(c.base[t], p.base);
        _mm256_storeu_ps(c.dx[t], p.dx);
        _mm256_storeu_ps(c.dy[t], p.dy);
        perspective[t] = p.perspective;
        c.firstRow[t] = static_cast<float>(top - boxTop[t]);
        c.firstColumn[t] = left - boxLeft[t];
    }
    const bool anyPerspective = perspective[0] | perspective[1];
    if (anyPerspective)
        for (int t = 0; t < 2; ++t)
            if (!perspective[t]) c.base[t][5] = 1.0f, c.dx[t][5] = 0.0f, c.dy[t][5] = 0.0f;
    c.rows = bottom - top + 1;
    c.width = width;
    c.pixels = cell.pixels + top * cell.stride + left;
    c.stride = cell.stride;
    c.depth = cell.depth ? cell.depth + top * cell.depthStride + left : nullptr;
    c.depthStride = cell.depthStride;
    const bool flat = !anyPerspective && level(c.dx[0], c.dy[0]) && level(c.dx[1], c.dy[1]);
    const Colouring colouring = anyPerspective ? Colouring::perspective : flat ? Colouring::flat : Colouring::smooth;
    const PlainCounts counted = (kLanes == 16 ? kAvx512CellRows : kCellRows8)(colouring, c.depth != nullptr)(c);
    *cell.covered += counted.covered;
    *cell.written += counted.written;
    return true;
}

template <int kLanes>
bool fillSmallCell(const SmallCell& cell) {
    // The corners' x and y side by side, snapped to 1/256 of a pixel (rounded to the nearest,
    // ties to even, as the set-up does). Corners far out in the guard band go the long way.
    // (Loads of any alignment: a queued cell's corners lie 60 bytes apart.)
    auto pairAt = [](const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); };
    const __m128 xy01 = _mm_movelh_ps(pairAt(cell.corner[0]), pairAt(cell.corner[1]));
    const __m128 xy23 = _mm_movelh_ps(pairAt(cell.corner[2]), pairAt(cell.corner[3]));
    const __m256 xy = _mm256_set_m128(xy23, xy01);
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), xy);
    if (_mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(1 << 20), _CMP_LT_OQ)) != 0xFF) return false;
    const __m256i snapped = _mm256_cvtps_epi32(_mm256_mul_ps(xy, _mm256_set1_ps(256.0f)));
    alignas(32) int32_t XY[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(XY), snapped);
    const int32_t X[4] = {XY[0], XY[2], XY[4], XY[6]}, Y[4] = {XY[1], XY[3], XY[5], XY[7]};
    // Each corner as (x, y, -x, -y), so that the least of them is a box's (left, top, -right,
    // -bottom).
    const __m128i signs = _mm_setr_epi32(1, 1, -1, -1);
    const __m128i s01 = _mm256_castsi256_si128(snapped), s23 = _mm256_extracti128_si256(snapped, 1);
    const __m128i P[4] = {_mm_sign_epi32(_mm_shuffle_epi32(s01, _MM_SHUFFLE(1, 0, 1, 0)), signs),
                          _mm_sign_epi32(_mm_shuffle_epi32(s01, _MM_SHUFFLE(3, 2, 3, 2)), signs),
                          _mm_sign_epi32(_mm_shuffle_epi32(s23, _MM_SHUFFLE(1, 0, 1, 0)), signs),
                          _mm_sign_epi32(_mm_shuffle_epi32(s23, _MM_SHUFFLE(3, 2, 3, 2)), signs)};
    const __m128i least = _mm_min_epi32(_mm_min_epi32(P[0], P[1]), _mm_min_epi32(P[2], P[3]));
    // The extent, as (-width, -height) in the first two lanes.
    const __m128i extent = _mm_add_epi32(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
    // At most 24 x 512 pixels; or 48 x 256 for sixteen lanes, which test a wide cell's empty
    // blocks cheaply enough to gain on its two triangles' spans.
    auto within = [&extent](int width, int height) {
        return _mm_movemask_epi8(_mm_cmpgt_epi32(_mm_setr_epi32(-width * 256, -height * 256, INT32_MIN, INT32_MIN), extent)) == 0;
    };
    if (!within(24, 512) && !(kLanes == 16 && within(48, 256))) return false;
    // Within these bounds the areas fit 32 bits. Of the same sign, the triangles lie on either
    // side of the shared edge.
    const int32_t first = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    const int32_t second = (X[1] - X[2]) * (Y[3] - Y[2]) - (X[3] - X[2]) * (Y[1] - Y[2]);
    if ((first > 0) != (second > 0) || first == 0 || second == 0) return false;
    return first > 0 ? fillOriented<kLanes, false>(cell, X, Y, P, snapped) : fillOriented<kLanes, true>(cell, X, Y, P, snapped);
}

}  // namespace

bool fillSmallCellAvx2(const SmallCell& cell) { return fillSmallCell<8>(cell); }
bool fillSmallCellAvx512(const SmallCell& cell) { return fillSmallCell<16>(cell); }

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
bool fillSmallCellAvx2(const SmallCell& cell) { return trappingCell(cell); }
bool fillSmallCellAvx512(const SmallCell& cell) { return trappingCell(cell); }
}  // namespace tinygl::soft
#endif
