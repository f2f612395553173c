// Four lanes with SSE2, x86-64's baseline: what the kernels written once for every lane width
// (soft/kernels/span_rows.h) ask of a vector, each the instruction the four-pixel kernels have
// always used. Blocks of a row reach back within it rather than past its end (no masked
// loads); a mask is a vector of all-ones lanes. Only files built without AVX include this, so
// that none of its inline code is ever built for a wider set and taken for the baseline's.
#pragma once
#if !defined(__SSE2__) || defined(__AVX__)
#error "lanes_sse2.h is for the files built for SSE2 alone"
#endif
#include <emmintrin.h>

#include <cstdint>

#include "platform/tinygl/soft/isa/texels_sse2.h"

namespace tinygl::soft {

// Four pixels' colours, from one channel's values per vector (blue, green, red, alpha,
// 0..255), rounded as packRgba does and packed into four 0xAARRGGBB words. The packs
// saturate exactly as packRgba's do, so each word is the one it makes.
inline __m128i packPixels(__m128 b, __m128 g, __m128 r, __m128 a) {
    const __m128 half = _mm_set1_ps(0.5f);
    __m128i bi = _mm_cvttps_epi32(_mm_add_ps(b, half)), gi = _mm_cvttps_epi32(_mm_add_ps(g, half));
    __m128i ri = _mm_cvttps_epi32(_mm_add_ps(r, half)), ai = _mm_cvttps_epi32(_mm_add_ps(a, half));
    // bytes: b0 b1 b2 b3 r0 r1 r2 r3 g0 g1 g2 g3 a0 a1 a2 a3
    __m128i planar = _mm_packus_epi16(_mm_packs_epi32(bi, ri), _mm_packs_epi32(gi, ai));
    // b0 g0 b1 g1 b2 g2 b3 g3 r0 a0 r1 a1 ...
    __m128i pairs = _mm_unpacklo_epi8(planar, _mm_srli_si128(planar, 8));
    return _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
}

struct Sse2Lanes {
    static constexpr int kLanes = 4;
    static constexpr bool kReachBack = true;
    typedef __m128 F;
    typedef __m128i I;
    typedef __m128 M;
    typedef int Count;

    static F splat(float v) { return _mm_set1_ps(v); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F toFloat(I v) { return _mm_cvtepi32_ps(v); }
    // The columns block, block + 1, ...
    static I columns(int block) {
        return _mm_add_epi32(_mm_set1_epi32(block), _mm_setr_epi32(0, 1, 2, 3));
    }
    // The columns within [first, last].
    static M within(I columns, int first, int last) {
        return _mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(columns, _mm_set1_epi32(first - 1)),
                                              _mm_cmplt_epi32(columns, _mm_set1_epi32(last + 1))));
    }
    static F loadDepth(const float* at, M) { return _mm_loadu_ps(at); }
    // The lanes of `among` where z < old.
    static M nearer(F z, F old, M among) { return _mm_and_ps(_mm_cmplt_ps(z, old), among); }
    static void storeDepth(float* at, F z, F old, M pass) {
        _mm_storeu_ps(at, _mm_or_ps(_mm_and_ps(pass, z), _mm_andnot_ps(pass, old)));
    }
    static bool none(M m) { return !_mm_movemask_ps(m); }
    static I pack(F b, F g, F r, F a) { return packPixels(b, g, r, a); }
    static void storePixels(uint32_t* at, I words, M pass) {
        __m128i* out = reinterpret_cast<__m128i*>(at);
        const __m128i p = _mm_castps_si128(pass), old = _mm_loadu_si128(out);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(p, words), _mm_andnot_si128(p, old)));
    }
    // Lanes set in a 4-bit mask (x86-64's baseline has no popcnt instruction).
    static Count noCount() { return 0; }
    static Count counted(Count c, M m) {
        constexpr uint8_t kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        return c + kLanesSet[_mm_movemask_ps(m)];
    }
    static uint64_t total(Count c) { return static_cast<uint64_t>(c); }

    // For the textured spans (soft/kernels/textured_spans.h).
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F floor(F v) { return sse2::floors(v); }
    static F numberOr0(F v) { return _mm_and_ps(v, _mm_cmpeq_ps(v, v)); }
    // The texel index at or below a position of at least -0.5: -1 below zero, else its
    // truncation; as a float, and in `index`.
    static F lowerTexel(F u, I& index) {
        index = _mm_add_epi32(_mm_cvttps_epi32(u),
                              _mm_castps_si128(_mm_cmplt_ps(u, _mm_setzero_ps())));
        return _mm_cvtepi32_ps(index);
    }
    // Of an index from -1 to size - 1, it and the one after it, repeating: -1 reads size - 1,
    // size reads 0.
    static void repeated(I i, I size, I& i0, I& i1) {
        const __m128i next = _mm_add_epi32(i, _mm_set1_epi32(1));
        i1 = _mm_andnot_si128(_mm_cmpeq_epi32(next, size), next);
        i0 = _mm_add_epi32(i, _mm_and_si128(_mm_srai_epi32(i, 31), size));
    }
    static I isplat(int32_t v) { return _mm_set1_epi32(v); }
    static I iadd(I a, I b) { return _mm_add_epi32(a, b); }
    // A texel row's first index, j * width, both below 2^15: one 16-bit multiply-add.
    static I texelRow(I j, I width) { return _mm_madd_epi16(j, width); }
    static I gather(const uint32_t* texels, I at) {
        alignas(16) int32_t x[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(x), at);
        return _mm_setr_epi32(static_cast<int>(texels[x[0]]), static_cast<int>(texels[x[1]]),
                              static_cast<int>(texels[x[2]]), static_cast<int>(texels[x[3]]));
    }
    // One channel of the words (shift 16 red, 8 green, 0 blue, 24 alpha) as floats.
    template <int kShift>
    static F channel(I words) {
        return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, kShift), _mm_set1_epi32(0xFF)));
    }
    static I blendOver(I src, I dst) { return sse2::blendOver(src, dst); }
    static I blendFactors(I src, I dst, I mask, I flip) {
        return sse2::blendFour(src, dst, mask, flip);
    }
    static I loadWords(const uint32_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    static void storeWords(uint32_t* at, I words) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), words);
    }
    // The first n < 4 words, through a copy: SSE2 has no masked loads and stores.
    static I loadFirst(const uint32_t* at, int n) {
        alignas(16) uint32_t kept[4] = {0, 0, 0, 0};
        for (int l = 0; l < n; ++l) kept[l] = at[l];
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kept));
    }
    static void storeFirst(uint32_t* at, I words, int n) {
        alignas(16) uint32_t kept[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(kept), words);
        for (int l = 0; l < n; ++l) at[l] = kept[l];
    }
};

}  // namespace tinygl::soft
