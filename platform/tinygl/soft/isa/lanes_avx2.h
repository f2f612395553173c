// Eight lanes with AVX2 (without FMA): what the kernels written once for every lane width ask
// of a vector, each the instruction the eight-pixel kernels have always used. Blocks reach
// back within the row; a mask is a vector whose lanes' sign bits are set. Only files built for
// AVX2 alone include this.
#pragma once
#if !defined(__AVX2__) || defined(__AVX512F__)
#error "lanes_avx2.h is for the files built for AVX2 alone"
#endif
#include <immintrin.h>

#include <cstdint>

#include "platform/tinygl/soft/isa/texels_avx2.h"
#include "platform/tinygl/soft/kernels/wide_pixels.h"

namespace tinygl::soft {

struct Avx2Lanes {
    static constexpr int kLanes = 8;
    static constexpr bool kReachBack = true;
    typedef __m256 F;
    typedef __m256i I;
    typedef __m256 M;
    // Lanes written, each -1: summed once a span is done.
    typedef __m256i Count;

    static F splat(float v) { return _mm256_set1_ps(v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F toFloat(I v) { return _mm256_cvtepi32_ps(v); }
    static I columns(int block) {
        return _mm256_add_epi32(_mm256_set1_epi32(block),
                                _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static M within(I columns, int first, int last) {
        return _mm256_castsi256_ps(
            _mm256_and_si256(_mm256_cmpgt_epi32(columns, _mm256_set1_epi32(first - 1)),
                             _mm256_cmpgt_epi32(_mm256_set1_epi32(last + 1), columns)));
    }
    static F loadDepth(const float* at, M) { return _mm256_loadu_ps(at); }
    static M nearer(F z, F old, M among) {
        return _mm256_and_ps(_mm256_cmp_ps(z, old, _CMP_LT_OQ), among);
    }
    static void storeDepth(float* at, F z, F old, M pass) {
        _mm256_storeu_ps(at, wide::blendBySign(old, z, pass));
    }
    static bool none(M m) { return _mm256_testz_ps(m, m); }
    static I pack(F b, F g, F r, F a) { return wide::packPixels(b, g, r, a); }
    static void storePixels(uint32_t* at, I words, M pass) {
        float* out = reinterpret_cast<float*>(at);
        _mm256_storeu_ps(out,
                         wide::blendBySign(_mm256_loadu_ps(out), _mm256_castsi256_ps(words), pass));
    }
    static Count noCount() { return _mm256_setzero_si256(); }
    static Count counted(Count c, M m) { return _mm256_sub_epi32(c, _mm256_castps_si256(m)); }
    static uint64_t total(Count c) { return wide::sumLanes(c); }

    // Integer lanes, and picks by a sign: for the kernels that test edges themselves.
    static I isplat(int32_t v) { return _mm256_set1_epi32(v); }
    static I iadd(I a, I b) { return _mm256_add_epi32(a, b); }
    static I imul(I a, I b) { return _mm256_mullo_epi32(a, b); }
    static I ior(I a, I b) { return _mm256_or_si256(a, b); }
    static M nonNegative(I v) {
        return _mm256_castsi256_ps(_mm256_cmpgt_epi32(v, _mm256_set1_epi32(-1)));
    }
    // The lanes of b where the sign bit of `sign` is set, else of a.
    static F pick(I sign, F a, F b) { return wide::blendBySign(a, b, sign); }
    static I pick(I sign, I a, I b) {
        return _mm256_castps_si256(
            wide::blendBySign(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), sign));
    }

    // For the textured spans (soft/kernels/textured_spans.h).
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    // Rounding down gives floorOf's value for every float but -0, whose fraction comes out +0
    // instead of -0: the same texel position either way.
    static F floor(F v) { return _mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static F numberOr0(F v) { return _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q)); }
    // The texel index at or below a position of at least -0.5, as a float, and in `index`.
    static F lowerTexel(F u, I& index) {
        const F down = floor(u);
        index = _mm256_cvttps_epi32(down);
        return down;
    }
    // Of an index from -1 to size - 1, it and the one after it, repeating: -1 reads size - 1,
    // size reads 0.
    static void repeated(I i, I size, I& i0, I& i1) {
        const __m256i next = _mm256_add_epi32(i, _mm256_set1_epi32(1));
        i1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(next, size), next);
        i0 = _mm256_add_epi32(i, _mm256_and_si256(_mm256_srai_epi32(i, 31), size));
    }
    // A texel row's first index, j * width, both below 2^15: one 16-bit multiply-add.
    static I texelRow(I j, I width) { return _mm256_madd_epi16(j, width); }
    static I gather(const uint32_t* texels, I at) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), at, 4);
    }
    // One channel of the words (shift 16 red, 8 green, 0 blue, 24 alpha) as floats: a byte
    // shuffle moves it to the bottom.
    template <int kShift>
    static F channel(I words) {
        return _mm256_cvtepi32_ps(
            _mm256_shuffle_epi8(words, wide::bytesOfWords(0x80808000u | kShift / 8)));
    }
    static I blendOver(I src, I dst) { return wide::blendOver(src, dst); }
    static I blendFactors(I src, I dst, I mask, I flip) {
        return wide::blendEight(src, dst, mask, flip);
    }
    static I loadWords(const uint32_t* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    static void storeWords(uint32_t* at, I words) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), words);
    }
    // The first n < 8 words, the lanes past them neither read nor written.
    static I firstLanes(int n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static I loadFirst(const uint32_t* at, int n) {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(at), firstLanes(n));
    }
    static void storeFirst(uint32_t* at, I words, int n) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(at), firstLanes(n), words);
    }
};

}  // namespace tinygl::soft
