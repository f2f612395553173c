// Sixteen lanes with AVX-512 (F, BW, DQ, VL; FMA kept out by contraction off): what the
// kernels written once for every lane width ask of a vector. Its masks need no reaching back:
// a block starts at the span's first column and its lanes past the end are masked off. Only
// files built for AVX-512 alone include this.
#pragma once
#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512DQ__)
#error "lanes_avx512.h is for the files built for AVX-512 alone"
#endif
#include <cstdint>

#include "platform/tinygl/soft/kernels/wide16_pixels.h"

namespace tinygl::soft {

struct Avx512Lanes {
    static constexpr int kLanes = 16;
    static constexpr bool kReachBack = false;
    typedef __m512 F;
    typedef __m512i I;
    typedef __mmask16 M;
    typedef uint64_t Count;

    static F splat(float v) { return _mm512_set1_ps(v); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F div(F a, F b) { return _mm512_div_ps(a, b); }
    static F toFloat(I v) { return _mm512_cvtepi32_ps(v); }
    static I columns(int block) {
        return _mm512_add_epi32(_mm512_set1_epi32(block),
                                _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                  15));
    }
    // The block starts at `first`: only its end is masked.
    static M within(I columns, int, int last) {
        return _mm512_cmplt_epi32_mask(columns, _mm512_set1_epi32(last + 1));
    }
    static F loadDepth(const float* at, M inside) { return _mm512_maskz_loadu_ps(inside, at); }
    static M nearer(F z, F old, M among) {
        return _mm512_mask_cmp_ps_mask(among, z, old, _CMP_LT_OQ);
    }
    static void storeDepth(float* at, F z, F, M pass) { _mm512_mask_storeu_ps(at, pass, z); }
    static bool none(M m) { return m == 0; }
    static I pack(F b, F g, F r, F a) { return wide16::packPixels(b, g, r, a); }
    static void storePixels(uint32_t* at, I words, M pass) {
        _mm512_mask_storeu_epi32(at, pass, words);
    }
    static Count noCount() { return 0; }
    static Count counted(Count c, M m) { return c + static_cast<uint64_t>(__builtin_popcount(m)); }
    static uint64_t total(Count c) { return c; }

    // Integer lanes, and picks by a sign: for the kernels that test edges themselves.
    static I isplat(int32_t v) { return _mm512_set1_epi32(v); }
    static I iadd(I a, I b) { return _mm512_add_epi32(a, b); }
    static I imul(I a, I b) { return _mm512_mullo_epi32(a, b); }
    static I ior(I a, I b) { return _mm512_or_si512(a, b); }
    static M nonNegative(I v) { return _mm512_cmpge_epi32_mask(v, _mm512_setzero_si512()); }
    // The lanes of b where the sign bit of `sign` is set, else of a.
    static F pick(I sign, F a, F b) {
        return _mm512_mask_blend_ps(_mm512_movepi32_mask(sign), a, b);
    }
    static I pick(I sign, I a, I b) {
        return _mm512_mask_blend_epi32(_mm512_movepi32_mask(sign), a, b);
    }
};

}  // namespace tinygl::soft
