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
};

}  // namespace tinygl::soft
