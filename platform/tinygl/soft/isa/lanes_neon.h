// Four lanes with NEON, AArch64's baseline: what the kernels written once for every lane width
// (soft/kernels/span_rows.h, textured_spans.h) ask of a vector, each giving the bits of the
// SSE2 lanes (lanes_sse2.h): the conversions' results out of range, the floor and the blends
// as x86 works them out. Blocks of a row reach back within it rather than past its end; a
// mask is a vector of all-ones lanes. Built with contraction off: never a fused multiply-add.
#pragma once
#if !defined(__aarch64__) || !defined(__ARM_NEON)
#error "lanes_neon.h is for the files built for AArch64's NEON"
#endif
#include <arm_neon.h>

#include <cstdint>

namespace tinygl::soft {

struct NeonLanes {
    static constexpr int kLanes = 4;
    static constexpr bool kReachBack = true;
    typedef float32x4_t F;
    typedef int32x4_t I;
    typedef uint32x4_t M;
    typedef uint32x4_t Count;  // each lane's count

    static F splat(float v) { return vdupq_n_f32(v); }
    static F add(F a, F b) { return vaddq_f32(a, b); }
    static F mul(F a, F b) { return vmulq_f32(a, b); }
    static F div(F a, F b) { return vdivq_f32(a, b); }
    static F toFloat(I v) { return vcvtq_f32_s32(v); }
    // The columns block, block + 1, ...
    static I columns(int block) {
        const int32_t steps[4] = {0, 1, 2, 3};
        return vaddq_s32(vdupq_n_s32(block), vld1q_s32(steps));
    }
    // The columns within [first, last].
    static M within(I columns, int first, int last) {
        return vandq_u32(vcgeq_s32(columns, vdupq_n_s32(first)),
                         vcleq_s32(columns, vdupq_n_s32(last)));
    }
    static F loadDepth(const float* at, M) { return vld1q_f32(at); }
    // The lanes of `among` where z < old.
    static M nearer(F z, F old, M among) { return vandq_u32(vcltq_f32(z, old), among); }
    static void storeDepth(float* at, F z, F old, M pass) {
        vst1q_f32(at, vbslq_f32(pass, z, old));
    }
    static bool none(M m) { return vmaxvq_u32(m) == 0; }

    // x86's truncation: INT_MIN past int's range and for a NaN, where NEON's saturates.
    static I truncated(F v) {
        const M inRange = vcaltq_f32(v, vdupq_n_f32(2147483648.0f));
        return vbslq_s32(inRange, vcvtq_s32_f32(v), vdupq_n_s32(INT32_MIN));
    }
    // One channel rounded and held to 0..255, as SSE2's saturating packs hold it.
    static uint32x4_t level(F v) {
        const I x = truncated(vaddq_f32(v, vdupq_n_f32(0.5f)));
        return vreinterpretq_u32_s32(vminq_s32(vmaxq_s32(x, vdupq_n_s32(0)), vdupq_n_s32(255)));
    }
    // Four 0xAARRGGBB words.
    static I pack(F b, F g, F r, F a) {
        const uint32x4_t word = vorrq_u32(vorrq_u32(vshlq_n_u32(level(a), 24),
                                                    vshlq_n_u32(level(r), 16)),
                                          vorrq_u32(vshlq_n_u32(level(g), 8), level(b)));
        return vreinterpretq_s32_u32(word);
    }
    static void storePixels(uint32_t* at, I words, M pass) {
        vst1q_u32(at, vbslq_u32(pass, vreinterpretq_u32_s32(words), vld1q_u32(at)));
    }
    // A lane of a mask is all ones, -1: taking it away counts it.
    static Count noCount() { return vdupq_n_u32(0); }
    static Count counted(Count c, M m) { return vsubq_u32(c, m); }
    static uint64_t total(Count c) { return vaddlvq_u32(c); }

    // For the textured spans (soft/kernels/textured_spans.h).
    static F sub(F a, F b) { return vsubq_f32(a, b); }
    // floorOf, as SSE2's lanes work it out: through the truncation below 2^23 (so -0 gives
    // +0), the value itself from there on and for a NaN.
    static F floor(F v) {
        const M small = vcaltq_f32(v, vdupq_n_f32(8388608.0f));
        F t = vcvtq_f32_s32(vcvtq_s32_f32(v));
        t = vsubq_f32(t, vreinterpretq_f32_u32(
                             vandq_u32(vcgtq_f32(t, v), vreinterpretq_u32_f32(vdupq_n_f32(1.0f)))));
        return vbslq_f32(small, t, v);
    }
    static F numberOr0(F v) {
        return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(v), vceqq_f32(v, v)));
    }
    // The texel index at or below a position of at least -0.5: -1 below zero, else its
    // truncation; as a float, and in `index`.
    static F lowerTexel(F u, I& index) {
        index = vaddq_s32(vcvtq_s32_f32(u), vreinterpretq_s32_u32(vcltq_f32(u, vdupq_n_f32(0.0f))));
        return vcvtq_f32_s32(index);
    }
    // Of an index from -1 to size - 1, it and the one after it, repeating: -1 reads size - 1,
    // size reads 0.
    static void repeated(I i, I size, I& i0, I& i1) {
        const I next = vaddq_s32(i, vdupq_n_s32(1));
        i1 = vbicq_s32(next, vreinterpretq_s32_u32(vceqq_s32(next, size)));
        i0 = vaddq_s32(i, vandq_s32(vshrq_n_s32(i, 31), size));
    }
    static I isplat(int32_t v) { return vdupq_n_s32(v); }
    static I iadd(I a, I b) { return vaddq_s32(a, b); }
    // A texel row's first index, j * width, both below 2^15.
    static I texelRow(I j, I width) { return vmulq_s32(j, width); }
    static I gather(const uint32_t* texels, I at) {
        int32_t x[4];
        vst1q_s32(x, at);
        const uint32_t words[4] = {texels[x[0]], texels[x[1]], texels[x[2]], texels[x[3]]};
        return vreinterpretq_s32_u32(vld1q_u32(words));
    }
    // One channel of the words (shift 16 red, 8 green, 0 blue, 24 alpha) as floats.
    template <int kShift>
    static F channel(I words) {
        uint32x4_t w = vreinterpretq_u32_s32(words);
        if constexpr (kShift > 0) w = vshrq_n_u32(w, kShift);
        return vcvtq_f32_u32(vandq_u32(w, vdupq_n_u32(0xFF)));
    }
    // blendRgba for four pixels: each channel's source times the pixel's source factor plus
    // its destination times the destination factor (the factors (alpha & mask) ^ flip in the
    // low and high 16 bits), divided by 255 and held at 255.
    static I blendFactors(I src, I dst, I mask, I flip) {
        const uint32x4_t s = vreinterpretq_u32_s32(src), alpha = vshrq_n_u32(s, 24);
        const uint32x4_t factors = veorq_u32(vandq_u32(vorrq_u32(alpha, vshlq_n_u32(alpha, 16)),
                                                       vreinterpretq_u32_s32(mask)),
                                             vreinterpretq_u32_s32(flip));
        // Each pixel's factor in its four channels' bytes.
        const uint32x4_t ones = vdupq_n_u32(0x01010101);
        const uint8x16_t fs = vreinterpretq_u8_u32(
            vmulq_u32(vandq_u32(factors, vdupq_n_u32(0xFF)), ones));
        const uint8x16_t fd = vreinterpretq_u8_u32(vmulq_u32(vshrq_n_u32(factors, 16), ones));
        const uint8x16_t s8 = vreinterpretq_u8_s32(src), d8 = vreinterpretq_u8_s32(dst);
        auto twoPixels = [](uint8x8_t s, uint8x8_t d, uint8x8_t fs, uint8x8_t fd) {
            const uint16x8_t sw = vmovl_u8(s), dw = vmovl_u8(d), fsw = vmovl_u8(fs),
                             fdw = vmovl_u8(fd);
            auto onePixel = [](uint16x4_t s, uint16x4_t d, uint16x4_t fs, uint16x4_t fd) {
                uint32x4_t x = vaddq_u32(vmull_u16(s, fs), vmull_u16(d, fd));
                x = vaddq_u32(x, vdupq_n_u32(128));
                x = vshrq_n_u32(vaddq_u32(x, vshrq_n_u32(x, 8)), 8);
                return vmovn_u32(vminq_u32(x, vdupq_n_u32(255)));
            };
            return vcombine_u16(onePixel(vget_low_u16(sw), vget_low_u16(dw), vget_low_u16(fsw),
                                         vget_low_u16(fdw)),
                                onePixel(vget_high_u16(sw), vget_high_u16(dw), vget_high_u16(fsw),
                                         vget_high_u16(fdw)));
        };
        const uint16x8_t low = twoPixels(vget_low_u8(s8), vget_low_u8(d8), vget_low_u8(fs),
                                         vget_low_u8(fd));
        const uint16x8_t high = twoPixels(vget_high_u8(s8), vget_high_u8(d8), vget_high_u8(fs),
                                          vget_high_u8(fd));
        return vreinterpretq_s32_u8(vcombine_u8(vmovn_u16(low), vmovn_u16(high)));
    }
    // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA: the factors alpha and alpha ^ 0xFF.
    static I blendOver(I src, I dst) {
        return blendFactors(src, dst, vdupq_n_s32(0xFF | 0xFF << 16), vdupq_n_s32(0xFF << 16));
    }
    static I loadWords(const uint32_t* at) { return vreinterpretq_s32_u32(vld1q_u32(at)); }
    static void storeWords(uint32_t* at, I words) { vst1q_u32(at, vreinterpretq_u32_s32(words)); }
    // The first n < 4 words, through a copy: the lanes past them neither read nor written.
    static I loadFirst(const uint32_t* at, int n) {
        uint32_t kept[4] = {0, 0, 0, 0};
        for (int l = 0; l < n; ++l) kept[l] = at[l];
        return vreinterpretq_s32_u32(vld1q_u32(kept));
    }
    static void storeFirst(uint32_t* at, I words, int n) {
        uint32_t kept[4];
        vst1q_u32(kept, vreinterpretq_u32_s32(words));
        for (int l = 0; l < n; ++l) at[l] = kept[l];
    }
};

}  // namespace tinygl::soft
