// The picture layer's texture, four pixels at a time with SSE2.
#include "platform/tinygl/soft_textured_rows.h"

#include "platform/tinygl/soft_fragment.h"

namespace tinygl::soft {

// Fills one row of a textured triangle four pixels at a time: interpolated colour times a bilinear
// texture sample, blended if asked. texturedSpanTakes tells which textures this path can draw, and
// fillTexturedSpan checks none of it again, so it has to be asked first. For each block the colour
// and coordinate planes are evaluated, positions turns coordinates into texel positions, and the
// mixed texels scale the colour before blendFour joins it with the row. Without SSE2 the test
// refuses everything and the filler is empty.
bool texturedSpanTakes(const Texture& t, GLenum filter, bool filterPerQuad) {
#ifdef __SSE2__
    return filter == GL_LINEAR && !filterPerQuad && t.wrapS == GL_REPEAT && t.wrapT == GL_REPEAT &&
           t.width > 0 && t.height > 0;
#else
    static_cast<void>(t);
    static_cast<void>(filter);
    static_cast<void>(filterPerQuad);
    return false;
#endif
}

#ifdef __SSE2__
namespace {

// floorOf, lane for lane.
inline __m128 floors(__m128 x) {
    // From 2^23 up a float has no fraction, and large ones would overflow the integer conversion,
    // so those lanes return x itself, as do infinities and NaN. Below that, truncation is
    // corrected downwards: -1.25 truncates to -1, which is greater than x, and becomes -2.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f));
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    t = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f)));
    return _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, x));
}

// texelPosition for repeating, minus the half texel, lane for lane.
inline __m128 positions(__m128 s, float size) {
    // The result lies between -0.5 and size - 0.5. With s = -0.25 and size 8 the fraction is 0.75
    // and the position 5.5, halfway between texels 5 and 6.
    __m128 f = _mm_sub_ps(s, floors(s));
    // Infinite coordinates end here too, since infinity minus itself is NaN. Left in, a NaN would
    // convert to the lowest integer and index far outside the texels.
    f = _mm_and_ps(f, _mm_cmpeq_ps(f, f));  // not a number: 0
    return _mm_sub_ps(_mm_mul_ps(f, _mm_set1_ps(size)), _mm_set1_ps(0.5f));
}

// Of four texel words, one channel (shift 16 red, 8 green, 0 blue, 24 alpha) as floats.
template <int kShift>
inline __m128 channel(__m128i words) {
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, kShift), _mm_set1_epi32(0xFF)));
}

inline __m128 mix(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); }

// blendFactor for four source alphas.
inline __m128i factors(GLenum factor, __m128i alpha) {
    // Factors are in 255ths, so 255 stands for one; a factor not listed here counts as GL_ONE.
    switch (factor) {
    case GL_ZERO: return _mm_setzero_si128();
    case GL_SRC_ALPHA: return alpha;
    case GL_ONE_MINUS_SRC_ALPHA: return _mm_sub_epi32(_mm_set1_epi32(255), alpha);
    default: return _mm_set1_epi32(255);
    }
}

// blendRgba for four pixels at once: per channel min(255, divide255(s * fs + d * fd)).
inline __m128i blendFour(__m128i src, __m128i dst, GLenum sfactor, GLenum dfactor) {
    // The source's alpha sets the factors for all four channels, alpha included.
    const __m128i alpha = _mm_srli_epi32(src, 24), bytes = _mm_set1_epi32(0xFF);
    const __m128i fs = factors(sfactor, alpha), fd = factors(dfactor, alpha);
    __m128i out = _mm_setzero_si128();
    auto one = [&]<int kShift>() {
        const __m128i s = _mm_and_si128(_mm_srli_epi32(src, kShift), bytes);
        const __m128i d = _mm_and_si128(_mm_srli_epi32(dst, kShift), bytes);
        // Channel times factor stays below 2^16: the 16-bit product is the whole of it.
        __m128i x = _mm_add_epi32(_mm_mullo_epi16(s, fs), _mm_mullo_epi16(d, fd));
        // Adding 128 and folding x >> 8 back in divides by 255 with rounding. Source 200 at alpha
        // 128 over 100 at 127 gives 38300, then 38428, then 38578 >> 8 = 150.
        x = _mm_add_epi32(x, _mm_set1_epi32(128));
        x = _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
        // Two factors of one can give up to 510, which would spill into the next channel when
        // shifted back.
        const __m128i over = _mm_cmpgt_epi32(x, bytes);
        x = _mm_or_si128(_mm_and_si128(over, bytes), _mm_andnot_si128(over, x));
        out = _mm_or_si128(out, _mm_slli_epi32(x, kShift));
    };
    one.template operator()<0>();
    one.template operator()<8>();
    one.template operator()<16>();
    one.template operator()<24>();
    return out;
}

}  // namespace

void fillTexturedSpan(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels, uint64_t& written,
                      uint64_t& lookups) {
    const Texture& tex = *q.texture;
    const float fj = static_cast<float>(j);
    // Each plane as (base + dx * i) + dy * j, with what does not change along the row kept.
    struct Row {
        __m128 base, dx, dyj;
    } colour[4], coord[4];
    for (int k = 0; k < 4; ++k) {
        colour[k] = {_mm_set1_ps(q.colourBase[k]), _mm_set1_ps(q.colourDx[k]), _mm_set1_ps(q.colourDy[k] * fj)};
        coord[k] = {_mm_set1_ps(q.coordBase[k]), _mm_set1_ps(q.coordDx[k]), _mm_set1_ps(q.coordDy[k] * fj)};
    }
    // The order of the additions decides the rounding, so regrouping them can change a pixel's
    // last bit.
    auto rowOf = [](const Row* planes, int k, __m128 fi) {
        return _mm_add_ps(_mm_add_ps(planes[k].base, _mm_mul_ps(planes[k].dx, fi)), planes[k].dyj);
    };
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const int width = tex.width, height = tex.height;
    const float k = 1.0f / 255.0f;
    // Only the lanes inside are stored, one by one: no block reaches past the span.
    for (int i = first; i <= last; i += 4) {
        // Columns count from the row's start, as pixels does, and are converted afresh for each
        // block, so no rounding error builds up along the span.
        const __m128i columns = _mm_add_epi32(_mm_set1_epi32(i), lanes);
        const __m128 fi = _mm_cvtepi32_ps(columns);
        __m128 r = rowOf(colour, 0, fi);
        __m128 g = rowOf(colour, 1, fi);
        __m128 b = rowOf(colour, 2, fi);
        __m128 a = rowOf(colour, 3, fi);
        const __m128 sw = rowOf(coord, 0, fi);
        const __m128 tw = rowOf(coord, 1, fi);
        const __m128 qw = rowOf(coord, 2, fi);
        if (q.perspective) {
            // Only colour needs this division: a factor shared by sw, tw and qw cancels in the
            // quotients below.
            const __m128 toColour = _mm_div_ps(_mm_set1_ps(1.0f), rowOf(coord, 3, fi));
            r = _mm_mul_ps(r, toColour);
            g = _mm_mul_ps(g, toColour);
            b = _mm_mul_ps(b, toColour);
            a = _mm_mul_ps(a, toColour);
        }
        const __m128 u = positions(_mm_div_ps(sw, qw), static_cast<float>(width));
        const __m128 v = positions(_mm_div_ps(tw, qw), static_cast<float>(height));
        // u and v are at least -0.5: their floor is their truncation, or -1 below zero.
        const __m128i iu = _mm_cvttps_epi32(u), iv = _mm_cvttps_epi32(v);
        const __m128 negativeU = _mm_cmplt_ps(u, _mm_setzero_ps()), negativeV = _mm_cmplt_ps(v, _mm_setzero_ps());
        const __m128 minusOne = _mm_set1_ps(-1.0f);
        // For u = -0.25 truncation gives 0, so the mask puts in -1 and the weight au becomes 0.75.
        const __m128 fu = _mm_or_ps(_mm_and_ps(negativeU, minusOne), _mm_andnot_ps(negativeU, _mm_cvtepi32_ps(iu)));
        const __m128 fv = _mm_or_ps(_mm_and_ps(negativeV, minusOne), _mm_andnot_ps(negativeV, _mm_cvtepi32_ps(iv)));
        const __m128 au = _mm_sub_ps(u, fu), av = _mm_sub_ps(v, fv);
        alignas(16) int32_t columnAt[4], rowAt[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(columnAt), _mm_cvttps_epi32(fu));
        _mm_store_si128(reinterpret_cast<__m128i*>(rowAt), _mm_cvttps_epi32(fv));
        alignas(16) uint32_t t00[4], t10[4], t01[4], t11[4];
        // Lanes beyond the span's end are fetched as well; that stays within the texture because
        // positions bounds every coordinate.
        for (int l = 0; l < 4; ++l) {
            int i0 = columnAt[l], j0 = rowAt[l];
            // Neighbours wrap round the edge: at width 8, column 7 pairs with 0, and column -1
            // becomes 7, also paired with 0.
            const int i1 = i0 + 1 == width ? 0 : i0 + 1, j1 = j0 + 1 == height ? 0 : j0 + 1;
            i0 = i0 < 0 ? width - 1 : i0;
            j0 = j0 < 0 ? height - 1 : j0;
            const uint32_t* row0 = tex.texels.data() + static_cast<size_t>(j0) * width;
            const uint32_t* row1 = tex.texels.data() + static_cast<size_t>(j1) * width;
            t00[l] = row0[i0];
            t10[l] = row0[i1];
            t01[l] = row1[i0];
            t11[l] = row1[i1];
        }
        const __m128i w00 = _mm_load_si128(reinterpret_cast<const __m128i*>(t00));
        const __m128i w10 = _mm_load_si128(reinterpret_cast<const __m128i*>(t10));
        const __m128i w01 = _mm_load_si128(reinterpret_cast<const __m128i*>(t01));
        const __m128i w11 = _mm_load_si128(reinterpret_cast<const __m128i*>(t11));
        // Mixes along the row first, then between the rows, and scales 0..255 to 0..1 so that the
        // sample can multiply the colour.
        auto sampled = [&]<int kShift>() {
            const __m128 top = mix(channel<kShift>(w00), channel<kShift>(w10), au);
            const __m128 bottom = mix(channel<kShift>(w01), channel<kShift>(w11), au);
            return _mm_mul_ps(mix(top, bottom, av), _mm_set1_ps(k));
        };
        r = _mm_mul_ps(r, sampled.template operator()<16>());
        g = _mm_mul_ps(g, sampled.template operator()<8>());
        b = _mm_mul_ps(b, sampled.template operator()<0>());
        a = _mm_mul_ps(a, sampled.template operator()<24>());
        const __m128i words = packPixels(b, g, r, a);
        __m128i* out = reinterpret_cast<__m128i*>(pixels + i);
        // All four lanes are inside only with three more pixels after i. A span from 0 to 9 stores
        // whole blocks at 0 and 4 and leaves two pixels at 8.
        if (last - i >= 3) {
            _mm_storeu_si128(out, q.blend ? blendFour(words, _mm_loadu_si128(out), q.blendSrc, q.blendDst) : words);
            written += 4;
            lookups += 4;
            continue;
        }
        // The span's last pixels, one by one: the block reaches past it.
        const int n = last - i + 1;
        // Blending needs the old pixels, so they are copied in; the unused lanes hold zeros, and
        // their results are dropped.
        alignas(16) uint32_t kept[4] = {0, 0, 0, 0};
        for (int l = 0; l < n; ++l) kept[l] = pixels[i + l];
        const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(kept));
        _mm_store_si128(reinterpret_cast<__m128i*>(kept), q.blend ? blendFour(words, old, q.blendSrc, q.blendDst) : words);
        for (int l = 0; l < n; ++l) pixels[i + l] = kept[l];
        // One lookup is counted per pixel, not per texel read.
        written += static_cast<uint64_t>(n);
        lookups += static_cast<uint64_t>(n);
    }
}
#else
void fillTexturedSpan(const TexturedSpan&, int, int, int, uint32_t*, uint64_t&, uint64_t&) {}
#endif

}  // namespace tinygl::soft
