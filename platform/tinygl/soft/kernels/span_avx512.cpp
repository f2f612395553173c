// Plain rows wider than sixteen pixels with AVX-512: each row's span sixteen lanes at a time,
// the lanes past its ends masked off. Lane for lane the operations of the four- and eight-pixel
// kernels, so all give the same bits. Built for AVX-512 alone, and called only where the CPU
// has it (see wideKernelLanes).
#include "platform/tinygl/soft/kernels/plain_rows.h"

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__)
#include <cstdint>

#include "platform/tinygl/soft/kernels/wide16_pixels.h"

namespace tinygl::soft {
namespace {

// Fills one box of rows and returns how many pixels the clipped spans cover and how many were
// written. The shading and depth choices are template parameters, so each variant's inner loop
// carries only the work it needs. Each row evaluates its planes' row part once, then steps along
// the span in blocks of sixteen. A single mask per block, narrowed by the depth test, governs the
// depth store, the written count and the pixel store.
template <bool kPerspective, bool kDepth, bool kFlat>
PlainCounts spanRows(const PlainRows& q) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512 dx[6];
    for (int k = 0; k < 6; ++k) dx[k] = _mm512_set1_ps(q.dx[k]);
    const __m512i flatWord = wide16::packPixels(_mm512_set1_ps(q.base[0]), _mm512_set1_ps(q.base[1]),
                                                _mm512_set1_ps(q.base[2]), _mm512_set1_ps(q.base[3]));
    const int boxLast = q.boxWidth - 1, rows = q.rows;
    const float firstPlaneRow = static_cast<float>(q.planeRow);
    uint64_t covered = 0, written = 0;
    for (int j = 0; j < rows; ++j) {
        // Spans may reach outside the box, so both ends are clipped: with boxWidth 20, a span of
        // -3 to 25 becomes 0 to 19 and covers 20 pixels. A span left empty is skipped before
        // anything is counted.
        const int first = q.spans[j].first < 0 ? 0 : q.spans[j].first;
        const int last = q.spans[j].last > boxLast ? boxLast : q.spans[j].last;
        if (first > last) continue;
        covered += static_cast<uint64_t>(last - first + 1);
        uint32_t* pixels = q.pixels + j * q.stride;
        float* depth = kDepth ? q.depth + j * q.depthStride : nullptr;
        const float fj = firstPlaneRow + static_cast<float>(j);
        const __m512 zRow = _mm512_set1_ps(q.base[4] + q.dy[4] * fj);
        __m512 at[6];
        // Entry 4 stays unset because depth goes through zRow, and entry 5 is set only in
        // perspective, the one case that reads it.
        if constexpr (!kFlat)
            for (int k = 0; k < (kPerspective ? 6 : 4); ++k)
                if (k != 4) at[k] = _mm512_set1_ps(q.base[k] + q.dy[k] * fj);
        const __m512i pastLast = _mm512_set1_epi32(last + 1);
        for (int i = first; i <= last; i += 16) {
            const __m512i columns = _mm512_add_epi32(_mm512_set1_epi32(i), lanes);
            // For a span of 3 to 20 the blocks start at 3 and 19; the second keeps only columns 19
            // and 20, so its mask is 0b11.
            const __mmask16 inside = _mm512_cmplt_epi32_mask(columns, pastLast);
            const __m512 fi = _mm512_cvtepi32_ps(columns);
            __mmask16 pass = inside;
            if constexpr (kDepth) {
                const __m512 z = _mm512_add_ps(zRow, _mm512_mul_ps(dx[4], fi));
                // Lanes outside the span are not read and come back as zero, so the compare must
                // be masked by inside too.
                const __m512 old = _mm512_maskz_loadu_ps(inside, depth + i);
                // Strictly nearer passes: an equal depth, or one that is not a number, leaves the
                // pixel alone.
                pass = _mm512_mask_cmp_ps_mask(inside, z, old, _CMP_LT_OQ);
                _mm512_mask_storeu_ps(depth + i, pass, z);
            }
            written += static_cast<uint64_t>(__builtin_popcount(pass));
            __m512i words = flatWord;
            if constexpr (!kFlat) {
                if (pass == 0) continue;
                __m512 v[4];
                for (int k = 0; k < 4; ++k) v[k] = _mm512_add_ps(at[k], _mm512_mul_ps(dx[k], fi));
                if constexpr (kPerspective) {
                    // Plane 5 holds 1/w and the colours are over w, so one division serves all
                    // four channels.
                    const __m512 w = _mm512_add_ps(at[5], _mm512_mul_ps(dx[5], fi));
                    const __m512 toColour = _mm512_div_ps(_mm512_set1_ps(1.0f), w);
                    for (int k = 0; k < 4; ++k) v[k] = _mm512_mul_ps(v[k], toColour);
                }
                words = wide16::packPixels(v[0], v[1], v[2], v[3]);
            }
            _mm512_mask_storeu_epi32(pixels + i, pass, words);
        }
    }
    return {covered, written};
}

}  // namespace

// A null depth pointer selects the variants that neither test nor store depth.
PlainCounts fillSpanRows16(const PlainRows& q, Shading shading) {
    switch (shading) {
    case Shading::perspective: return q.depth ? spanRows<true, true, false>(q) : spanRows<true, false, false>(q);
    case Shading::flat: return q.depth ? spanRows<false, true, true>(q) : spanRows<false, false, true>(q);
    case Shading::smooth: break;
    }
    return q.depth ? spanRows<false, true, false>(q) : spanRows<false, false, false>(q);
}

}  // namespace tinygl::soft
#else
namespace tinygl::soft {
// Never called: wideKernelLanes says 8 where this file is built without AVX-512.
PlainCounts fillSpanRows16(const PlainRows&, Shading) { __builtin_trap(); }
}  // namespace tinygl::soft
#endif
