// What the AVX-512 kernels share: sixteen pixels' colours packed into bitmap words, the sum of
// a vector's lanes. Only files built for AVX-512 include this.
#pragma once
#if !defined(__AVX512F__) || !defined(__AVX512BW__)
#error "soft/kernels/wide16_pixels.h is for the files built for AVX-512 alone"
#endif
// GCC 12's AVX-512 intrinsics start their unused lanes as a variable set from itself, which it
// then reports as uninitialised wherever they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <cstdint>

namespace tinygl::soft::wide16 {

// Sixteen pixels' colours (blue, green, red, alpha, 0..255) rounded and packed into 0xAARRGGBB
// words, saturating: in each group of four, the eight-lane kernel's packing.
inline __m512i packPixels(__m512 b, __m512 g, __m512 r, __m512 a) {
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512i bi = _mm512_cvttps_epi32(_mm512_add_ps(b, half)),
                  gi = _mm512_cvttps_epi32(_mm512_add_ps(g, half));
    const __m512i ri = _mm512_cvttps_epi32(_mm512_add_ps(r, half)),
                  ai = _mm512_cvttps_epi32(_mm512_add_ps(a, half));
    const __m512i planar = _mm512_packus_epi16(_mm512_packs_epi32(bi, ri),
                                               _mm512_packs_epi32(gi, ai));
    const __m512i order = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15));
    return _mm512_shuffle_epi8(planar, order);
}

inline uint64_t sumLanes(__m512i counts) {
    return static_cast<uint32_t>(_mm512_reduce_add_epi32(counts));
}

}  // namespace tinygl::soft::wide16
