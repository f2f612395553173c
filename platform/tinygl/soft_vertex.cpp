// Our rasteriser's vertex stage: glBegin works out once what the batch needs (the combined
// matrix, lighting, the texture, the guard band), glVertex transforms and lights each vertex
// as it comes, glEnd assembles the primitives, culls, clips and hands them on.
#include <algorithm>
#include <cmath>

#include "platform/tinygl/soft_bands.h"
#include "platform/tinygl/soft_calls.h"
#include "platform/tinygl/soft_raster.h"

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

bool frontFacing(const ScreenVertex* v, int n) {
    // Rows count downwards: GL's counter-clockwise front turns clockwise here.
    float area = 0;
    for (int i = 0; i < n; ++i) {
        const ScreenVertex& a = v[i];
        const ScreenVertex& p = v[(i + 1) % n];
        area += a.x * p.y - p.x * a.y;
    }
    return area < 0;
}

void withColourOf(ScreenVertex& v, const Vertex& provoking) {
    v.r = provoking.r;
    v.g = provoking.g;
    v.b = provoking.b;
    v.a = provoking.a;
}

void rasterise(Context& c, const ScreenVertex* s, int count) {
    const Batch& b = c.batch;
    bool front = frontFacing(s, count);
    if (b.cull && !front) return;
    GLenum mode = front ? b.frontMode : b.backMode;
    if (mode == GL_FILL) {
        for (int i = 1; i + 1 < count; ++i) {
            if (c.bands) c.queue.push_back({{s[0], s[i], s[i + 1]}, static_cast<uint32_t>(c.states.size() - 1)});
            else fillTriangle(c.fb, b.draw, c.counters, s[0], s[i], s[i + 1], 0, c.fb.height);
        }
        return;
    }
    flush(c);  // lines and points are drawn at once, after the triangles before them
    if (mode == GL_LINE) {
        for (int i = 0; i < count; ++i) drawLine(c, b, s[i], s[(i + 1) % count]);
    } else {
        for (int i = 0; i < count; ++i) drawPoint(c, b, s[i]);
    }
}

// One polygon (a triangle or a quad) given by its vertices' places in the batch, with its
// provoking vertex for flat shading.
void polygon(Context& c, const int* corners, int n, int provoking) {
    Batch& b = c.batch;
    if (n == 4 && b.frontMode == GL_FILL && b.backMode == GL_FILL) {
        // Filled, a quad is two triangles, split as Mesa splits it (along the second and the
        // last corner), so colours that do not lie in one plane shade the same in both.
        const int first[3] = {corners[0], corners[1], corners[3]};
        const int second[3] = {corners[1], corners[2], corners[3]};
        polygon(c, first, 3, provoking);
        polygon(c, second, 3, provoking);
        return;
    }
    c.counters.triangles += static_cast<uint64_t>(n - 2);
    unsigned all = ~0u, any = 0;
    for (int i = 0; i < n; ++i) {
        all &= b.codes[corners[i]];
        any |= b.codes[corners[i]];
    }
    if (all) return;  // wholly outside one plane
    ScreenVertex s[16];
    int count = n;
    if (!any) {
        for (int i = 0; i < n; ++i) {
            s[i] = b.screen[corners[i]];
            if (b.flat) withColourOf(s[i], b.vertices[provoking]);
        }
    } else {
        Vertex in[4], clipped[16];
        for (int i = 0; i < n; ++i) in[i] = b.vertices[corners[i]];
        count = clipPolygon(b, in, n, clipped);
        if (count < 3) return;
        for (int i = 0; i < count; ++i) {
            s[i] = project(b, c.fb, clipped[i]);
            if (b.flat) withColourOf(s[i], b.vertices[provoking]);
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
    const std::vector<Vertex>& v = b.vertices;
    const int n = static_cast<int>(v.size());
    b.codes.resize(v.size());
    b.screen.resize(v.size());
    for (int i = 0; i < n; ++i) {
        b.codes[i] = outcode(b, v[i]);
        if (!b.codes[i]) b.screen[i] = project(b, c.fb, v[i]);
    }
    switch (b.mode) {
    case GL_POINTS:
        for (int i = 0; i < n; ++i) point(c, v[i]);
        break;
    case GL_LINES:
        for (int i = 0; i + 1 < n; i += 2) line(c, v[i], v[i + 1]);
        break;
    case GL_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3) {
            const int t[3] = {i, i + 1, i + 2};
            polygon(c, t, 3, i + 2);
        }
        break;
    case GL_TRIANGLE_STRIP:
        // Every other triangle is turned back, so all keep the strip's winding.
        for (int i = 0; i + 2 < n; ++i) {
            const int t[3] = {i + (i & 1), i + 1 - (i & 1), i + 2};
            polygon(c, t, 3, i + 2);
        }
        break;
    case GL_TRIANGLE_FAN:
        for (int i = 1; i + 1 < n; ++i) {
            const int t[3] = {0, i, i + 1};
            polygon(c, t, 3, i + 1);
        }
        break;
    case GL_QUADS:
        for (int i = 0; i + 3 < n; i += 4) {
            const int q[4] = {i, i + 1, i + 2, i + 3};
            polygon(c, q, 4, i + 3);
        }
        break;
    }
}

}  // namespace

ScreenVertex project(const Batch& b, const Framebuffer& fb, const Vertex& v) {
    float invW = 1.0f / v.w;
    ScreenVertex s;
    s.x = b.vpX + (v.x * invW + 1) * b.vpHalfW;
    s.y = static_cast<float>(fb.height) - (b.vpY + (v.y * invW + 1) * b.vpHalfH);
    s.z = std::clamp(v.z * invW * 0.5f + 0.5f, 0.0f, 1.0f);
    s.invW = invW;
    s.r = v.r;
    s.g = v.g;
    s.b = v.b;
    s.a = v.a;
    s.sw = v.s * invW;
    s.tw = v.t * invW;
    s.qw = v.q * invW;
    s.s = v.s;
    s.t = v.t;
    s.q = v.q;
    return s;
}

void begin(Context& c, GLenum mode) {
    if (c.inBegin) return setError(c, kInvalidOperation);
    if (mode != GL_POINTS && mode != GL_LINES && mode != GL_TRIANGLES &&
        mode != GL_TRIANGLE_STRIP && mode != GL_TRIANGLE_FAN && mode != GL_QUADS)
        return setError(c, kInvalidEnum);
    c.inBegin = true;
    Batch& b = c.batch;
    b.mode = mode;
    b.vertices.clear();
    b.mvp = multiply(c.stacks[1].back(), c.stacks[0].back());
    b.textureMatrix = c.stacks[2].back();
    b.textureIdentity = isIdentity(b.textureMatrix);
    b.lit = c.lighting;
    b.normalFactor = c.lighting ? normalTowardsLight(c) : 0;
    b.texture = nullptr;
    if (c.texture2D) {
        const Texture& t = c.textures[c.boundTexture];
        if (complete(t)) b.texture = &t;
    }
    b.depthTest = c.depthTest;
    b.blend = c.blend && !(c.blendSrc == GL_ONE && c.blendDst == GL_ZERO);
    b.draw.texture = b.texture;
    b.draw.depthTest = b.depthTest;
    b.draw.blend = b.blend;
    b.draw.blendSrc = c.blendSrc;
    b.draw.blendDst = c.blendDst;
    for (int i = 0; i < 4; ++i) b.draw.viewport[i] = c.viewport[i];
    b.cull = c.cullFace;
    b.flat = c.shadeModel == GL_FLAT;
    b.frontMode = c.polygonFront;
    b.backMode = c.polygonBack;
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
}

void vertex(Context& c, float x, float y, float z) {
    if (!c.inBegin) return;  // GL leaves a vertex outside glBegin/glEnd undefined: none drawn
    const float* m = c.batch.mvp.m;
    Vertex v;
    v.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    v.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    v.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    v.w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (c.batch.lit) {
        light(c, v);
    } else {
        v.r = std::clamp(c.colour[0], 0.0f, 1.0f);
        v.g = std::clamp(c.colour[1], 0.0f, 1.0f);
        v.b = std::clamp(c.colour[2], 0.0f, 1.0f);
        v.a = std::clamp(c.colour[3], 0.0f, 1.0f);
    }
    const float* tc = c.texCoord;
    if (c.batch.textureIdentity) {
        v.s = tc[0];
        v.t = tc[1];
        v.q = tc[3];
    } else {
        const float* t = c.batch.textureMatrix.m;
        v.s = t[0] * tc[0] + t[4] * tc[1] + t[8] * tc[2] + t[12] * tc[3];
        v.t = t[1] * tc[0] + t[5] * tc[1] + t[9] * tc[2] + t[13] * tc[3];
        v.q = t[3] * tc[0] + t[7] * tc[1] + t[11] * tc[2] + t[15] * tc[3];
    }
    c.batch.vertices.push_back(v);
}

void end(Context& c) {
    if (!c.inBegin) return setError(c, kInvalidOperation);
    c.inBegin = false;
    if (c.fb.pixels && c.viewport[2] > 0 && c.viewport[3] > 0) {
        if (c.bands) c.states.push_back(c.batch.draw);
        assemble(c);
    }
    c.batch.vertices.clear();
}

}  // namespace tinygl::soft
