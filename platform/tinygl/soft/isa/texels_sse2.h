// What the textured spans ask of four lanes with SSE2 beyond the plain kernels' lanes: rounding
// down, and blending four pixels' words. Only files built for SSE2 alone include this (through
// lanes_sse2.h).
#pragma once
#if !defined(__SSE2__) || defined(__AVX__)
#error "texels_sse2.h is for the files built for SSE2 alone"
#endif
#include <emmintrin.h>

namespace tinygl::soft::sse2 {

// floorOf, lane for lane (SSE2 has no rounding instruction).
inline __m128 floors(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
    return _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, x));
}

// divide255 of one pixel's four (source, destination) sums at once.
inline __m128i dividedBy255(__m128i x) {
    x = _mm_add_epi32(x, _mm_set1_epi32(128));
    return _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
}

// blendRgba for four pixels: each channel's source and destination side by side in 16 bits,
// times the pixel's two factors side by side, summed by one multiply-add; the packs saturate
// at 255 as its min does.
inline __m128i blendFour(__m128i src, __m128i dst, __m128i factorMask, __m128i factorFlip) {
    const __m128i alpha = _mm_srli_epi32(src, 24);
    const __m128i factors = _mm_xor_si128(
        _mm_and_si128(_mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)), factorMask), factorFlip);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(src, dst), high = _mm_unpackhi_epi8(src, dst);
    const __m128i p0 = dividedBy255(
        _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), _mm_shuffle_epi32(factors, 0x00)));
    const __m128i p1 = dividedBy255(
        _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), _mm_shuffle_epi32(factors, 0x55)));
    const __m128i p2 = dividedBy255(
        _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), _mm_shuffle_epi32(factors, 0xAA)));
    const __m128i p3 = dividedBy255(
        _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), _mm_shuffle_epi32(factors, 0xFF)));
    return _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
}

// The same for GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, whose factors add up to 255: every sum
// and its rounding stay below 2^16, so each channel is worked out in 16 bits.
inline __m128i blendOver(__m128i src, __m128i dst) {
    const __m128i zero = _mm_setzero_si128(), bytes = _mm_set1_epi16(0xFF);
    const __m128i half = _mm_set1_epi16(128);
    auto twoPixels = [&](__m128i s, __m128i d, __m128i a) {
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a),
                                  _mm_mullo_epi16(d, _mm_xor_si128(a, bytes)));
        x = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    // Each pixel's alpha in the 16 bits of its four channels.
    __m128i alpha = _mm_srli_epi32(src, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i low = twoPixels(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero),
                                  _mm_unpacklo_epi32(alpha, alpha));
    const __m128i high = twoPixels(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero),
                                   _mm_unpackhi_epi32(alpha, alpha));
    return _mm_packus_epi16(low, high);
}

}  // namespace tinygl::soft::sse2
