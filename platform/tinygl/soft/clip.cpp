// Clipping in homogeneous coordinates, before the divide by w.
#include "platform/tinygl/soft/raster.h"

namespace tinygl::soft {
namespace {

constexpr int kPlanes = 6;

// Signed distance to plane k: inside where it is >= 0. Planes: near, far, then the guard
// band's left, right, bottom, top.
float distance(const Batch& b, const Vertex& v, int k) {
    switch (k) {
    case 0: return v.z + v.w;
    case 1: return v.w - v.z;
    case 2: return v.x - b.guard[0] * v.w;
    case 3: return b.guard[1] * v.w - v.x;
    case 4: return v.y - b.guard[2] * v.w;
    default: return b.guard[3] * v.w - v.y;
    }
}

Vertex lerp(const Vertex& a, const Vertex& p, float t) {
    auto mix = [t](float u, float v) { return u + (v - u) * t; };
    return {mix(a.x, p.x), mix(a.y, p.y), mix(a.z, p.z), mix(a.w, p.w),
            mix(a.r, p.r), mix(a.g, p.g), mix(a.b, p.b), mix(a.a, p.a),
            mix(a.s, p.s), mix(a.t, p.t), mix(a.q, p.q)};
}

}  // namespace

int clipPolygon(const Batch& b, const Vertex* in, int n, Vertex* out) {
    Vertex buffers[2][16];
    const Vertex* src = in;
    int count = n;
    for (int k = 0; k < kPlanes && count > 0; ++k) {
        Vertex* dst = buffers[k & 1];
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            const Vertex& a = src[i];
            const Vertex& p = src[(i + 1) % count];
            float da = distance(b, a, k), dp = distance(b, p, k);
            if (da >= 0) dst[kept++] = a;
            // The new vertex is always made from the inside one, so both polygons sharing the
            // edge get the very same point.
            if ((da >= 0) != (dp >= 0)) {
                dst[kept++] = da >= 0 ? lerp(a, p, da / (da - dp)) : lerp(p, a, dp / (dp - da));
            }
        }
        src = dst;
        count = kept;
    }
    for (int i = 0; i < count; ++i) out[i] = src[i];
    return count;
}

bool clipLine(Vertex& a, Vertex& p) {
    auto d = [](const Vertex& v, int k) {
        switch (k) {
        case 0: return v.z + v.w;
        case 1: return v.w - v.z;
        case 2: return v.x + v.w;
        case 3: return v.w - v.x;
        case 4: return v.y + v.w;
        default: return v.w - v.y;
        }
    };
    for (int k = 0; k < kPlanes; ++k) {
        float da = d(a, k), dp = d(p, k);
        if (da < 0 && dp < 0) return false;
        if (da < 0) a = lerp(p, a, dp / (dp - da));
        else if (dp < 0) p = lerp(a, p, da / (da - dp));
    }
    return true;
}

}  // namespace tinygl::soft
