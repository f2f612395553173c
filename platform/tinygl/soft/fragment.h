// What every fragment of our rasteriser goes through once it is known to be drawn: the
// texture lookup (filters and wrap modes), GL's modulate, blending, and the packed pixel.
#pragma once
#include "platform/tinygl/soft/isa/sse2_intrinsics.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/tinygl/soft/state.h"

namespace tinygl::soft {

struct Rgba {
    float r, g, b, a;  // 0..255
};

// Red, green, blue, alpha (0..255) side by side: the samplers work on all four at once, each
// lane doing what the one-channel arithmetic would.
typedef float Lanes4 __attribute__((vector_size(16)));
typedef int32_t IntLanes4 __attribute__((vector_size(16)));

inline Lanes4 unpackLanes(uint32_t word) {
    // bytes blue, green, red, alpha widened to four lanes, then put in red, green, blue order
    const __m128i zero = _mm_setzero_si128();
    __m128i x = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
    return _mm_cvtepi32_ps(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 0, 1, 2)));
}

inline Rgba toRgba(Lanes4 v) { return {v[0], v[1], v[2], v[3]}; }

// std::floor, without the library call that baseline x86-64 makes of it: floats of 2^23 and
// more are whole already, smaller ones fit an int.
inline float floorOf(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return x;
    float t = static_cast<float>(static_cast<int>(x));
    return t > x ? t - 1.0f : t;
}

// A texel index along one axis for the wrap mode; -1 for GL_CLAMP's border.
inline int wrapIndex(int i, int size, GLenum wrap) {
    if (wrap == GL_REPEAT) {
        i %= size;
        return i < 0 ? i + size : i;
    }
    if (wrap == GL_CLAMP_TO_EDGE) return std::clamp(i, 0, size - 1);
    return i < 0 || i >= size ? -1 : i;
}

// Where a coordinate falls in texels before filtering: repeat keeps only the fraction (so
// huge coordinates stay exact), both clamps hold it to [0, 1].
// A coordinate that is not a number (a texture matrix or q of 0 can make one) samples the
// first texel rather than an index outside the texture.
inline float texelPosition(float s, int size, GLenum wrap) {
    float f = wrap == GL_REPEAT ? s - floorOf(s) : std::clamp(s, 0.0f, 1.0f);
    f = f == f ? f : 0.0f;
    return f * static_cast<float>(size);
}

inline uint32_t texelAt(const Texture& t, int i, int j) {
    return t.texels[static_cast<size_t>(j) * t.width + i];
}

inline Lanes4 sampleNearestLanes(const Texture& t, float s, float tc) {
    int i = std::min(static_cast<int>(texelPosition(s, t.width, t.wrapS)), t.width - 1);
    int j = std::min(static_cast<int>(texelPosition(tc, t.height, t.wrapT)), t.height - 1);
    return unpackLanes(texelAt(t, i, j));
}

// u and v lie in [-0.5, size - 0.5]: the indices next to them within [-1, size], where
// repeating needs no division.
inline int wrapNear(int i, int size, GLenum wrap) {
    if (wrap == GL_REPEAT) return i < 0 ? i + size : i >= size ? i - size : i;
    return wrapIndex(i, size, wrap);
}

inline Lanes4 sampleLinearLanes(const Texture& t, float s, float tc) {
    float u = texelPosition(s, t.width, t.wrapS) - 0.5f;
    float v = texelPosition(tc, t.height, t.wrapT) - 0.5f;
    // u and v are at least -0.5: their floor is their truncation, or -1 below zero.
    const float fu = u < 0.0f ? -1.0f : static_cast<float>(static_cast<int>(u));
    const float fv = v < 0.0f ? -1.0f : static_cast<float>(static_cast<int>(v));
    const float au = u - fu, av = v - fv;
    int i0, i1, j0, j1;
    if (t.wrapS == GL_REPEAT && t.wrapT == GL_REPEAT) {
        i0 = static_cast<int>(fu);
        j0 = static_cast<int>(fv);
        i1 = i0 + 1 == t.width ? 0 : i0 + 1;
        j1 = j0 + 1 == t.height ? 0 : j0 + 1;
        i0 = i0 < 0 ? t.width - 1 : i0;
        j0 = j0 < 0 ? t.height - 1 : j0;
    } else {
        i0 = wrapNear(int(fu), t.width, t.wrapS);
        i1 = wrapNear(int(fu) + 1, t.width, t.wrapS);
        j0 = wrapNear(int(fv), t.height, t.wrapT);
        j1 = wrapNear(int(fv) + 1, t.height, t.wrapT);
    }
    Lanes4 p00, p10, p01, p11;
    if (t.wrapS != GL_CLAMP && t.wrapT != GL_CLAMP) {
        // every index within the texture
        const uint32_t* row0 = t.texels.data() + static_cast<size_t>(j0) * t.width;
        const uint32_t* row1 = t.texels.data() + static_cast<size_t>(j1) * t.width;
        p00 = unpackLanes(row0[i0]);
        p10 = unpackLanes(row0[i1]);
        p01 = unpackLanes(row1[i0]);
        p11 = unpackLanes(row1[i1]);
    } else {
        auto fetch = [&](int i, int j) {
            // GL_CLAMP's border: black, transparent where the texture has an alpha of its own
            return i < 0 || j < 0 ? Lanes4{0, 0, 0, t.alpha ? 0.0f : 255.0f}
                                  : unpackLanes(texelAt(t, i, j));
        };
        p00 = fetch(i0, j0);
        p10 = fetch(i1, j0);
        p01 = fetch(i0, j1);
        p11 = fetch(i1, j1);
    }
    const Lanes4 top = p00 + (p10 - p00) * au, bottom = p01 + (p11 - p01) * au;
    return top + (bottom - top) * av;
}

inline Lanes4 sampleLanes(const Texture& t, GLenum filter, float s, float tc) {
    return filter == GL_NEAREST ? sampleNearestLanes(t, s, tc) : sampleLinearLanes(t, s, tc);
}

inline Rgba sample(const Texture& t, GLenum filter, float s, float tc) {
    return toRgba(sampleLanes(t, filter, s, tc));
}

// A channel 0..255 rounded (values stay within a few units of that range); clamped as an
// integer, which the compiler turns into vector min/max where a float clamp would branch.
inline int level(float v) {
    int x = static_cast<int>(v + 0.5f);
    x = x < 0 ? 0 : x;
    return x > 255 ? 255 : x;
}

inline uint32_t pack(int r, int g, int b, int a) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
           static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// x / 255 rounded, for x up to 255 * 510.
inline int divide255(int x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline int blendFactor(GLenum factor, int alpha) {
    switch (factor) {
    case GL_ZERO: return 0;
    case GL_SRC_ALPHA: return alpha;
    case GL_ONE_MINUS_SRC_ALPHA: return 255 - alpha;
    default: return 255;
    }
}

inline uint32_t blend(uint32_t src, uint32_t dst, GLenum sfactor, GLenum dfactor) {
    int sa = static_cast<int>(src >> 24);
    int fs = blendFactor(sfactor, sa), fd = blendFactor(dfactor, sa);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int s = static_cast<int>(src >> shift & 0xFF), d = static_cast<int>(dst >> shift & 0xFF);
        out |= static_cast<uint32_t>(std::min(255, divide255(s * fs + d * fd))) << shift;
    }
    return out;
}

// Blue, green, red, alpha (0..255) rounded and packed into 0xAARRGGBB as pack(level(...))
// does, the four at once.
inline uint32_t packBgra(Lanes4 bgra) {
    __m128i x = _mm_cvttps_epi32(_mm_add_ps(bgra, _mm_set1_ps(0.5f)));
    // Both packs saturate: below 0 reads 0, above 255 reads 255.
    x = _mm_packs_epi32(x, x);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
}

// The same from red, green, blue, alpha.
inline uint32_t packRgba(Lanes4 rgba) {
    return packBgra(__builtin_shufflevector(rgba, rgba, 2, 1, 0, 3));
}

// blend(), the four channels at once.
inline uint32_t blendRgba(uint32_t src, uint32_t dst, GLenum sfactor, GLenum dfactor) {
    const int sa = static_cast<int>(src >> 24);
    const int fs = blendFactor(sfactor, sa), fd = blendFactor(dfactor, sa);
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&](uint32_t word) {
        return _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
    };
    // Channel times factor stays below 2^16: the 16-bit product is the whole of it.
    __m128i x = _mm_add_epi32(_mm_mullo_epi16(widen(src), _mm_set1_epi32(fs)),
                              _mm_mullo_epi16(widen(dst), _mm_set1_epi32(fd)));
    x = _mm_add_epi32(x, _mm_set1_epi32(128));
    x = _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
    x = _mm_packs_epi32(x, x);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
}

}  // namespace tinygl::soft
