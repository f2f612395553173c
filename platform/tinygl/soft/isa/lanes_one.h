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
    // Rounded and held to 0..255 as the vector packs saturate.
    static uint32_t level(float v) {
        const int x = static_cast<int>(v + 0.5f);
        return static_cast<uint32_t>(x < 0 ? 0 : x > 255 ? 255 : x);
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
};

}  // namespace tinygl::soft
