// Our rasteriser's vertex stage: glBegin works out what the batch needs (the combined matrix,
// lighting, the texture, the guard band) where the state changed since the batch before;
// glVertex keeps each vertex with the current colour (lit) and texture coordinate; glEnd
// transforms the batch's vertices four at a time, tests them against the clipping planes and
// projects them, then assembles the primitives, culls, clips and hands them on.
#include "platform/tinygl/soft/isa/sse2_intrinsics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/tinygl/soft/bands.h"
#include "platform/tinygl/soft/calls.h"
#include "platform/tinygl/soft/kernels/kernel_table.h"
#include "platform/tinygl/soft/raster.h"

namespace tinygl::soft {
namespace {

constexpr float kGuardPixels = 32768.0f;

bool isIdentity(const Mat4& m) {
    Mat4 id = identity();
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != id.m[i]) return false;
    return true;
}

// The eye-space normal of GL's current normal (0, 0, 1), which nothing here can change: its
// z, the cosine towards the first light's default direction (0, 0, 1).
float normalTowardsLight(const Context& c) {
    const float* m = c.stacks[0].back().m;
    // The normal goes by the inverse transpose of the upper 3x3: it is the third row of the
    // inverse, i.e. the cofactors of the third column divided by the determinant.
    float a = m[0], b = m[4], d = m[1], e = m[5], g = m[2], h = m[6];
    float c0 = m[8], f = m[9], i = m[10];
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c0 * (d * h - e * g);
    if (det == 0) return 0;
    float nx = (d * h - e * g) / det, ny = -(a * h - b * g) / det, nz = (a * e - b * d) / det;
    if (c.normalize) {
        float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        return length > 0 ? nz / length : 0;
    }
    return nz;
}

// GL's lighting for what can be set here: the scene's ambient light (0.2) on the ambient
// material, the first light (white, from the viewer's direction) on the diffuse one; the
// other lights are dark and nothing is specular or emissive.
void light(const Context& c, Vertex& v) {
    float diffuseShare = c.lights[0] ? std::max(c.batch.normalFactor, 0.0f) : 0.0f;
    const float* ambient = c.ambient[0];
    const float* diffuse = c.diffuse[0];
    v.r = std::clamp(0.2f * ambient[0] + diffuseShare * diffuse[0], 0.0f, 1.0f);
    v.g = std::clamp(0.2f * ambient[1] + diffuseShare * diffuse[1], 0.0f, 1.0f);
    v.b = std::clamp(0.2f * ambient[2] + diffuseShare * diffuse[2], 0.0f, 1.0f);
    v.a = std::clamp(diffuse[3], 0.0f, 1.0f);
}

// What a pass over a batch's corners keeps in registers: the combined matrix's columns, the
// guard band, and the map from (x/w, y/w, z/w) to the window, for a bitmap of `rows` rows.
struct Pass {
    __m128 m0, m1, m2, m3;
    __m128 guard;
    __m128 bias, scale, offset, rows;

    Pass(const Batch& b, int height)
        : m0(_mm_loadu_ps(b.mvp.m)),
          m1(_mm_loadu_ps(b.mvp.m + 4)),
          m2(_mm_loadu_ps(b.mvp.m + 8)),
          m3(_mm_loadu_ps(b.mvp.m + 12)),
          guard(_mm_loadu_ps(b.guard)),
          bias(_mm_loadu_ps(b.toWindow[0])),
          scale(_mm_loadu_ps(b.toWindow[1])),
          offset(_mm_loadu_ps(b.toWindow[2])),
          rows(_mm_set1_ps(static_cast<float>(height))) {}
};

// Window coordinates of the clip-space vertex v, whose position is p and whose texture
// coordinate is stq = (s, t, q, any): x = vpX + (x/w + 1) vpHalfW, y = rows - (vpY + (y/w + 1)
// vpHalfH), and the depth z/w 0.5 + 0.5, clamped (z/w + 0 is z/w but for -0, which gives the
// same depth).
inline void toScreen(ScreenVertex& s, const Pass& pass, __m128 p, __m128 stq, const Vertex& v) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 invW = _mm_div_ps(one, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    __m128 window = _mm_add_ps(_mm_mul_ps(p, invW), pass.bias);
    window = _mm_add_ps(_mm_mul_ps(window, pass.scale), pass.offset);
    const __m128 fromTop = _mm_sub_ps(pass.rows, window);
    const __m128 depth = _mm_min_ps(one, _mm_max_ps(_mm_setzero_ps(), window));  // as std::clamp
    const __m128 xy = _mm_shuffle_ps(window, fromTop, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128 zw = _mm_shuffle_ps(depth, invW, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_storeu_ps(&s.x, _mm_shuffle_ps(xy, zw, _MM_SHUFFLE(2, 0, 2, 0)));  // x, y, z, 1/w
    _mm_storeu_ps(&s.r, _mm_loadu_ps(&v.r));
    // s/w, t/w, q/w, then s, t, q as given
    const __m128 divided = _mm_mul_ps(stq, invW);
    const __m128 qs = _mm_shuffle_ps(divided, stq, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_storeu_ps(&s.sw, _mm_shuffle_ps(divided, qs, _MM_SHUFFLE(2, 0, 1, 0)));
    s.t = v.t;
    s.q = v.q;
}

// A corner's texture coordinate and its code in one load: (s, t, q, code).
static_assert(offsetof(Corner, code) ==
              offsetof(Corner, clip) + offsetof(Vertex, q) + sizeof(float));
// Four floats stored from a corner's screen.s on end in its slack.
static_assert(offsetof(Corner, slack) ==
              offsetof(Corner, screen) + offsetof(ScreenVertex, q) + sizeof(float));

inline __m128 lanes(const float (&v)[4]) { return _mm_load_ps(v); }

// Four rows in, their columns out.
inline void transpose(__m128& a, __m128& b, __m128& c, __m128& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }

// Corners k[0..4) from object to clip space, with their outcodes, and onto the screen (which
// is of use only where they lie inside all planes). Each lane takes the very operations, in
// the very order, that project() takes for one vertex, so a vertex lands on the same point
// either way. The clip-space positions are stored where keepClip asks, the codes where a
// corner is outside or allCodes asks, the texture coordinates where the batch is textured.
// Returns the lanes (bit per corner) outside some plane.
[[gnu::always_inline]] inline unsigned transformFour(const Batch& b, Corner* k, bool keepClip,
                                                     bool allCodes, bool textured) {
    __m128 x = _mm_loadu_ps(&k[0].clip.x), y = _mm_loadu_ps(&k[1].clip.x),
           z = _mm_loadu_ps(&k[2].clip.x), w = _mm_loadu_ps(&k[3].clip.x);
    transpose(x, y, z, w);
    const float(*m)[4] = b.mvpLanes;
    // Each row summed in the order x, y, z, then the translation.
    __m128 cx =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes(m[0]), x), _mm_mul_ps(lanes(m[4]), y)),
                              _mm_mul_ps(lanes(m[8]), z)),
                   lanes(m[12]));
    __m128 cy =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes(m[1]), x), _mm_mul_ps(lanes(m[5]), y)),
                              _mm_mul_ps(lanes(m[9]), z)),
                   lanes(m[13]));
    __m128 cz =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes(m[2]), x), _mm_mul_ps(lanes(m[6]), y)),
                              _mm_mul_ps(lanes(m[10]), z)),
                   lanes(m[14]));
    __m128 cw =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes(m[3]), x), _mm_mul_ps(lanes(m[7]), y)),
                              _mm_mul_ps(lanes(m[11]), z)),
                   lanes(m[15]));

    // The planes' distances, the very sums clipPolygon measures: near and far, then the guard
    // band's left, bottom, right and top.
    const __m128 zero = _mm_setzero_ps();
    const float(*g)[4] = b.guardLanes;
    const __m128 outNear = _mm_cmplt_ps(_mm_add_ps(cz, cw), zero);
    const __m128 outFar = _mm_cmplt_ps(_mm_sub_ps(cw, cz), zero);
    const __m128 outLeft = _mm_cmplt_ps(_mm_sub_ps(cx, _mm_mul_ps(lanes(g[0]), cw)), zero);
    const __m128 outBottom = _mm_cmplt_ps(_mm_sub_ps(cy, _mm_mul_ps(lanes(g[2]), cw)), zero);
    const __m128 outRight = _mm_cmplt_ps(_mm_sub_ps(_mm_mul_ps(lanes(g[1]), cw), cx), zero);
    const __m128 outTop = _mm_cmplt_ps(_mm_sub_ps(_mm_mul_ps(lanes(g[3]), cw), cy), zero);
    const unsigned outside = static_cast<unsigned>(_mm_movemask_ps(
        _mm_or_ps(_mm_or_ps(_mm_or_ps(outNear, outFar), _mm_or_ps(outLeft, outBottom)),
                  _mm_or_ps(outRight, outTop))));
    if (outside) {
        const int planes[6] = {_mm_movemask_ps(outNear),  _mm_movemask_ps(outFar),
                               _mm_movemask_ps(outLeft),  _mm_movemask_ps(outBottom),
                               _mm_movemask_ps(outRight), _mm_movemask_ps(outTop)};
        for (int i = 0; i < 4; ++i) {
            unsigned code = 0;
            for (int plane = 0; plane < 6; ++plane)
                code |= static_cast<unsigned>(planes[plane] >> i & 1) << plane;
            k[i].code = code;
        }
    } else if (allCodes) {
        k[0].code = k[1].code = k[2].code = k[3].code = 0;
    }

    // x = vpX + (x/w + 1) vpHalfW, y = rows - (vpY + (y/w + 1) vpHalfH), and the depth
    // z/w 0.5 + 0.5, clamped (z/w + 0 is z/w but for -0, which gives the same depth).
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const float(*v)[4] = b.windowLanes;
    const __m128 invW = _mm_div_ps(one, cw);
    __m128 sx = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(cx, invW), one), lanes(v[0])),
                           lanes(v[2]));
    __m128 sy = _mm_sub_ps(
        lanes(v[4]),
        _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(cy, invW), one), lanes(v[1])), lanes(v[3])));
    __m128 sz = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(cz, invW), zero), half), half);
    sz = _mm_min_ps(one, _mm_max_ps(zero, sz));  // as std::clamp
    __m128 sw = invW;
    transpose(sx, sy, sz, sw);
    _mm_storeu_ps(&k[0].screen.x, sx);
    _mm_storeu_ps(&k[1].screen.x, sy);
    _mm_storeu_ps(&k[2].screen.x, sz);
    _mm_storeu_ps(&k[3].screen.x, sw);
    // The colours as GL clamps them: min(1, max(0, v)) lane by lane is std::clamp(v, 0, 1),
    // NaN and -0 alike; lit ones are clamped already, and stay as they are.
    for (int i = 0; i < 4; ++i) {
        const __m128 rgba = _mm_min_ps(one, _mm_max_ps(zero, _mm_loadu_ps(&k[i].clip.r)));
        _mm_storeu_ps(&k[i].screen.r, rgba);
        if (keepClip) _mm_storeu_ps(&k[i].clip.r, rgba);
    }

    if (textured) {
        // (s, t, q, code) times 1/w gives s/w, t/w, q/w and a lane that s, t, q as given,
        // stored after it, replace (the code going to the slack).
        const __m128 stq[4] = {_mm_loadu_ps(&k[0].clip.s), _mm_loadu_ps(&k[1].clip.s),
                               _mm_loadu_ps(&k[2].clip.s), _mm_loadu_ps(&k[3].clip.s)};
        _mm_storeu_ps(&k[0].screen.sw,
                      _mm_mul_ps(stq[0], _mm_shuffle_ps(invW, invW, _MM_SHUFFLE(0, 0, 0, 0))));
        _mm_storeu_ps(&k[1].screen.sw,
                      _mm_mul_ps(stq[1], _mm_shuffle_ps(invW, invW, _MM_SHUFFLE(1, 1, 1, 1))));
        _mm_storeu_ps(&k[2].screen.sw,
                      _mm_mul_ps(stq[2], _mm_shuffle_ps(invW, invW, _MM_SHUFFLE(2, 2, 2, 2))));
        _mm_storeu_ps(&k[3].screen.sw,
                      _mm_mul_ps(stq[3], _mm_shuffle_ps(invW, invW, _MM_SHUFFLE(3, 3, 3, 3))));
        for (int i = 0; i < 4; ++i) _mm_storeu_ps(&k[i].screen.s, stq[i]);
    }

    if (keepClip) {
        transpose(cx, cy, cz, cw);
        _mm_storeu_ps(&k[0].clip.x, cx);
        _mm_storeu_ps(&k[1].clip.x, cy);
        _mm_storeu_ps(&k[2].clip.x, cz);
        _mm_storeu_ps(&k[3].clip.x, cw);
    }
    return outside;
}

// Every corner of the batch, four at a time: the storage past the count is the batch's own,
// so the last four may run past it. Returns whether some corner lies outside a plane.
[[gnu::always_inline]] inline bool transformCornersHere(Batch& b) {
    Corner* k = b.corners.data();
    const size_t n = b.count;
    const bool keepClip = b.mode == GL_POINTS || b.mode == GL_LINES;
    const bool textured = b.texture != nullptr;
    // Triangles of a plain batch ask no code of a corner unless one is outside.
    const bool allCodes = !b.plain || b.mode < GL_TRIANGLES;
    unsigned outside = 0;
    for (size_t i = 0; i < n; i += 4) {
        const unsigned here = transformFour(b, k + i, keepClip, allCodes, textured);
        outside |= n - i >= 4 ? here : here & ((1u << (n - i)) - 1);
    }
    if (outside && !keepClip)  // the clipped corners need their clip-space positions after all
        for (size_t i = 0; i < n; i += 4) transformFour(b, k + i, true, true, textured);
    return outside != 0;
}

// The colour and texture coordinate of a vertex where lighting is on or the texture matrix
// is not the identity.
void litOrMapped(const Context& c, Vertex& v) {
    const Batch& b = c.batch;
    if (b.lit) light(c, v);
    else _mm_storeu_ps(&v.r, _mm_load_ps(c.colour));
    const float* tc = c.texCoord;
    if (b.textureIdentity) {
        v.s = tc[0];
        v.t = tc[1];
        v.q = tc[3];
    } else {
        const float* t = b.textureMatrix.m;
        v.s = t[0] * tc[0] + t[4] * tc[1] + t[8] * tc[2] + t[12] * tc[3];
        v.t = t[1] * tc[0] + t[5] * tc[1] + t[9] * tc[2] + t[13] * tc[3];
        v.q = t[3] * tc[0] + t[7] * tc[1] + t[11] * tc[2] + t[15] * tc[3];
    }
}

bool frontFacing(const ScreenVertex* v, int n) {
    // Rows count downwards: GL's counter-clockwise front turns clockwise here.
    float area = 0;
    for (int i = 0; i < n; ++i) {
        const ScreenVertex& a = v[i];
        const ScreenVertex& p = v[i + 1 < n ? i + 1 : 0];
        area += a.x * p.y - p.x * a.y;
    }
    return area < 0;
}

// The same sum for a triangle, its corners where they lie.
bool frontFacing(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
    float area = v0.x * v1.y - v1.x * v0.y;
    area += v1.x * v2.y - v2.x * v1.y;
    area += v2.x * v0.y - v0.x * v2.y;
    return area < 0;
}

void withColourOf(ScreenVertex& v, const ScreenVertex& provoking) {
    v.r = provoking.r;
    v.g = provoking.g;
    v.b = provoking.b;
    v.a = provoking.a;
}

// The batch's state, queued once for the triangles it draws where they wait for the bands.
inline void queueDrawState(Context& c) {
    Batch& b = c.batch;
    if (c.bands && (c.states.empty() || !b.drawQueued)) {
        c.states.push_back(b.draw);
        b.drawQueued = true;
    }
}

// A new entry of the queue, drawn with the state of its batch (queued first); its corners
// are the caller's to set.
inline QueuedShape& queued(Context& c, Queued kind) {
    QueuedShape& e = c.queue.emplace_back();
    e.state = static_cast<uint32_t>(c.states.size() - 1);
    e.kind = kind;
    return e;
}

[[gnu::noinline]] void queue(Context& c, const ScreenVertex& v0, const ScreenVertex& v1,
                             const ScreenVertex& v2) {
    QueuedShape& e = queued(c, Queued::triangle);
    e.v[0] = v0;
    e.v[1] = v1;
    e.v[2] = v2;
}

// A filled triangle goes to the pixels at once, or waits for the frame's bands.
inline void fill(Context& c, const ScreenVertex& v0, const ScreenVertex& v1,
                 const ScreenVertex& v2) {
    if (c.bands) queue(c, v0, v1, v2);
    else fillTriangle(c.fb, c.batch.draw, c.counters, v0, v1, v2, 0, c.fb.height);
}

void rasterise(Context& c, const ScreenVertex* s, int count) {
    const Batch& b = c.batch;
    bool front = frontFacing(s, count);
    if (b.cull && !front) return;
    GLenum mode = front ? b.frontMode : b.backMode;
    if (mode == GL_FILL) {
        for (int i = 1; i + 1 < count; ++i) fill(c, s[0], s[i], s[i + 1]);
        return;
    }
    flush(c);  // lines and points are drawn at once, after the triangles before them
    if (mode == GL_LINE) {
        for (int i = 0; i < count; ++i) drawLine(c, b, s[i], s[i + 1 < count ? i + 1 : 0]);
    } else {
        for (int i = 0; i < count; ++i) drawPoint(c, b, s[i]);
    }
}

void polygon(Context& c, const int* corners, int n, int provoking);

// A triangle that is clipped, flat, culled or not filled: the whole way.
[[gnu::noinline]] void anyTriangle(Context& c, int i0, int i1, int i2, int provoking) {
    const Batch& b = c.batch;
    const Corner* k = b.corners.data();
    if ((k[i0].code | k[i1].code | k[i2].code) || b.flat) {
        const int t[3] = {i0, i1, i2};
        return polygon(c, t, 3, provoking);
    }
    ++c.counters.triangles;
    const ScreenVertex &v0 = k[i0].screen, &v1 = k[i1].screen, &v2 = k[i2].screen;
    bool front = frontFacing(v0, v1, v2);
    if (b.cull && !front) return;
    if ((front ? b.frontMode : b.backMode) == GL_FILL) return fill(c, v0, v1, v2);
    const ScreenVertex s[3] = {v0, v1, v2};
    rasterise(c, s, 3);
}

// One triangle given by its corners' places in the batch. Where all three lie inside every
// plane, the shading is smooth and both faces are filled, none culled, their projected
// corners go on as they are, without asking which face shows.
inline void triangle(Context& c, int i0, int i1, int i2, int provoking) {
    const Corner* k = c.batch.corners.data();
    if (c.batch.plain && !(k[i0].code | k[i1].code | k[i2].code)) {
        ++c.counters.triangles;
        return fill(c, k[i0].screen, k[i1].screen, k[i2].screen);
    }
    anyTriangle(c, i0, i1, i2, provoking);
}

// One polygon (a triangle or a quad) given by its corners' places in the batch, with its
// provoking vertex for flat shading.
void polygon(Context& c, const int* corners, int n, int provoking) {
    Batch& b = c.batch;
    if (n == 4 && b.frontMode == GL_FILL && b.backMode == GL_FILL) {
        // Filled, a quad is two triangles, split as Mesa splits it (along the second and the
        // last corner), so colours that do not lie in one plane shade the same in both.
        triangle(c, corners[0], corners[1], corners[3], provoking);
        triangle(c, corners[1], corners[2], corners[3], provoking);
        return;
    }
    c.counters.triangles += static_cast<uint64_t>(n - 2);
    const Corner* k = b.corners.data();
    unsigned all = ~0u, any = 0;
    for (int i = 0; i < n; ++i) {
        all &= k[corners[i]].code;
        any |= k[corners[i]].code;
    }
    if (all) return;  // wholly outside one plane
    ScreenVertex s[16];
    int count = n;
    if (!any) {
        for (int i = 0; i < n; ++i) {
            s[i] = k[corners[i]].screen;
            if (b.flat) withColourOf(s[i], k[provoking].screen);
        }
    } else {
        Vertex in[4], clipped[16];
        for (int i = 0; i < n; ++i) in[i] = k[corners[i]].clip;
        count = clipPolygon(b, in, n, clipped);
        if (count < 3) return;
        for (int i = 0; i < count; ++i) {
            s[i] = project(b, c.fb, clipped[i]);
            if (b.flat) withColourOf(s[i], k[provoking].screen);
        }
    }
    rasterise(c, s, count);
}

void line(Context& c, const Vertex& a, const Vertex& p) {
    Vertex from = a, to = p;
    if (c.batch.flat) {
        from.r = to.r;
        from.g = to.g;
        from.b = to.b;
        from.a = to.a;
    }
    if (!clipLine(from, to)) return;
    flush(c);
    drawLine(c, c.batch, project(c.batch, c.fb, from), project(c.batch, c.fb, to));
}

void point(Context& c, const Vertex& v) {
    if (std::fabs(v.x) > v.w || std::fabs(v.y) > v.w || std::fabs(v.z) > v.w) return;
    flush(c);
    drawPoint(c, c.batch, project(c.batch, c.fb, v));
}

void assemble(Context& c) {
    Batch& b = c.batch;
    const Corner* k = b.corners.data();
    const int n = static_cast<int>(b.count);
    switch (b.mode) {
    case GL_POINTS:
        for (int i = 0; i < n; ++i) point(c, k[i].clip);
        break;
    case GL_LINES:
        for (int i = 0; i + 1 < n; i += 2) line(c, k[i].clip, k[i + 1].clip);
        break;
    case GL_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3) triangle(c, i, i + 1, i + 2, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        // Every other triangle is turned back, so all keep the strip's winding.
        for (int i = 0; i + 2 < n; ++i) triangle(c, i + (i & 1), i + 1 - (i & 1), i + 2, i + 2);
        break;
    case GL_TRIANGLE_FAN:
        for (int i = 1; i + 1 < n; ++i) triangle(c, 0, i, i + 1, i + 1);
        break;
    case GL_QUADS:
        for (int i = 0; i + 3 < n; i += 4) {
            const int q[4] = {i, i + 1, i + 2, i + 3};
            polygon(c, q, 4, i + 3);
        }
        break;
    }
}

// The triangles of a batch whose corners all lie inside every plane, shaded smoothly with
// both faces filled and none culled: they go on as triangle() would pass them, with no
// question asked of each.
[[gnu::always_inline]] inline void plainTriangles(Context& c) {
    Batch& b = c.batch;
    const Corner* k = b.corners.data();
    const int n = static_cast<int>(b.count);
    switch (b.mode) {
    case GL_TRIANGLES:
        c.counters.triangles += static_cast<uint64_t>(n / 3);
        for (int i = 0; i + 2 < n; i += 3) fill(c, k[i].screen, k[i + 1].screen, k[i + 2].screen);
        break;
    case GL_TRIANGLE_STRIP:
        if (n < 3) break;
        c.counters.triangles += static_cast<uint64_t>(n - 2);
        for (int i = 0; i + 2 < n; i += 2) {
            fill(c, k[i].screen, k[i + 1].screen, k[i + 2].screen);
            if (i + 3 < n) fill(c, k[i + 2].screen, k[i + 1].screen, k[i + 3].screen);
        }
        break;
    case GL_TRIANGLE_FAN:
        if (n < 3) break;
        c.counters.triangles += static_cast<uint64_t>(n - 2);
        for (int i = 1; i + 1 < n; ++i) fill(c, k[0].screen, k[i].screen, k[i + 1].screen);
        break;
    case GL_QUADS:
        // split as polygon() splits a filled quad
        c.counters.triangles += static_cast<uint64_t>(n / 4 * 2);
        for (int i = 0; i + 3 < n; i += 4) {
            fill(c, k[i].screen, k[i + 1].screen, k[i + 3].screen);
            fill(c, k[i + 1].screen, k[i + 2].screen, k[i + 3].screen);
        }
        break;
    }
}

// A batch with its corners given, onto a bitmap and through a viewport that are there.
[[gnu::always_inline]] inline void drawBatchHere(Context& c) {
    Batch& b = c.batch;
    const bool outside = transformCornersHere(b);
    queueDrawState(c);
    if (!outside && b.plain && b.mode >= GL_TRIANGLES) plainTriangles(c);
    else assemble(c);
}

// The same in AVX's encoding where the CPU has it, the very operations with fewer
// instructions: three operands spare the register copies SSE's two need.
#if defined(__x86_64__)
[[gnu::target("avx"), gnu::noinline]] void drawBatchAvx(Context& c) { drawBatchHere(c); }
#else
[[gnu::noinline]] void drawBatchAvx(Context& c) { drawBatchHere(c); }  // never: no AVX here
#endif
[[gnu::noinline]] void drawBatchSse(Context& c) { drawBatchHere(c); }

// A cell with a corner outside a plane: the whole way.
[[gnu::noinline]] void cellClipped(Context& c) {
    Batch& b = c.batch;
    transformFour(b, b.corners.data(), true, true, b.texture != nullptr);
    assemble(c);
}

// The landscape's cell, one strip of four corners in a plain batch drawn on this thread: its
// two triangles straight to the filler where no corner is outside a plane.
[[gnu::always_inline]] inline void cellHere(Context& c) {
    Batch& b = c.batch;
    Corner* k = b.corners.data();
    queueDrawState(c);
    if (transformFour(b, k, false, false, b.texture != nullptr)) return cellClipped(c);
    c.counters.triangles += 2;
    if (!c.bands)
        return fillCell(c.fb, b.draw, c.counters, k[0].screen, k[1].screen, k[2].screen,
                        k[3].screen, 0, c.fb.height);
    QueuedShape& e = queued(c, Queued::cell);
    for (int i = 0; i < 4; ++i) e.v[i] = k[i].screen;
}

#if defined(__x86_64__)
[[gnu::target("avx"), gnu::noinline]] void cellAvx(Context& c) { cellHere(c); }
#else
[[gnu::noinline]] void cellAvx(Context& c) { cellHere(c); }            // never: no AVX here
#endif
[[gnu::noinline]] void cellSse(Context& c) { cellHere(c); }

}  // namespace

// What the batches take from the state, worked out again after any call that may change it.
void deriveBatch(Context& c) {
    Batch& b = c.batch;
    b.mvp = multiply(c.stacks[1].back(), c.stacks[0].back());
    b.textureMatrix = c.stacks[2].back();
    b.textureIdentity = isIdentity(b.textureMatrix);
    b.lit = c.lighting;
    b.normalFactor = c.lighting ? normalTowardsLight(c) : 0;
    b.texture = c.texture2D && complete(*c.boundObject) ? c.boundObject : nullptr;
    b.depthTest = c.depthTest;
    b.blend = c.blend && !(c.blendSrc == GL_ONE && c.blendDst == GL_ZERO);
    b.draw.texture = b.texture;
    b.draw.kernels = &kernelsInUse();
    b.avx = simdAvx();
    b.draw.depthTest = b.depthTest;
    b.draw.blend = b.blend;
    b.draw.blendSrc = c.blendSrc;
    b.draw.blendDst = c.blendDst;
    b.drawQueued = false;
    b.cull = c.cullFace;
    b.flat = c.shadeModel == GL_FLAT;
    b.frontMode = c.polygonFront;
    b.backMode = c.polygonBack;
    b.plain = !b.flat && !b.cull && b.frontMode == GL_FILL && b.backMode == GL_FILL;

    for (int i = 0; i < 4; ++i) b.draw.viewport[i] = c.viewport[i];
    b.vpX = static_cast<float>(c.viewport[0]);
    b.vpY = static_cast<float>(c.viewport[1]);
    b.vpHalfW = static_cast<float>(c.viewport[2]) * 0.5f;
    b.vpHalfH = static_cast<float>(c.viewport[3]) * 0.5f;
    // The guard band: window coordinates within +-32768 keep the edge functions exact.
    float hw = std::max(b.vpHalfW, 0.5f), hh = std::max(b.vpHalfH, 0.5f);
    b.guard[0] = (-kGuardPixels - b.vpX) / hw - 1;
    b.guard[1] = (kGuardPixels - b.vpX) / hw - 1;
    b.guard[2] = (-kGuardPixels - b.vpY) / hh - 1;
    b.guard[3] = (kGuardPixels - b.vpY) / hh - 1;
    const float toWindow[3][4] = {{1, 1, 0, 0},
                                  {b.vpHalfW, b.vpHalfH, 0.5f, 0},
                                  {b.vpX, b.vpY, 0.5f, 0}};
    std::memcpy(b.toWindow, toWindow, sizeof toWindow);
    auto splat = [](float(&lanes)[4], float v) { lanes[0] = lanes[1] = lanes[2] = lanes[3] = v; };
    for (int i = 0; i < 16; ++i) splat(b.mvpLanes[i], b.mvp.m[i]);
    for (int i = 0; i < 4; ++i) splat(b.guardLanes[i], b.guard[i]);
    const float window[5] = {b.vpHalfW, b.vpHalfH, b.vpX, b.vpY, static_cast<float>(c.fb.height)};
    for (int i = 0; i < 5; ++i) splat(b.windowLanes[i], window[i]);
    b.drawable = c.fb.pixels && c.viewport[2] > 0 && c.viewport[3] > 0;
    b.quickLimit = b.lit || !b.textureIdentity ? b.corners.data()
                                               : b.corners.data() + b.corners.size();
    // Every batch starts here after a frame is finished: the first to draw into the bitmap
    // since it was last shown waits for the server to have read it.
    if (b.drawable) awaitBoundPixels(c);
    c.batchStale = false;
}

ScreenVertex project(const Batch& b, const Framebuffer& fb, const Vertex& v) {
    ScreenVertex s;
    toScreen(s, Pass(b, fb.height), _mm_loadu_ps(&v.x), _mm_setr_ps(v.s, v.t, v.q, 0), v);
    return s;
}

void refuseBegin(Context& c, GLenum) { setError(c, c.inBegin ? kInvalidOperation : kInvalidEnum); }

// Outside glBegin/glEnd, where the batch's storage is full, and where a vertex is lit or its
// texture coordinate mapped.
void vertexTheLongWay(Context& c, float x, float y, float z) {
    if (!c.inBegin) return;  // GL leaves a vertex outside glBegin/glEnd undefined: none drawn
    Batch& b = c.batch;
    const bool quick = !b.lit && b.textureIdentity;
    size_t count = static_cast<size_t>(b.next - b.corners.data());
    if (count == b.corners.size()) {
        b.corners.resize(std::max<size_t>(64, b.corners.size() * 2));
        b.quickLimit = quick ? b.corners.data() + b.corners.size() : b.corners.data();
    }
    Corner* k = b.corners.data() + count;
    b.next = k + 1;
    b.limit = quick ? b.quickLimit : b.next;
    Vertex& v = k->clip;
    v.x = x;
    v.y = y;
    v.z = z;
    if (!quick) return litOrMapped(c, v);
    _mm_storeu_ps(&v.r, _mm_load_ps(c.colour));
    _mm_storeu_ps(&v.s, _mm_load_ps(c.texCoordSTQ));
}

void refuseEnd(Context& c) { setError(c, kInvalidOperation); }

void drawBatch(Context& c) {
    const Batch& b = c.batch;
    if (b.count == 4 && b.mode == GL_TRIANGLE_STRIP && b.plain)
        return b.avx ? cellAvx(c) : cellSse(c);
    return b.avx ? drawBatchAvx(c) : drawBatchSse(c);
}

}  // namespace tinygl::soft
