// The set-up of the landscape's cells filled in one pass (see cell_rows.h) with AVX2: the
// corners snapped, the cell's box, edges and planes all at once, then the level's kernel of
// the cell's rows. The AVX2 and AVX-512 levels share it. Built for AVX2 alone (see
// soft/kernels/plain_rows_wide.cpp).
#include "platform/tinygl/soft/kernels/cell_plan.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "platform/tinygl/soft/kernels/small_setup.h"

namespace tinygl::soft {
namespace {

// Whether a triangle's colour planes are level: one word for all its pixels.
inline bool level(const float* dx, const float* dy) {
    const __m128 zero = _mm_setzero_ps();
    return _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(dx), zero),
                                      _mm_cmpeq_ps(_mm_loadu_ps(dy), zero))) == 0xF;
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
    const __m256i from = kFlip ? _mm256_setr_epi32(4, 2, 0, 6, 4, 0, 0, 0)
                               : _mm256_setr_epi32(2, 4, 0, 2, 6, 0, 0, 0);
    const __m256i to = kFlip ? _mm256_setr_epi32(2, 0, 4, 2, 6, 0, 0, 0)
                             : _mm256_setr_epi32(4, 0, 2, 6, 4, 0, 0, 0);
    wide::EdgeLanes e;
    wide::edgesBetween(snapped, from, to, px, py, e);
    for (int k = 0; k < 5; ++k) {
        edges.row[k] = e.row[k];
        edges.a[k] = e.a[k];
        edges.b[k] = e.b[k];
    }
}

template <bool kFlip>
bool fillOriented(const SmallCell& cell, const Kernels& k, const int32_t* X, const int32_t* Y,
                  const __m128i* P, __m256i snapped) {
    constexpr int order[2][3] = {{0, kFlip ? 2 : 1, kFlip ? 1 : 2},
                                 {2, kFlip ? 3 : 1, kFlip ? 1 : 3}};
    // Each triangle's box of pixel centres within the drawn pixels, as the set-up finds it: the
    // first centres at or after its least corner, ceil((low - 128) / 256), the last at or before
    // its greatest, floor((high - 128) / 256) (as -ceil((-high + 128) / 256) in the negated
    // lanes); then held to the drawn pixels.
    const __m128i rounding = _mm_setr_epi32(127, 127, 383, 383);
    const __m128i drawn = _mm_setr_epi32(cell.viewLeft, cell.viewTop, 1 - cell.viewRight,
                                         1 - cell.viewBottom);
    __m128i box[2];
    for (int t = 0; t < 2; ++t) {
        const __m128i low = _mm_min_epi32(_mm_min_epi32(P[order[t][0]], P[order[t][1]]),
                                          P[order[t][2]]);
        box[t] = _mm_max_epi32(_mm_srai_epi32(_mm_add_epi32(low, rounding), 8), drawn);
    }
    // Empty where left > right or top > bottom: left + (-right) > 0.
    const __m128i spans = _mm_add_epi32(_mm_unpacklo_epi64(box[0], box[1]),
                                        _mm_unpackhi_epi64(box[0], box[1]));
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
    *cell.trianglesDrawn += static_cast<uint64_t>(inBand(boxTop[0])) +
                            static_cast<uint64_t>(inBand(boxTop[1]));
    *cell.cells += static_cast<uint64_t>(inBand(cellTop));
    if (top > bottom) return true;

    CellPlan c;
    cellEdges<kFlip>(snapped, left * 256 + 128, top * 256 + 128, c.edges);
    bool perspective[2];
    for (int t = 0; t < 2; ++t) {
        const float* corners[3] = {cell.corner[order[t][0]], cell.corner[order[t][1]],
                                   cell.corner[order[t][2]]};
        const wide::SmallPlanes p = wide::smallPlanes(corners, cell.scale, TX[t], TY[t], boxLeft[t],
                                                      boxTop[t]);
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
    const Colouring colouring = anyPerspective ? Colouring::perspective
                                : flat         ? Colouring::flat
                                               : Colouring::smooth;
    const PlainCounts counted = k.cellRows(colouring, c.depth != nullptr)(c);
    *cell.covered += counted.covered;
    *cell.written += counted.written;
    return true;
}

}  // namespace

bool fillSmallCellAvx2(const SmallCell& cell, const Kernels& k) {
    // The corners' x and y side by side, snapped to 1/256 of a pixel (rounded to the nearest,
    // ties to even, as the set-up does). Corners far out in the guard band go the long way.
    // (Loads of any alignment: a queued cell's corners lie 60 bytes apart.)
    auto pairAt = [](const float* p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    };
    const __m128 xy01 = _mm_movelh_ps(pairAt(cell.corner[0]), pairAt(cell.corner[1]));
    const __m128 xy23 = _mm_movelh_ps(pairAt(cell.corner[2]), pairAt(cell.corner[3]));
    const __m256 xy = _mm256_set_m128(xy23, xy01);
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), xy);
    if (_mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(1 << 20), _CMP_LT_OQ)) != 0xFF)
        return false;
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
        return _mm_movemask_epi8(_mm_cmpgt_epi32(
                   _mm_setr_epi32(-width * 256, -height * 256, INT32_MIN, INT32_MIN), extent)) == 0;
    };
    if (!within(24, 512) && !(k.lanes == 16 && within(48, 256))) return false;
    // Within these bounds the areas fit 32 bits. Of the same sign, the triangles lie on either
    // side of the shared edge.
    const int32_t first = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    const int32_t second = (X[1] - X[2]) * (Y[3] - Y[2]) - (X[3] - X[2]) * (Y[1] - Y[2]);
    if ((first > 0) != (second > 0) || first == 0 || second == 0) return false;
    return first > 0 ? fillOriented<false>(cell, k, X, Y, P, snapped)
                     : fillOriented<true>(cell, k, X, Y, P, snapped);
}

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
bool fillSmallCellAvx2(const SmallCell& cell, const Kernels& k) { return trappingCell(cell, k); }
}  // namespace tinygl::soft
#endif
