// Points of one pixel and lines of one pixel's width, as GL draws them without antialiasing:
// a point lights the pixel it falls in; a line lights one pixel per column (or row, when it
// is steeper), from its start up to, but not including, its end.
#include <cmath>

#include "platform/tinygl/soft/bands.h"
#include "platform/tinygl/soft/fragment.h"
#include "platform/tinygl/soft/raster.h"

namespace tinygl::soft {
namespace {

bool insideViewport(const Context& c, int x, int y) {
    const Framebuffer& fb = c.fb;
    int glRow = fb.height - 1 - y;
    return x >= 0 && y >= 0 && x < fb.width && y < fb.height && x >= c.viewport[0] &&
           x < c.viewport[0] + c.viewport[2] && glRow >= c.viewport[1] &&
           glRow < c.viewport[1] + c.viewport[3];
}

// One fragment at a pixel, with its attributes already interpolated.
void fragment(Context& c, const Batch& b, int x, int y, const ScreenVertex& v) {
    if (!insideViewport(c, x, y)) return;
    Framebuffer& fb = c.fb;
    ++c.counters.pixelsCovered;
    if (b.depthTest) {
        float& depth = fb.depth[static_cast<size_t>(y) * fb.width + x];
        if (!(v.z < depth)) return;
        depth = v.z;
    }
    float r = v.r * 255, g = v.g * 255, bl = v.b * 255, a = v.a * 255;
    if (b.texture && v.qw != 0) {
        Rgba t = sample(*b.texture, b.texture->magFilter, v.sw / v.qw, v.tw / v.qw);
        constexpr float k = 1.0f / 255.0f;
        r *= t.r * k;
        g *= t.g * k;
        bl *= t.b * k;
        a *= t.a * k;
        ++c.counters.texelLookups;
    }
    uint32_t& pixel = fb.pixels[static_cast<size_t>(y) * fb.stride + x];
    uint32_t word = pack(level(r), level(g), level(bl), level(a));
    pixel = b.blend ? soft::blend(word, pixel, c.blendSrc, c.blendDst) : word;
    ++c.counters.pixelsWritten;
}

ScreenVertex mix(const ScreenVertex& a, const ScreenVertex& p, float t) {
    auto m = [t](float u, float v) { return u + (v - u) * t; };
    ScreenVertex s = a;
    s.x = m(a.x, p.x);
    s.y = m(a.y, p.y);
    s.z = m(a.z, p.z);
    s.r = m(a.r, p.r);
    s.g = m(a.g, p.g);
    s.b = m(a.b, p.b);
    s.a = m(a.a, p.a);
    s.sw = m(a.sw, p.sw);
    s.tw = m(a.tw, p.tw);
    s.qw = m(a.qw, p.qw);
    return s;
}

// The first of `width` samples side by side centred on v: with one sample a pixel, v's own.
int firstOf(float v, int width) {
    return static_cast<int>(std::floor(v - 0.5f * static_cast<float>(width - 1)));
}

}  // namespace

// Where a pixel has several samples, a point covers all of its pixel's worth and a line is a
// pixel wide in samples, as GL draws them multisampled.
void drawPoint(Context& c, const Batch& b, const ScreenVertex& v) {
    if (b.depthTest) depthWrittenAnywhere(c);
    const int x = firstOf(v.x, c.samples.across), y = firstOf(v.y, c.samples.down);
    for (int j = 0; j < c.samples.down; ++j)
        for (int i = 0; i < c.samples.across; ++i) fragment(c, b, x + i, y + j, v);
}

void drawLine(Context& c, const Batch& b, const ScreenVertex& v0, const ScreenVertex& v1) {
    if (b.depthTest) depthWrittenAnywhere(c);
    float dx = v1.x - v0.x, dy = v1.y - v0.y;
    bool xMajor = std::fabs(dx) >= std::fabs(dy);
    float from = xMajor ? v0.x : v0.y, to = xMajor ? v1.x : v1.y;
    float length = to - from;
    if (length == 0) return;
    // Pixel centres along the major axis from the start (inclusive) to the end (exclusive).
    int first, last;
    if (length > 0) {
        first = static_cast<int>(std::ceil(from - 0.5f));
        last = static_cast<int>(std::ceil(to - 0.5f)) - 1;
    } else {
        first = static_cast<int>(std::floor(from - 0.5f));
        last = static_cast<int>(std::floor(to - 0.5f)) + 1;
    }
    int step = length > 0 ? 1 : -1;
    const Framebuffer& fb = c.fb;
    int limit = (xMajor ? fb.width : fb.height) + 1;
    for (int i = first; (step > 0 ? i <= last : i >= last); i += step) {
        if (i < -1 || i > limit) {  // beyond the bitmap: skip ahead to it
            if ((step > 0) == (i < -1)) continue;
            break;
        }
        float t = (static_cast<float>(i) + 0.5f - from) / length;
        ScreenVertex f = mix(v0, v1, t);
        if (xMajor) {
            for (int k = 0, y = firstOf(f.y, c.samples.down); k < c.samples.down; ++k)
                fragment(c, b, i, y + k, f);
        } else {
            for (int k = 0, x = firstOf(f.x, c.samples.across); k < c.samples.across; ++k)
                fragment(c, b, x + k, i, f);
        }
    }
}

}  // namespace tinygl::soft
