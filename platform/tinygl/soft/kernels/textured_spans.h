// The picture layer's textured spans, written once for every lane width: L is a level's lanes
// (soft/isa/lanes_*.h), instantiated in that level's own file with its own flags. Each lane
// does the float operations of the one-pixel path (generalSpan and sampleLinearLanes) in their
// order, so every width gives the same bits. Include this only beside one set of lanes.
#pragma once
#include <cstdint>

#include "platform/tinygl/soft/kernels/textured_span.h"

namespace tinygl::soft {

template <class L>
struct TexturedSpansOf {
    typedef typename L::F F;
    typedef typename L::I I;

    enum class Blending { kNone, kOver, kFactors };

    // Where a repeating coordinate falls in texels, minus the half texel: (s - floor(s)) * size
    // - 0.5, a fraction that is not a number reading 0.
    static inline F positions(F s, F size) {
        const F f = L::numberOr0(L::sub(s, L::floor(s)));
        return L::sub(L::mul(f, size), L::splat(0.5f));
    }

    static inline F mix(F a, F b, F t) { return L::add(a, L::mul(L::sub(b, a), t)); }

    // kFlat: one colour, and one q/w, for the whole span (no perspective). Where a plane's
    // slopes are 0, dx * i is a zero of dx's sign for every column i >= 0, so (base + dx * i) +
    // dy * j is the same for all of them: worked out once, for i = 0.
    template <bool kPerspective, Blending kBlend, bool kFlat>
    static void span(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
        const float fj = static_cast<float>(j);
        // Each plane as (base + dx * i) + dy * j, with what does not change along the row kept.
        struct Row {
            F base, dx, dyj;
            F at(F fi) const { return L::add(L::add(base, L::mul(dx, fi)), dyj); }
        } colour[4], coord[4];
        for (int k = 0; k < 4; ++k) {
            colour[k] = {L::splat(q.colourBase[k]), L::splat(q.colourDx[k]),
                         L::splat(q.colourDy[k] * fj)};
            coord[k] = {L::splat(q.coordBase[k]), L::splat(q.coordDx[k]),
                        L::splat(q.coordDy[k] * fj)};
        }
        const F zero = L::splat(0.0f);
        const F flatR = colour[0].at(zero), flatG = colour[1].at(zero), flatB = colour[2].at(zero);
        const F flatA = colour[3].at(zero), flatQ = coord[2].at(zero);
        const I width = L::isplat(q.width), height = L::isplat(q.height);
        const F widthF = L::splat(static_cast<float>(q.width));
        const F heightF = L::splat(static_cast<float>(q.height));
        const I factorMask = L::isplat(q.source.mask | q.destination.mask << 16);
        const I factorFlip = L::isplat(q.source.flip | q.destination.flip << 16);
        auto blended = [&](I src, I dst) {
            if constexpr (kBlend == Blending::kNone) return src;
            else if constexpr (kBlend == Blending::kOver) return L::blendOver(src, dst);
            else return L::blendFactors(src, dst, factorMask, factorFlip);
        };
        const F k = L::splat(1.0f / 255.0f);
        const uint32_t* const texels = q.texels;
        // The lanes' words from these columns, before blending.
        auto wordsAt = [&](I columns) {
            const F fi = L::toFloat(columns);
            F r, g, b, a, qw;
            if constexpr (kFlat) {
                r = flatR, g = flatG, b = flatB, a = flatA, qw = flatQ;
            } else {
                r = colour[0].at(fi), g = colour[1].at(fi), b = colour[2].at(fi);
                a = colour[3].at(fi), qw = coord[2].at(fi);
            }
            const F sw = coord[0].at(fi), tw = coord[1].at(fi);
            if constexpr (kPerspective) {
                const F toColour = L::div(L::splat(1.0f), coord[3].at(fi));
                r = L::mul(r, toColour);
                g = L::mul(g, toColour);
                b = L::mul(b, toColour);
                a = L::mul(a, toColour);
            }
            const F u = positions(L::div(sw, qw), widthF), v = positions(L::div(tw, qw), heightF);
            I iu, iv, i0, i1, j0, j1;
            const F au = L::sub(u, L::lowerTexel(u, iu)), av = L::sub(v, L::lowerTexel(v, iv));
            L::repeated(iu, width, i0, i1);
            L::repeated(iv, height, j0, j1);
            const I row0 = L::texelRow(j0, width), row1 = L::texelRow(j1, width);
            const I w00 = L::gather(texels, L::iadd(row0, i0));
            const I w10 = L::gather(texels, L::iadd(row0, i1));
            const I w01 = L::gather(texels, L::iadd(row1, i0));
            const I w11 = L::gather(texels, L::iadd(row1, i1));
            auto sampled = [&]<int kShift>() {
                const F top = mix(L::template channel<kShift>(w00),
                                  L::template channel<kShift>(w10), au);
                const F bottom = mix(L::template channel<kShift>(w01),
                                     L::template channel<kShift>(w11), au);
                return L::mul(mix(top, bottom, av), k);
            };
            r = L::mul(r, sampled.template operator()<16>());
            g = L::mul(g, sampled.template operator()<8>());
            b = L::mul(b, sampled.template operator()<0>());
            a = L::mul(a, sampled.template operator()<24>());
            return L::pack(b, g, r, a);
        };
        for (int i = first; i <= last; i += L::kLanes) {
            const I words = wordsAt(L::columns(i));
            uint32_t* const out = pixels + i;
            if (last - i >= L::kLanes - 1) {
                if constexpr (kBlend == Blending::kNone) L::storeWords(out, words);
                else L::storeWords(out, blended(words, L::loadWords(out)));
            } else {
                // The span's ragged end: the lanes past it neither read nor written.
                const int n = last - i + 1;
                I tail = words;
                if constexpr (kBlend != Blending::kNone)
                    tail = blended(words, L::loadFirst(out, n));
                L::storeFirst(out, tail, n);
            }
        }
    }

    template <bool kPerspective, bool kFlat>
    static void blendedSo(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
        const bool over = q.source.mask == 0xFF && q.source.flip == 0 &&
                          q.destination.mask == 0xFF && q.destination.flip == 0xFF;
        if (!q.blend) span<kPerspective, Blending::kNone, kFlat>(q, j, first, last, pixels);
        else if (over) span<kPerspective, Blending::kOver, kFlat>(q, j, first, last, pixels);
        else span<kPerspective, Blending::kFactors, kFlat>(q, j, first, last, pixels);
    }

    // The table's kernel: the pixels [first, last] (first >= 0) of row j.
    static void fill(const TexturedSpan& q, int j, int first, int last, uint32_t* pixels) {
        if (q.perspective) {
            blendedSo<true, false>(q, j, first, last, pixels);
            return;
        }
        bool flat = q.coordDx[2] == 0.0f && q.coordDy[2] == 0.0f;
        for (int k = 0; k < 4; ++k) flat &= q.colourDx[k] == 0.0f && q.colourDy[k] == 0.0f;
        if (flat) blendedSo<false, true>(q, j, first, last, pixels);
        else blendedSo<false, false>(q, j, first, last, pixels);
    }
};

}  // namespace tinygl::soft
