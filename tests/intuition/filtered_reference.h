// What a filtered (bilinear) scaling should show, worked out in floating point independently of
// the scaler's integer steps: output pixel x of a picture fitted at offset..offset+extent
// samples area coordinate (x - offset + 0.5) * area / extent - 0.5 and blends the four pixels
// around it, the part [first, first + count) of each axis repeating its edge pixels.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>

struct FilterAxis {
    int i0, i1;
    double weight;  // of i1
};

inline FilterAxis filterAxis(int x, int area, int offset, int extent, int first, int count) {
    double s = (x - offset + 0.5) * area / extent - 0.5;
    double s0 = std::floor(s);
    auto clamp = [&](double i) {
        return std::clamp(static_cast<int>(i), first, first + count - 1);
    };
    return {clamp(s0), clamp(s0 + 1), s - s0};
}

// 0xRRGGBB blended from pixel(ax, ay), which gives 0xRRGGBB of an area pixel.
template <typename Pixel>
unsigned filteredReference(const FilterAxis& h, const FilterAxis& v, Pixel pixel) {
    unsigned out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        auto c = [&](int ax, int ay) {
            return static_cast<double>((pixel(ax, ay) >> shift) & 0xFF);
        };
        double top = c(h.i0, v.i0) * (1 - h.weight) + c(h.i1, v.i0) * h.weight;
        double bottom = c(h.i0, v.i1) * (1 - h.weight) + c(h.i1, v.i1) * h.weight;
        out |= static_cast<unsigned>(std::lround(top * (1 - v.weight) + bottom * v.weight))
               << shift;
    }
    return out;
}

// Every channel within `tolerance` of the other's.
inline bool channelsClose(unsigned a, unsigned b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The integer filter rounds twice and weighs in 1/256 steps: this far from the exact blend.
constexpr int kFilterTolerance = 3;
