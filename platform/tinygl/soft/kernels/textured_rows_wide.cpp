// The picture layer's texture eight pixels at a time with AVX2, for the CPUs that have it:
// lane for lane the float operations of the one-pixel path, so every kernel gives the same
// bits. This file alone is built for AVX2 (without FMA, which would round differently) and is
// only called where the CPU has it: it includes nothing but its interface, the intrinsics and
// the AVX2 kernels' own header, so that no inline function compiled here can stand in for the
// baseline's copy elsewhere.
#include "platform/tinygl/soft/kernels/textured_rows_wide.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "platform/tinygl/soft/kernels/wide_pixels.h"

namespace tinygl::soft {


namespace {

using wide::packPixels;

// Where a repeating coordinate falls in texels, minus the half texel: (s - floor(s)) * size
// - 0.5, a fraction that is not a number reading 0. Rounding down gives floorOf's value for
// every float but -0, whose fraction comes out +0 instead of -0: the same position either way.
inline __m256 positions(__m256 s, __m256 size) {
    __m256 f = _mm256_sub_ps(s, _mm256_round_ps(s, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    f = _mm256_and_ps(f, _mm256_cmp_ps(f, f, _CMP_ORD_Q));
    return _mm256_sub_ps(_mm256_mul_ps(f, size), _mm256_set1_ps(0.5f));
}

// The texel index at or below a position (at least -0.5, so -1 to size - 1) and the one after
// it, repeating: -1 reads size - 1, size reads 0.
inline void neighbours(__m256 down, __m256i size, __m256i& i0, __m256i& i1) {
    const __m256i i = _mm256_cvttps_epi32(down);
    const __m256i next = _mm256_add_epi32(i, _mm256_set1_epi32(1));
    i1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(next, size), next);
    i0 = _mm256_add_epi32(i, _mm256_and_si256(_mm256_srai_epi32(i, 31), size));
}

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
    return _mm256_setr_epi32(word(0), word(1), word(2), word(3), word(0), word(1), word(2), word(3));
}

// A byte shuffle's control putting the alpha of word w, then of word w + 1 (of each half), in
// the 16 bits of each of its four channels.
inline __m256i alphaOfChannels(int w) {
    const char a = static_cast<char>(4 * w + 3), b = static_cast<char>(4 * w + 7), z = static_cast<char>(0x80);
    return _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z, a, z, a, z, a, z, b, z, b, z, b, z,
                            b, z);
}

// One channel of eight texel words as floats; `pick` moves the channel's byte to the bottom.
inline __m256 channel(__m256i words, __m256i pick) { return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(words, pick)); }

inline __m256 mix(__m256 a, __m256 b, __m256 t) { return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t)); }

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
    const __m256i factors =
        _mm256_xor_si256(_mm256_and_si256(_mm256_shuffle_epi8(src, alphaTwice), factorMask), factorFlip);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_unpacklo_epi8(src, dst), high = _mm256_unpackhi_epi8(src, dst);
    // In each half of the vectors: pixels 0, 1, 2, 3 of it.
    const __m256i p0 = dividedBy255(_mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), _mm256_shuffle_epi32(factors, 0x00)));
    const __m256i p1 = dividedBy255(_mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), _mm256_shuffle_epi32(factors, 0x55)));
    const __m256i p2 = dividedBy255(_mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), _mm256_shuffle_epi32(factors, 0xAA)));
    const __m256i p3 = dividedBy255(_mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), _mm256_shuffle_epi32(factors, 0xFF)));
    return _mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3));
}

// The same for GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, whose factors add up to 255: every sum
// and its rounding stay below 2^16, so each channel is worked out in 16 bits.
inline __m256i blendOver(__m256i src, __m256i dst) {
    const __m256i zero = _mm256_setzero_si256(), bytes = _mm256_set1_epi16(0xFF), half = _mm256_set1_epi16(128);
    auto half4 = [&](__m256i s, __m256i d, __m256i a) {
        __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_xor_si256(a, bytes)));
        x = _mm256_add_epi16(x, half);
        return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
    };
    // Each pixel's alpha in the 16 bits of its four channels: pixels 0 and 1 of each half, then 2 and 3.
    const __m256i low = half4(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero),
                              _mm256_shuffle_epi8(src, alphaOfChannels(0)));
    const __m256i high = half4(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero),
                               _mm256_shuffle_epi8(src, alphaOfChannels(2)));
    return _mm256_packus_epi16(low, high);
}

enum class Blending { kNone, kOver, kFactors };

// kFlat: one colour, and one q/w, for the whole span (no perspective). Where a plane's slopes
// are 0, dx * i is a zero of dx's sign for every column i >= 0, so (base + dx * i) + dy * j is
// the same for all of them: worked out once, for i = 0.
template <bool kPerspective, Blending kBlend, bool kFlat>
void span(const WideTexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
    const __m256 fj = _mm256_set1_ps(static_cast<float>(j));
    // Each plane as (base + dx * i) + dy * j, with what does not change along the row kept.
    struct Row {
        __m256 base, dx, dyj;
        __m256 at(__m256 fi) const { return _mm256_add_ps(_mm256_add_ps(base, _mm256_mul_ps(dx, fi)), dyj); }
    } colour[4], coord[4];
    for (int k = 0; k < 4; ++k) {
        colour[k] = {_mm256_set1_ps(q.colourBase[k]), _mm256_set1_ps(q.colourDx[k]),
                     _mm256_mul_ps(_mm256_set1_ps(q.colourDy[k]), fj)};
        coord[k] = {_mm256_set1_ps(q.coordBase[k]), _mm256_set1_ps(q.coordDx[k]),
                    _mm256_mul_ps(_mm256_set1_ps(q.coordDy[k]), fj)};
    }
    const __m256 zero = _mm256_setzero_ps();
    const __m256 flatR = colour[0].at(zero), flatG = colour[1].at(zero), flatB = colour[2].at(zero);
    const __m256 flatA = colour[3].at(zero), flatQ = coord[2].at(zero);
    const __m256i width = _mm256_set1_epi32(q.width), height = _mm256_set1_epi32(q.height);
    const __m256 widthF = _mm256_set1_ps(static_cast<float>(q.width)), heightF = _mm256_set1_ps(static_cast<float>(q.height));
    const __m256i pickRed = bytesOfWords(0x80808002u), pickGreen = bytesOfWords(0x80808001u);
    const __m256i pickBlue = bytesOfWords(0x80808000u), pickAlpha = bytesOfWords(0x80808003u);
    const __m256i factorMask = _mm256_set1_epi32(q.source.mask | q.destination.mask << 16);
    const __m256i factorFlip = _mm256_set1_epi32(q.source.flip | q.destination.flip << 16);
    auto blended = [&](__m256i src, __m256i dst) {
        if constexpr (kBlend == Blending::kOver) return blendOver(src, dst);
        else return blendEight(src, dst, factorMask, factorFlip);
    };
    const __m256 k = _mm256_set1_ps(1.0f / 255.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int* const texels = reinterpret_cast<const int*>(q.texels);
    __m256i columns = _mm256_add_epi32(_mm256_set1_epi32(first), lanes);
    for (int i = first; i <= last; i += 8, columns = _mm256_add_epi32(columns, _mm256_set1_epi32(8))) {
        const __m256 fi = _mm256_cvtepi32_ps(columns);
        __m256 r, g, b, a, qw;
        if constexpr (kFlat) {
            r = flatR, g = flatG, b = flatB, a = flatA, qw = flatQ;
        } else {
            r = colour[0].at(fi), g = colour[1].at(fi), b = colour[2].at(fi), a = colour[3].at(fi);
            qw = coord[2].at(fi);
        }
        const __m256 sw = coord[0].at(fi), tw = coord[1].at(fi);
        if constexpr (kPerspective) {
            const __m256 toColour = _mm256_div_ps(_mm256_set1_ps(1.0f), coord[3].at(fi));
            r = _mm256_mul_ps(r, toColour);
            g = _mm256_mul_ps(g, toColour);
            b = _mm256_mul_ps(b, toColour);
            a = _mm256_mul_ps(a, toColour);
        }
        const __m256 u = positions(_mm256_div_ps(sw, qw), widthF), v = positions(_mm256_div_ps(tw, qw), heightF);
        // u and v are at least -0.5: rounded down, -1 below zero, else their truncation.
        const __m256 fu = _mm256_round_ps(u, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256 fv = _mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256 au = _mm256_sub_ps(u, fu), av = _mm256_sub_ps(v, fv);
        __m256i i0, i1, j0, j1;
        neighbours(fu, width, i0, i1);
        neighbours(fv, height, j0, j1);
        // Both below 2^15: one 16-bit multiply-add makes the row's first index.
        const __m256i row0 = _mm256_madd_epi16(j0, width), row1 = _mm256_madd_epi16(j1, width);
        const __m256i w00 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row0, i0), 4);
        const __m256i w10 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row0, i1), 4);
        const __m256i w01 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row1, i0), 4);
        const __m256i w11 = _mm256_i32gather_epi32(texels, _mm256_add_epi32(row1, i1), 4);
        auto sampled = [&](__m256i pick) {
            const __m256 top = mix(channel(w00, pick), channel(w10, pick), au);
            const __m256 bottom = mix(channel(w01, pick), channel(w11, pick), au);
            return _mm256_mul_ps(mix(top, bottom, av), k);
        };
        r = _mm256_mul_ps(r, sampled(pickRed));
        g = _mm256_mul_ps(g, sampled(pickGreen));
        b = _mm256_mul_ps(b, sampled(pickBlue));
        a = _mm256_mul_ps(a, sampled(pickAlpha));
        const __m256i words = packPixels(b, g, r, a);
        int* const out = reinterpret_cast<int*>(pixels + i);
        if (last - i >= 7) {
            __m256i* block = reinterpret_cast<__m256i*>(out);
            if constexpr (kBlend == Blending::kNone) _mm256_storeu_si256(block, words);
            else _mm256_storeu_si256(block, blended(words, _mm256_loadu_si256(block)));
        } else {
            // The span's ragged end: the lanes past it neither read nor written.
            const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(last - i + 1), lanes);
            __m256i tail = words;
            if constexpr (kBlend != Blending::kNone) tail = blended(words, _mm256_maskload_epi32(out, inside));
            _mm256_maskstore_epi32(out, inside, tail);
        }
    }
}

template <bool kPerspective, bool kFlat>
void spanBlended(const WideTexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
    const bool over = q.source.mask == 0xFF && q.source.flip == 0 && q.destination.mask == 0xFF &&
                      q.destination.flip == 0xFF;
    if (!q.blend) span<kPerspective, Blending::kNone, kFlat>(q, j, first, last, pixels);
    else if (over) span<kPerspective, Blending::kOver, kFlat>(q, j, first, last, pixels);
    else span<kPerspective, Blending::kFactors, kFlat>(q, j, first, last, pixels);
}

}  // namespace

void fillTexturedSpanWide(const WideTexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
    if (q.perspective) {
        spanBlended<true, false>(q, j, first, last, pixels);
        return;
    }
    bool flat = q.coordDx[2] == 0.0f && q.coordDy[2] == 0.0f;
    for (int k = 0; k < 4; ++k) flat &= q.colourDx[k] == 0.0f && q.colourDy[k] == 0.0f;
    if (flat) spanBlended<false, true>(q, j, first, last, pixels);
    else spanBlended<false, false>(q, j, first, last, pixels);
}

}  // namespace tinygl::soft
#else
namespace tinygl::soft {
// Never called: only the AVX2 and AVX-512 levels' tables have it.
[[noreturn]] void fillTexturedSpanWide(const WideTexturedSpan&, int, int, int, uint32_t*) { __builtin_trap(); }
}  // namespace tinygl::soft
#endif
