// What every fragment of our rasteriser goes through once it is known to be drawn: the
// texture lookup (filters and wrap modes), GL's modulate, blending, and the packed pixel.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/tinygl/soft_state.h"

namespace tinygl::soft {

struct Rgba {
    float r, g, b, a;  // 0..255
};

inline Rgba unpack(uint32_t word) {
    return {float(word >> 16 & 0xFF), float(word >> 8 & 0xFF), float(word & 0xFF),
            float(word >> 24)};
}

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
inline float texelPosition(float s, int size, GLenum wrap) {
    float f = wrap == GL_REPEAT ? s - floorOf(s) : std::clamp(s, 0.0f, 1.0f);
    return f * static_cast<float>(size);
}

inline uint32_t texelAt(const Texture& t, int i, int j) {
    return t.texels[static_cast<size_t>(j) * t.width + i];
}

inline Rgba sampleNearest(const Texture& t, float s, float tc) {
    int i = std::min(static_cast<int>(texelPosition(s, t.width, t.wrapS)), t.width - 1);
    int j = std::min(static_cast<int>(texelPosition(tc, t.height, t.wrapT)), t.height - 1);
    return unpack(texelAt(t, i, j));
}

inline Rgba sampleLinear(const Texture& t, float s, float tc) {
    float u = texelPosition(s, t.width, t.wrapS) - 0.5f;
    float v = texelPosition(tc, t.height, t.wrapT) - 0.5f;
    float fu = floorOf(u), fv = floorOf(v);
    float au = u - fu, av = v - fv;
    // u and v lie in [-0.5, size - 0.5]: the four indices within [-1, size], where repeating
    // needs no division.
    auto wrapNear = [](int i, int size, GLenum wrap) {
        if (wrap == GL_REPEAT) return i < 0 ? i + size : i >= size ? i - size : i;
        return wrapIndex(i, size, wrap);
    };
    int i0 = wrapNear(int(fu), t.width, t.wrapS), i1 = wrapNear(int(fu) + 1, t.width, t.wrapS);
    int j0 = wrapNear(int(fv), t.height, t.wrapT), j1 = wrapNear(int(fv) + 1, t.height, t.wrapT);
    auto fetch = [&](int i, int j) {
        // GL_CLAMP's border: black, transparent where the texture has an alpha of its own
        return i < 0 || j < 0 ? Rgba{0, 0, 0, t.alpha ? 0.0f : 255.0f} : unpack(texelAt(t, i, j));
    };
    Rgba p00 = fetch(i0, j0), p10 = fetch(i1, j0), p01 = fetch(i0, j1), p11 = fetch(i1, j1);
    auto mix = [&](float a, float b, float c, float d) {
        float top = a + (b - a) * au, bottom = c + (d - c) * au;
        return top + (bottom - top) * av;
    };
    return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g),
            mix(p00.b, p10.b, p01.b, p11.b), mix(p00.a, p10.a, p01.a, p11.a)};
}

inline Rgba sample(const Texture& t, GLenum filter, float s, float tc) {
    return filter == GL_NEAREST ? sampleNearest(t, s, tc) : sampleLinear(t, s, tc);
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

}  // namespace tinygl::soft
