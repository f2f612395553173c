// The picture layer's texture, four pixels at a time with SSE2, or eight with AVX2 where the
// CPU has it.
#include "platform/tinygl/soft/kernels/textured_rows.h"

#include <cstring>

#include "platform/tinygl/soft/fragment.h"
#include "platform/tinygl/soft/isa/lanes_sse2.h"

namespace tinygl::soft {

bool texturedSpanTakes(const Texture& t, GLenum filter, bool filterPerQuad) {
    // Texel indices are worked out with 16-bit multiplies.
    return filter == GL_LINEAR && !filterPerQuad && t.wrapS == GL_REPEAT && t.wrapT == GL_REPEAT &&
           t.width > 0 && t.height > 0 && t.width <= 32767 && t.height <= 32767;
}

namespace {

// blendFactor as (alpha & mask) ^ flip, which vectors work out without a branch.
BlendFactor factorOf(GLenum factor) {
    switch (factor) {
    case GL_ZERO: return {0, 0};
    case GL_SRC_ALPHA: return {0xFF, 0};
    case GL_ONE_MINUS_SRC_ALPHA: return {0xFF, 0xFF};
    default: return {0, 0xFF};
    }
}

}  // namespace

WideTexturedSpan wideTexturedSpan(const TexturedSpan& q) {
    WideTexturedSpan w;
    std::memcpy(w.colourBase, q.colourBase, sizeof w.colourBase);
    std::memcpy(w.colourDx, q.colourDx, sizeof w.colourDx);
    std::memcpy(w.colourDy, q.colourDy, sizeof w.colourDy);
    std::memcpy(w.coordBase, q.coordBase, sizeof w.coordBase);
    std::memcpy(w.coordDx, q.coordDx, sizeof w.coordDx);
    std::memcpy(w.coordDy, q.coordDy, sizeof w.coordDy);
    w.texels = q.texture->texels.data();
    w.width = q.texture->width;
    w.height = q.texture->height;
    w.perspective = q.perspective;
    w.blend = q.blend;
    w.source = factorOf(q.blendSrc);
    w.destination = factorOf(q.blendDst);
    return w;
}

void fillTexturedSpan(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels, uint64_t& written,
                      uint64_t& lookups) {
    written += static_cast<uint64_t>(last - first + 1);
    lookups += static_cast<uint64_t>(last - first + 1);
    if (q.wide) fillTexturedSpanWide(wideTexturedSpan(q), j, first, last, pixels);
    else fillTexturedSpanFour(q, j, first, last, pixels);
}

namespace {

// floorOf, lane for lane.
inline __m128 floors(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
    return _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, x));
}

// texelPosition for repeating, minus the half texel, lane for lane.
inline __m128 positions(__m128 s, __m128 size) {
    __m128 f = _mm_sub_ps(s, floors(s));
    f = _mm_and_ps(f, _mm_cmpeq_ps(f, f));  // not a number: 0
    return _mm_sub_ps(_mm_mul_ps(f, size), _mm_set1_ps(0.5f));
}

// Of a position (at least -0.5), the texel index at or below it (-1 below zero, else its
// truncation) as a float, and that index and the one after it, repeating: -1 reads size - 1,
// size reads 0.
inline __m128 neighbours(__m128 u, __m128i size, __m128i& i0, __m128i& i1) {
    const __m128i i = _mm_add_epi32(_mm_cvttps_epi32(u), _mm_castps_si128(_mm_cmplt_ps(u, _mm_setzero_ps())));
    const __m128i next = _mm_add_epi32(i, _mm_set1_epi32(1));
    i1 = _mm_andnot_si128(_mm_cmpeq_epi32(next, size), next);
    i0 = _mm_add_epi32(i, _mm_and_si128(_mm_srai_epi32(i, 31), size));
    return _mm_cvtepi32_ps(i);
}

// Of four texel words, one channel (shift 16 red, 8 green, 0 blue, 24 alpha) as floats.
template <int kShift>
inline __m128 channel(__m128i words) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, kShift), _mm_set1_epi32(0xFF)));
}

inline __m128 mix(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); }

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
    const __m128i factors = _mm_xor_si128(_mm_and_si128(_mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)), factorMask),
                                          factorFlip);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(src, dst), high = _mm_unpackhi_epi8(src, dst);
    const __m128i p0 = dividedBy255(_mm_madd_epi16(_mm_unpacklo_epi8(low, zero), _mm_shuffle_epi32(factors, 0x00)));
    const __m128i p1 = dividedBy255(_mm_madd_epi16(_mm_unpackhi_epi8(low, zero), _mm_shuffle_epi32(factors, 0x55)));
    const __m128i p2 = dividedBy255(_mm_madd_epi16(_mm_unpacklo_epi8(high, zero), _mm_shuffle_epi32(factors, 0xAA)));
    const __m128i p3 = dividedBy255(_mm_madd_epi16(_mm_unpackhi_epi8(high, zero), _mm_shuffle_epi32(factors, 0xFF)));
    return _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
}

// The same for GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, whose factors add up to 255: every sum
// and its rounding stay below 2^16, so each channel is worked out in 16 bits.
inline __m128i blendOver(__m128i src, __m128i dst) {
    const __m128i zero = _mm_setzero_si128(), bytes = _mm_set1_epi16(0xFF), half = _mm_set1_epi16(128);
    auto twoPixels = [&](__m128i s, __m128i d, __m128i a) {
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_xor_si128(a, bytes)));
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

enum class Blending { kNone, kOver, kFactors };

// kFlat: one colour, and one q/w, for the whole span (no perspective). Where a plane's slopes
// are 0, dx * i is a zero of dx's sign for every column i >= 0, so (base + dx * i) + dy * j is
// the same for all of them: worked out once, for i = 0.
template <bool kPerspective, Blending kBlend, bool kFlat>
void fourAtATime(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
    const Texture& tex = *q.texture;
    const float fj = static_cast<float>(j);
    // Each plane as (base + dx * i) + dy * j, with what does not change along the row kept.
    struct Row {
        __m128 base, dx, dyj;
        __m128 at(__m128 fi) const { return _mm_add_ps(_mm_add_ps(base, _mm_mul_ps(dx, fi)), dyj); }
    } colour[4], coord[4];
    for (int k = 0; k < 4; ++k) {
        colour[k] = {_mm_set1_ps(q.colourBase[k]), _mm_set1_ps(q.colourDx[k]), _mm_set1_ps(q.colourDy[k] * fj)};
        coord[k] = {_mm_set1_ps(q.coordBase[k]), _mm_set1_ps(q.coordDx[k]), _mm_set1_ps(q.coordDy[k] * fj)};
    }
    const __m128 zero = _mm_setzero_ps();
    const __m128 flatR = colour[0].at(zero), flatG = colour[1].at(zero), flatB = colour[2].at(zero);
    const __m128 flatA = colour[3].at(zero), flatQ = coord[2].at(zero);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i width = _mm_set1_epi32(tex.width), height = _mm_set1_epi32(tex.height);
    const __m128 widthF = _mm_set1_ps(static_cast<float>(tex.width)), heightF = _mm_set1_ps(static_cast<float>(tex.height));
    const BlendFactor source = factorOf(q.blendSrc), destination = factorOf(q.blendDst);
    const __m128i factorMask = _mm_set1_epi32(source.mask | destination.mask << 16);
    const __m128i factorFlip = _mm_set1_epi32(source.flip | destination.flip << 16);
    auto blended = [&](__m128i src, __m128i dst) {
        if constexpr (kBlend == Blending::kNone) return src;
        else if constexpr (kBlend == Blending::kOver) return blendOver(src, dst);
        else return blendFour(src, dst, factorMask, factorFlip);
    };
    const uint32_t* const texels = tex.texels.data();
    const float k = 1.0f / 255.0f;
    // The four pixels' words from these columns, before blending.
    auto wordsAt = [&](__m128i columns) {
        const __m128 fi = _mm_cvtepi32_ps(columns);
        __m128 r, g, b, a, qw;
        if constexpr (kFlat) {
            r = flatR, g = flatG, b = flatB, a = flatA, qw = flatQ;
        } else {
            r = colour[0].at(fi), g = colour[1].at(fi), b = colour[2].at(fi), a = colour[3].at(fi);
            qw = coord[2].at(fi);
        }
        const __m128 sw = coord[0].at(fi), tw = coord[1].at(fi);
        if constexpr (kPerspective) {
            const __m128 toColour = _mm_div_ps(_mm_set1_ps(1.0f), coord[3].at(fi));
            r = _mm_mul_ps(r, toColour);
            g = _mm_mul_ps(g, toColour);
            b = _mm_mul_ps(b, toColour);
            a = _mm_mul_ps(a, toColour);
        }
        const __m128 u = positions(_mm_div_ps(sw, qw), widthF), v = positions(_mm_div_ps(tw, qw), heightF);
        __m128i i0, i1, j0, j1;
        const __m128 au = _mm_sub_ps(u, neighbours(u, width, i0, i1));
        const __m128 av = _mm_sub_ps(v, neighbours(v, height, j0, j1));
        // Both below 2^15: one 16-bit multiply-add makes the row's first index.
        const __m128i row0 = _mm_madd_epi16(j0, width), row1 = _mm_madd_epi16(j1, width);
        alignas(16) int32_t at[4][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at[0]), _mm_add_epi32(row0, i0));
        _mm_store_si128(reinterpret_cast<__m128i*>(at[1]), _mm_add_epi32(row0, i1));
        _mm_store_si128(reinterpret_cast<__m128i*>(at[2]), _mm_add_epi32(row1, i0));
        _mm_store_si128(reinterpret_cast<__m128i*>(at[3]), _mm_add_epi32(row1, i1));
        auto fetch = [&](const int32_t* x) {
            return _mm_setr_epi32(static_cast<int>(texels[x[0]]), static_cast<int>(texels[x[1]]),
                                  static_cast<int>(texels[x[2]]), static_cast<int>(texels[x[3]]));
        };
        const __m128i w00 = fetch(at[0]), w10 = fetch(at[1]), w01 = fetch(at[2]), w11 = fetch(at[3]);
        auto sampled = [&]<int kShift>() {
            const __m128 top = mix(channel<kShift>(w00), channel<kShift>(w10), au);
            const __m128 bottom = mix(channel<kShift>(w01), channel<kShift>(w11), au);
            return _mm_mul_ps(mix(top, bottom, av), _mm_set1_ps(k));
        };
        r = _mm_mul_ps(r, sampled.template operator()<16>());
        g = _mm_mul_ps(g, sampled.template operator()<8>());
        b = _mm_mul_ps(b, sampled.template operator()<0>());
        a = _mm_mul_ps(a, sampled.template operator()<24>());
        return packPixels(b, g, r, a);
    };
    if (last - first < 3) {
        // Shorter than a block: its pixels one by one.
        const int n = last - first + 1;
        alignas(16) uint32_t kept[4] = {0, 0, 0, 0};
        for (int l = 0; l < n; ++l) kept[l] = pixels[first + l];
        const __m128i words = wordsAt(_mm_add_epi32(_mm_set1_epi32(first), lanes));
        const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(kept));
        _mm_store_si128(reinterpret_cast<__m128i*>(kept), blended(words, old));
        for (int l = 0; l < n; ++l) pixels[first + l] = kept[l];
        return;
    }
    // The last block ends at the span's end, reaching back over pixels already done.
    const int lastBlock = last - 3;
    for (int i = first; i <= last; i += 4) {
        const int block = i <= lastBlock ? i : lastBlock;
        const __m128i columns = _mm_add_epi32(_mm_set1_epi32(block), lanes);
        const __m128i words = wordsAt(columns);
        __m128i* out = reinterpret_cast<__m128i*>(pixels + block);
        if constexpr (kBlend == Blending::kNone) {
            _mm_storeu_si128(out, words);  // a pixel done again gets the same word
            continue;
        }
        const __m128i old = _mm_loadu_si128(out), fresh = blended(words, old);
        if (block == i) {
            _mm_storeu_si128(out, fresh);
            continue;
        }
        const __m128i done = _mm_cmplt_epi32(columns, _mm_set1_epi32(i));
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(done, old), _mm_andnot_si128(done, fresh)));
    }
}

template <bool kPerspective, bool kFlat>
void fourBlended(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
    if (!q.blend) fourAtATime<kPerspective, Blending::kNone, kFlat>(q, j, first, last, pixels);
    else if (q.blendSrc == GL_SRC_ALPHA && q.blendDst == GL_ONE_MINUS_SRC_ALPHA)
        fourAtATime<kPerspective, Blending::kOver, kFlat>(q, j, first, last, pixels);
    else fourAtATime<kPerspective, Blending::kFactors, kFlat>(q, j, first, last, pixels);
}

}  // namespace

void fillTexturedSpanFour(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
    if (q.perspective) {
        fourBlended<true, false>(q, j, first, last, pixels);
        return;
    }
    bool flat = q.coordDx[2] == 0.0f && q.coordDy[2] == 0.0f;
    for (int k = 0; k < 4; ++k) flat &= q.colourDx[k] == 0.0f && q.colourDy[k] == 0.0f;
    if (flat) fourBlended<false, true>(q, j, first, last, pixels);
    else fourBlended<false, false>(q, j, first, last, pixels);
}

}  // namespace tinygl::soft
