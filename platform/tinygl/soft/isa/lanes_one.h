// One lane, in plain C++: what the kernels written once for every lane width ask of a vector,
// a pixel at a time. For bitmaps narrower than the narrowest vector, and the instance any CPU
// runs. The same float operations as every other width, so the same bits.
#pragma once
#include <cstdint>

namespace tinygl::soft {

struct OneLane {
    static constexpr int kLanes = 1;
    static constexpr bool kReachBack = false;
    typedef float F;
    typedef int32_t I;
    typedef bool M;
    typedef uint64_t Count;

    static F splat(float v) { return v; }
    static F add(F a, F b) { return a + b; }
    static F mul(F a, F b) { return a * b; }
    static F div(F a, F b) { return a / b; }
    static F toFloat(I v) { return static_cast<float>(v); }
    static I columns(int block) { return block; }
    static M within(I column, int first, int last) { return column >= first && column <= last; }
    static F loadDepth(const float* at, M) { return *at; }
    static M nearer(F z, F old, M among) { return among && z < old; }
    static void storeDepth(float* at, F z, F old, M pass) { *at = pass ? z : old; }
    static bool none(M m) { return !m; }
    // Rounded and held to 0..255 as the vector packs saturate. Past int's range (and for a
    // NaN) x86's conversion gives INT_MIN, which holds to 0: so here too, on every CPU.
    static uint32_t level(float v) {
        const float rounded = v + 0.5f;
        if (!(rounded < 256.0f)) return rounded < 2147483648.0f ? 255 : 0;
        const int x = rounded >= 0.0f ? static_cast<int>(rounded) : 0;
        return static_cast<uint32_t>(x);
    }
    static I pack(F b, F g, F r, F a) {
        return static_cast<I>(level(a) << 24 | level(r) << 16 | level(g) << 8 | level(b));
    }
    static void storePixels(uint32_t* at, I word, M pass) {
        if (pass) *at = static_cast<uint32_t>(word);
    }
    static Count noCount() { return 0; }
    static Count counted(Count c, M m) { return c + m; }
    static uint64_t total(Count c) { return c; }

    // For the textured spans (soft/kernels/textured_spans.h), each as the vector traits do it.
    static F sub(F a, F b) { return a - b; }
    // floorOf: a whole number already from 2^23 on, and a NaN as it is.
    static F floor(F v) {
        if (!(v < 8388608.0f && v > -8388608.0f)) return v;
        const float t = static_cast<float>(static_cast<int32_t>(v));
        return t > v ? t - 1.0f : t;
    }
    static F numberOr0(F v) { return v == v ? v : 0.0f; }
    // The texel index at or below a position of at least -0.5: -1 below zero, else its
    // truncation; as a float, and in `index`.
    static F lowerTexel(F u, I& index) {
        index = static_cast<int32_t>(u) - (u < 0.0f ? 1 : 0);
        return static_cast<float>(index);
    }
    // Of an index from -1 to size - 1, it and the one after it, repeating.
    static void repeated(I i, I size, I& i0, I& i1) {
        i1 = i + 1 == size ? 0 : i + 1;
        i0 = i < 0 ? i + size : i;
    }
    static I isplat(int32_t v) { return v; }
    static I iadd(I a, I b) { return a + b; }
    static I texelRow(I j, I width) { return j * width; }
    static I gather(const uint32_t* texels, I at) { return static_cast<I>(texels[at]); }
    template <int kShift>
    static F channel(I word) {
        return static_cast<float>(static_cast<uint32_t>(word) >> kShift & 0xFF);
    }
    // divide255 of a channel's sum.
    static uint32_t dividedBy255(uint32_t x) {
        x += 128;
        return (x + (x >> 8)) >> 8;
    }
    // blendRgba with GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, and with any two factors given as
    // (alpha & mask) ^ flip in the low (source) and high (destination) 16 bits.
    static I blendFactors(I src, I dst, I mask, I flip) {
        const uint32_t s = static_cast<uint32_t>(src), d = static_cast<uint32_t>(dst);
        const uint32_t alpha = s >> 24;
        const uint32_t factors = ((alpha | alpha << 16) & static_cast<uint32_t>(mask)) ^
                                 static_cast<uint32_t>(flip);
        const uint32_t fs = factors & 0xFFFF, fd = factors >> 16;
        uint32_t word = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t c = dividedBy255((s >> shift & 0xFF) * fs + (d >> shift & 0xFF) * fd);
            word |= (c > 255 ? 255 : c) << shift;
        }
        return static_cast<I>(word);
    }
    static I blendOver(I src, I dst) {
        return blendFactors(src, dst, 0xFF | 0xFF << 16, 0xFF << 16);
    }
    static I loadWords(const uint32_t* at) { return static_cast<I>(*at); }
    static void storeWords(uint32_t* at, I word) { *at = static_cast<uint32_t>(word); }
    // Never called with one lane (a span's end is always a whole lane), but asked for.
    static I loadFirst(const uint32_t* at, int n) { return n > 0 ? loadWords(at) : 0; }
    static void storeFirst(uint32_t* at, I word, int n) {
        if (n > 0) storeWords(at, word);
    }
};

}  // namespace tinygl::soft
