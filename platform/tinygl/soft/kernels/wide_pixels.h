// What the AVX2 kernels share: eight pixels' colours packed into bitmap words, blends by a
// mask's sign, the sum of a vector's lanes. Only files built for AVX2 include this (the guard
// below says so), so its inline code never stands in for a baseline copy.
#pragma once
#ifndef __AVX2__
#error "soft/kernels/wide_pixels.h is for the files built for AVX2 alone"
#endif
#include <immintrin.h>

#include <cstdint>

namespace tinygl::soft::wide {

// The eight lanes' counts added up.
inline uint64_t sumLanes(__m256i counts) {
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counts);
    uint64_t sum = 0;
    for (uint32_t v : lanes) sum += v;
    return sum;
}

// Lanes of b where the sign bit of mask is set, else of a: the one instruction, as written.
// Through the intrinsic, GCC turns a mask it can see is made of integers into a comparison
// with zero first, one more instruction for every blend in the kernels' inner loops.
inline __m256 blendBySign(__m256 a, __m256 b, __m256 mask) {
    __m256 r;
    asm("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
    return r;
}
inline __m256 blendBySign(__m256 a, __m256 b, __m256i mask) {
    return blendBySign(a, b, _mm256_castsi256_ps(mask));
}

// Eight pixels' colours (blue, green, red, alpha, 0..255) rounded and packed into 0xAARRGGBB
// words, saturating as packRgba does; in each half the four-pixel kernels' packing.
inline __m256i packPixels(__m256 b, __m256 g, __m256 r, __m256 a) {
    const __m256 half = _mm256_set1_ps(0.5f);
    __m256i bi = _mm256_cvttps_epi32(_mm256_add_ps(b, half)),
            gi = _mm256_cvttps_epi32(_mm256_add_ps(g, half));
    __m256i ri = _mm256_cvttps_epi32(_mm256_add_ps(r, half)),
            ai = _mm256_cvttps_epi32(_mm256_add_ps(a, half));
    // In each half, bytes b0..b3 r0..r3 g0..g3 a0..a3, then one shuffle to b g r a per pixel.
    __m256i planar = _mm256_packus_epi16(_mm256_packs_epi32(bi, ri), _mm256_packs_epi32(gi, ai));
    const __m256i order = _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15, 0,
                                           8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
    return _mm256_shuffle_epi8(planar, order);
}

}  // namespace tinygl::soft::wide
