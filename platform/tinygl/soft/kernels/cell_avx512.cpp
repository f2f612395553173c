// The landscape's cells with AVX-512: the eight-lane kernel's rows (cell_wide.cpp) sixteen
// lanes at a time, so that a cell up to 16 columns wide takes one block a row where it took
// two, and cells up to 48 pixels wide (and 256 tall) go in one pass too. Every lane does the
// eight-lane kernel's float operations in its order, so the bits are the same; the masks only
// choose which lanes are read and stored. Built for AVX-512 alone, and called only from the
// AVX-512 level's table.
#include "platform/tinygl/soft/kernels/cell_plan.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__)
#include <cstdint>

#include "platform/tinygl/soft/kernels/wide16_pixels.h"

namespace tinygl::soft {

namespace {

// As the eight-lane kernel: a lane is in the second triangle where the shared edge is negative,
// and inside where its triangle's two other edges are not; the box's lanes alone count. A
// plane's value is the first triangle's sum, replaced by the second's in its lanes.
template <int kBlocks, bool kPerspective, bool kDepth, bool kFlat>
PlainCounts cellRows(const CellPlan& c) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    constexpr int kPlanes = kPerspective ? 6 : 5;
    constexpr int kFirstPlane = kFlat ? 4 : 0;  // one colour: depth alone varies
    __m512i row[5], down[5], along[kBlocks][5];
    __m512 alongPlane[2][kBlocks][6];
    __mmask16 inBox[kBlocks];
    for (int m = 0; m < kBlocks; ++m) {
        const __m512i columns = _mm512_add_epi32(lanes, _mm512_set1_epi32(16 * m));
        for (int k = 0; k < 5; ++k) along[m][k] = _mm512_mullo_epi32(_mm512_set1_epi32(c.edges.a[k]), columns);
        inBox[m] = _mm512_cmplt_epi32_mask(columns, _mm512_set1_epi32(c.width));
        for (int t = 0; t < 2; ++t) {
            const __m512 fi = _mm512_cvtepi32_ps(_mm512_add_epi32(columns, _mm512_set1_epi32(c.firstColumn[t])));
            for (int k = kFirstPlane; k < kPlanes; ++k) alongPlane[t][m][k] = _mm512_mul_ps(_mm512_set1_ps(c.dx[t][k]), fi);
        }
    }
    for (int k = 0; k < 5; ++k) {
        row[k] = _mm512_set1_epi32(c.edges.row[k]);
        down[k] = _mm512_set1_epi32(c.edges.b[k]);
    }
    __m256 base[2], dy[2];
    __m512i flatWord[2] = {};
    for (int t = 0; t < 2; ++t) {
        base[t] = _mm256_loadu_ps(c.base[t]);
        dy[t] = _mm256_loadu_ps(c.dy[t]);
        if constexpr (kFlat)
            flatWord[t] = wide16::packPixels(_mm512_set1_ps(c.base[t][0]), _mm512_set1_ps(c.base[t][1]),
                                     _mm512_set1_ps(c.base[t][2]), _mm512_set1_ps(c.base[t][3]));
    }
    const __m512i one = _mm512_set1_epi32(1), zero = _mm512_setzero_si512();
    const int rows = c.rows;
    uint32_t* pixels = c.pixels;
    float* depth = c.depth;
    const ptrdiff_t stride = c.stride, depthStride = kDepth ? c.depthStride : 0;
    __m512i coveredLanes = zero, writtenLanes = zero;
    for (int j = 0; j < rows; ++j, pixels += stride, depth += depthStride) {
        __m512 zRow[2] = {}, planeRow[2][6];
        for (int t = 0; t < 2; ++t) {
            const float fj = c.firstRow[t] + static_cast<float>(j);
            if constexpr (kDepth) zRow[t] = _mm512_set1_ps(c.base[t][4] + c.dy[t][4] * fj);
            if constexpr (!kFlat) {
                alignas(32) float at[8];
                _mm256_store_ps(at, _mm256_add_ps(base[t], _mm256_mul_ps(dy[t], _mm256_set1_ps(fj))));
                for (int k = 0; k < (kPerspective ? 6 : 4); ++k) planeRow[t][k] = _mm512_set1_ps(at[k]);
            }
        }
        for (int m = 0; m < kBlocks; ++m) {
            __m512i e[5];
            for (int k = 0; k < 5; ++k) e[k] = _mm512_add_epi32(row[k], along[m][k]);
            const __mmask16 second = _mm512_movepi32_mask(e[0]);
            // Each lane's own triangle's other two edges or'ed: negative where it is outside.
            const __m512i others = _mm512_ternarylogic_epi32(e[0], _mm512_or_si512(e[3], e[4]),
                                                             _mm512_or_si512(e[1], e[2]), 0xCA);
            const __mmask16 inside = _mm512_mask_cmpge_epi32_mask(inBox[m], others, zero);
            coveredLanes = _mm512_mask_add_epi32(coveredLanes, inside, coveredLanes, one);
            __mmask16 pass = inside;
            if constexpr (kDepth) {
                float* d = depth + 16 * m;
                __m512 z = _mm512_add_ps(zRow[0], alongPlane[0][m][4]);
                z = _mm512_mask_add_ps(z, second, zRow[1], alongPlane[1][m][4]);
                const __m512 old = _mm512_maskz_loadu_ps(inside, d);
                pass = _mm512_mask_cmp_ps_mask(inside, z, old, _CMP_LT_OQ);
                _mm512_mask_storeu_ps(d, pass, z);
            }
            writtenLanes = _mm512_mask_add_epi32(writtenLanes, pass, writtenLanes, one);
            __m512i words;
            if constexpr (kFlat) {
                words = _mm512_mask_blend_epi32(second, flatWord[0], flatWord[1]);
            } else {
                if (pass == 0) continue;
                __m512 v[6];
                for (int k = 0; k < (kPerspective ? 6 : 4); ++k) {
                    v[k] = _mm512_add_ps(planeRow[0][k], alongPlane[0][m][k]);
                    v[k] = _mm512_mask_add_ps(v[k], second, planeRow[1][k], alongPlane[1][m][k]);
                }
                if constexpr (kPerspective) {
                    const __m512 toColour = _mm512_div_ps(_mm512_set1_ps(1.0f), v[5]);
                    for (int k = 0; k < 4; ++k) v[k] = _mm512_mul_ps(v[k], toColour);
                }
                words = wide16::packPixels(v[0], v[1], v[2], v[3]);
            }
            _mm512_mask_storeu_epi32(pixels + 16 * m, pass, words);
        }
        for (int k = 0; k < 5; ++k) row[k] = _mm512_add_epi32(row[k], down[k]);
    }
    return {wide16::sumLanes(coveredLanes), wide16::sumLanes(writtenLanes)};
}

template <bool kPerspective, bool kDepth, bool kFlat>
PlainCounts cellBlocks(const CellPlan& c) {
    switch ((c.width + 15) / 16) {
    case 1: return cellRows<1, kPerspective, kDepth, kFlat>(c);
    case 2: return cellRows<2, kPerspective, kDepth, kFlat>(c);
    case 3: return cellRows<3, kPerspective, kDepth, kFlat>(c);
    default: return cellRows<4, kPerspective, kDepth, kFlat>(c);
    }
}

template <Colouring kColouring, bool kDepth>
struct CellRows16 {
    static PlainCounts fill(const CellPlan& c) {
        return cellBlocks<kColouring == Colouring::perspective, kDepth, kColouring == Colouring::flat>(c);
    }
};

}  // namespace

const RowsKernels<CellPlan> kAvx512CellRows = rowsKernels<CellPlan, CellRows16>();

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
const RowsKernels<CellPlan> kAvx512CellRows = rowsKernels<CellPlan, TrappingCellRows>();
}  // namespace tinygl::soft
#endif
