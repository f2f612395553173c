// Points of one pixel and lines of one pixel's width, as GL draws them without antialiasing:
// a point lights the pixel it falls in; a line lights one pixel per column (or row, when it
// is steeper), from its start up to, but not including, its end.
#include <cmath>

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

}  // namespace

void drawPoint(Context& c, const Batch& b, const ScreenVertex& v) {
    fragment(c, b, static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y)), v);
}

void drawLine(Context& c, const Batch& b, const ScreenVertex& v0, const ScreenVertex& v1) {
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
        int x = xMajor ? i : static_cast<int>(std::floor(f.x));
        int y = xMajor ? static_cast<int>(std::floor(f.y)) : i;
        fragment(c, b, x, y, f);
    }
}

}  // namespace tinygl::soft
