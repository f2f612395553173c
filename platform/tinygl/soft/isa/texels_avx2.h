// What the textured spans ask of eight lanes with AVX2 beyond the plain kernels' lanes: byte
// shuffles' controls and blending eight pixels' words. Only files built for AVX2 alone
// include this (through lanes_avx2.h).
#pragma once
#if !defined(__AVX2__)
#error "texels_avx2.h is for the files built for AVX2"
#endif
#include <immintrin.h>

#include <cstdint>

namespace tinygl::soft::wide {

// A byte shuffle's control doing `pattern` (indices 0 to 3, or 0x80 for zero) in each word:
// the indices count from the vector's half.
inline __m256i bytesOfWords(uint32_t pattern) {
    const auto word = [pattern](uint32_t e) {
        uint32_t x = 0;
        for (int b = 0; b < 32; b += 8) {
            const uint32_t index = pattern >> b & 0xFF;
            x |= (index & 0x80 ? 0x80 : index + 4 * e) << b;
        }
        return static_cast<int>(x);
    };
    return _mm256_setr_epi32(word(0), word(1), word(2), word(3), word(0), word(1), word(2),
                             word(3));
}

// A byte shuffle's control putting the alpha of word w, then of word w + 1 (of each half), in
// the 16 bits of each of its four channels.
inline __m256i alphaOfChannels(int w) {
    const char a = static_cast<char>(4 * w + 3), b = static_cast<char>(4 * w + 7);
    const char z = static_cast<char>(0x80);
    return _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z, a, z, a, z, a, z,
                            b, z, b, z, b, z, b, z);
}

// divide255 of one pixel's four (source, destination) sums at once.
inline __m256i dividedBy255(__m256i x) {
    x = _mm256_add_epi32(x, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(x, _mm256_srli_epi32(x, 8)), 8);
}

// blendRgba for eight pixels: each channel's source and destination side by side in 16 bits,
// times the pixel's two factors side by side, summed by one multiply-add; the packs saturate
// at 255 as its min does.
inline __m256i blendEight(__m256i src, __m256i dst, __m256i factorMask, __m256i factorFlip) {
    const __m256i alphaTwice = bytesOfWords(0x80038003u);
    const __m256i factors = _mm256_xor_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(src, alphaTwice), factorMask), factorFlip);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_unpacklo_epi8(src, dst), high = _mm256_unpackhi_epi8(src, dst);
    // In each half of the vectors: pixels 0, 1, 2, 3 of it.
    const __m256i p0 = dividedBy255(
        _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), _mm256_shuffle_epi32(factors, 0x00)));
    const __m256i p1 = dividedBy255(
        _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), _mm256_shuffle_epi32(factors, 0x55)));
    const __m256i p2 = dividedBy255(
        _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), _mm256_shuffle_epi32(factors, 0xAA)));
    const __m256i p3 = dividedBy255(
        _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), _mm256_shuffle_epi32(factors, 0xFF)));
    return _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3));
}

// The same for GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, whose factors add up to 255: every sum
// and its rounding stay below 2^16, so each channel is worked out in 16 bits.
inline __m256i blendOver(__m256i src, __m256i dst) {
    const __m256i zero = _mm256_setzero_si256(), bytes = _mm256_set1_epi16(0xFF);
    const __m256i half = _mm256_set1_epi16(128);
    auto half4 = [&](__m256i s, __m256i d, __m256i a) {
        __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(s, a),
                                     _mm256_mullo_epi16(d, _mm256_xor_si256(a, bytes)));
        x = _mm256_add_epi16(x, half);
        return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    };
    // Each pixel's alpha in the 16 bits of its four channels: pixels 0 and 1 of each half, then
    // 2 and 3.
    const __m256i low = half4(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero),
                              _mm256_shuffle_epi8(src, alphaOfChannels(0)));
    const __m256i high = half4(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero),
                               _mm256_shuffle_epi8(src, alphaOfChannels(2)));
    return _mm256_packus_epi16(low, high);
}

}  // namespace tinygl::soft::wide
