// Filling one triangle. Vertices are snapped to 1/256 of a pixel and the three edge functions
// are exact integers, with the top-left rule deciding pixels whose centre lies on an edge: two
// triangles sharing an edge cover every pixel along it exactly once. As a triangle is convex,
// the pixels it covers in a row are one span; the walker lists each row's span, both edges'
// ends stepped from row to row in one vector without a division or branch. Plain spans (no
// texture lookups, no blending) go to the span kernels (soft/kernels/plain_rows.h), the picture
// layer's textured ones four pixels at a time (soft/kernels/textured_rows.h), the rest a pixel at a
// time here; every way gives the same bits.
#include "platform/tinygl/soft/isa/sse2_intrinsics.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/tinygl/soft/fragment.h"
#include "platform/tinygl/soft/kernels/kernel_table.h"
#include "platform/tinygl/soft/kernels/textured_rows.h"
#include "platform/tinygl/soft/raster.h"

namespace tinygl::soft {
namespace {

constexpr int kSubBits = 8;
constexpr int64_t kOne = 1 << kSubBits;
constexpr int64_t kEdgeColumns = 16;  // wider ones waste more lanes than the spans cost

// An attribute over the screen: value at the first pixel centre of the box, and per pixel.
struct Plane {
    float base, dx, dy;
    float at(int i, int j) const {
        return base + dx * static_cast<float>(i) + dy * static_cast<float>(j);
    }
};

struct Setup {
    float x0, y0, x10, y10, x20, y20, invArea;  // snapped positions, pixels
    float px, py;                               // the box's first pixel centre
};

// Four attributes' planes at once, each lane on its own.
struct Planes4 {
    Lanes4 base, dx, dy;
    Plane lane(int k) const { return {base[k], dx[k], dy[k]}; }
};

Planes4 planes(const Setup& st, Lanes4 f0, Lanes4 f1, Lanes4 f2) {
    const Lanes4 d1 = f1 - f0, d2 = f2 - f0;
    const Lanes4 dx = (d1 * st.y20 - d2 * st.y10) * st.invArea;
    const Lanes4 dy = (d2 * st.x10 - d1 * st.x20) * st.invArea;
    return {f0 + dx * (st.px - st.x0) + dy * (st.py - st.y0), dx, dy};
}

inline bool allEqual(Lanes4 a, Lanes4 b) { return _mm_movemask_ps(_mm_cmpeq_ps(a, b)) == 0xF; }

// Whether three corners have the same texture coordinate (s, t, q). Without a branch, and
// field by field: a wider load would straddle the vertex stage's recent stores, which the CPU
// cannot forward to it.
inline bool sameCoordinate(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    return (a.s == b.s) & (a.s == c.s) & (a.t == b.t) & (a.t == c.t) & (a.q == b.q) & (a.q == c.q);
}

// The least and the greatest of three, as std::min and std::max of a list pick them, without
// the list's loop.
template <class T>
inline T least(T a, T b, T c) {
    T m = a;
    if (b < m) m = b;
    if (c < m) m = c;
    return m;
}
template <class T>
inline T greatest(T a, T b, T c) {
    T m = a;
    if (m < b) m = b;
    if (m < c) m = c;
    return m;
}

// One edge: E(i, j) = row + a * i over the box, row += b for each row down; inside where >= 0.
struct Edge {
    int64_t row, a, b;
};

// Rounded to the nearest integer, ties to even, as std::lrint does in the default rounding
// mode: the one instruction that call comes down to, without the call.
inline int64_t snap(float v) { return _mm_cvtss_si64(_mm_set_ss(v)); }

// floor(n / 256): the arithmetic shift rounds down.
inline int64_t floorPixels(int64_t n) { return n >> kSubBits; }

// floor(n / d) for d > 0 and both below 2^53, with its remainder, through a double division
// (a 64-bit integer division takes several times as long, and each triangle needs six). The
// double quotient is within one of the true one, so one step either way makes it exact.
inline int64_t floorDivide(int64_t n, int64_t d, int64_t& remainder) {
    int64_t q = static_cast<int64_t>(static_cast<double>(n) / static_cast<double>(d));
    int64_t r = n - q * d;
    if (r < 0) {
        --q;
        r += d;
    } else if (r >= d) {
        ++q;
        r -= d;
    }
    remainder = r;
    return q;
}

// Where one edge cuts a row: for a > 0 the first column inside, ceil(-row / a); for a < 0
// the last, floor(row / -a); kept as a quotient and a remainder and stepped from row to row
// without a division. An edge with a = 0 keeps every column of a row or none.
struct EdgeStep {
    int64_t end = 0, remainder = 0, divisor = 1;  // end: the column, as floor(n / divisor)
    int64_t stepEnd = 0, stepRemainder = 0;       // per row
    int64_t rowValue = 0, b = 0;                  // a = 0: the row's value
    int kind = 0;                                 // 1: a > 0, -1: a < 0, 0: a = 0

    // The edge at row j of the box.
    void start(const Edge& e, int64_t j) {
        b = e.b;
        rowValue = e.row + e.b * j;
        kind = e.a > 0 ? 1 : e.a < 0 ? -1 : 0;
        if (!kind) return;
        divisor = kind > 0 ? e.a : -e.a;
        // n: -row + a - 1 for the first column (its floor is the ceiling of -row / a), row for
        // the last; it moves by -b or b per row
        int64_t n = kind > 0 ? -rowValue + divisor - 1 : rowValue, step = kind > 0 ? -e.b : e.b;
        end = floorDivide(n, divisor, remainder);
        stepEnd = floorDivide(step, divisor, stepRemainder);
    }

    // Without a branch: whether the remainder carries is as hard to foretell as a coin.
    void next() {
        rowValue += b;
        remainder += stepRemainder;
        const int64_t carry = remainder >= divisor;
        end += stepEnd + carry;
        remainder -= divisor & -carry;
    }

    // Narrows [lo, hi] to the columns inside; false when the edge keeps none of the row.
    bool narrow(int64_t& lo, int64_t& hi) const {
        if (kind > 0) lo = std::max(lo, end);
        else if (kind < 0) hi = std::min(hi, end);
        else return rowValue >= 0;
        return true;
    }
};

// The covered columns [first, last] of each row. Above the middle corner the long edge and
// the upper short edge bound the rows, below it the long edge and the lower one; the third
// edge's test is implied there, so only two edges are stepped. The row whose centres lie
// exactly at the middle corner's height takes all three (the fill rule decides there).
struct SpanWalker {
    Edge edges[3];
    EdgeStep longEdge, upper, lower;
    int64_t middleRow;  // the first row of the box with centres at or below the middle corner
    bool middleExact;   // its centres lie exactly at that corner's height
    int width;

    void start(const int64_t* Y, int64_t py) {
        int top = 0, bottom = 0;
        for (int k = 1; k < 3; ++k) {
            if (Y[k] < Y[top]) top = k;
            if (Y[k] >= Y[bottom]) bottom = k;
        }
        if (top == bottom) bottom = (top + 1) % 3;
        int middle = 3 - top - bottom;
        // Edge k lies opposite corner k.
        int64_t fromMiddle = Y[middle] - py;
        middleRow = fromMiddle <= 0 ? 0 : (fromMiddle + kOne - 1) / kOne;
        middleExact = fromMiddle >= 0 && fromMiddle % kOne == 0;
        longEdge.start(edges[middle], 0);
        upper.start(edges[bottom], 0);
        lower.start(edges[top], middleRow);
    }

    bool span(int64_t j, int& first, int& last) const {
        int64_t lo = 0, hi = width - 1;
        bool inside = longEdge.narrow(lo, hi);
        if (j < middleRow) {
            inside &= upper.narrow(lo, hi);
        } else {
            inside &= lower.narrow(lo, hi);
            if (j == middleRow && middleExact) inside &= upper.narrow(lo, hi);
        }
        first = static_cast<int>(lo);
        last = static_cast<int>(hi);
        return inside && lo <= hi;
    }

    void nextRow(int64_t j) {
        longEdge.next();
        if (j < middleRow) upper.next();
        else lower.next();
    }

    // Lists the span of each of the rows [0, rows), in order: the rows above the middle
    // corner, the one at its height, the rows below. A span may reach past the box (its
    // reader clamps it to [0, width - 1]); first > last where the row has no pixel inside.
    void walk(int64_t rows, RowSpan* list) {
        int64_t j = along(upper, 0, std::min(middleRow, rows), list);
        if (j >= rows) return;
        if (middleExact) {
            int first, last;
            if (!span(j, first, last)) first = 0, last = -1;
            list[j] = {first, last};
            nextRow(j);
            ++j;
        }
        along(lower, j, rows, list);
    }

    // The rows [j, end) between the long edge and a short one. Where neither is level, one
    // bounds the span on the left and the other on the right, two steps a row without a
    // branch; a level edge (which bounds no row but the middle one) takes the general test.
    int64_t along(EdgeStep& shortEdge, int64_t j, int64_t end, RowSpan* list) {
        if (longEdge.kind * shortEdge.kind < 0) {
            // A sloping edge's row value is never read, so it is not stepped.
            EdgeStep& left = longEdge.kind > 0 ? longEdge : shortEdge;
            EdgeStep& right = longEdge.kind > 0 ? shortEdge : longEdge;
            // Both edges in the lanes of one vector. Within the guard band every column,
            // remainder and divisor fits 32 bits.
            auto lanes = [](int64_t l, int64_t r) {
                return _mm_setr_epi32(static_cast<int32_t>(l), static_cast<int32_t>(r), 0, 0);
            };
            __m128i column = lanes(left.end, right.end),
                    remainder = lanes(left.remainder, right.remainder);
            const __m128i step = lanes(left.stepEnd, right.stepEnd);
            const __m128i stepRemainder = lanes(left.stepRemainder, right.stepRemainder);
            const __m128i divisor = lanes(left.divisor, right.divisor);
            const __m128i belowDivisor = _mm_sub_epi32(divisor, _mm_set1_epi32(1));
            for (; j < end; ++j) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(list + j), column);
                remainder = _mm_add_epi32(remainder, stepRemainder);
                const __m128i carry = _mm_cmpgt_epi32(remainder, belowDivisor);  // -1 where it
                                                                                 // carries
                column = _mm_sub_epi32(_mm_add_epi32(column, step), carry);
                remainder = _mm_sub_epi32(remainder, _mm_and_si128(divisor, carry));
            }
            alignas(16) int32_t out[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(out), column);
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 4), remainder);
            left.end = out[0];
            right.end = out[1];
            left.remainder = out[4];
            right.remainder = out[5];
            return j;
        }
        for (; j < end; ++j) {
            int64_t lo = 0, hi = width - 1;
            bool inside = longEdge.narrow(lo, hi) & shortEdge.narrow(lo, hi);
            if (!inside || lo > hi) lo = 0, hi = -1;
            list[j] = {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
            longEdge.next();
            shortEdge.next();
        }
        return j;
    }
};

// The planes of a triangle drawn a pixel at a time, and how its pixels are drawn.
struct PixelPlanes {
    Plane z, r, g, b, a;  // colour in 0..255
    Plane sw, tw, qw;
    Plane w;                 // 1/w, where the colours are planes of colour/w
    bool perspective;        // the colours need the divide
    const Texture* texture;  // per-pixel lookups; null when untextured or already applied
    GLenum filter;
    bool filterPerQuad;      // minifying and magnifying filters differ
    int boxX, boxY, height;  // the box's first pixel and the bitmap's rows
    bool depthTest, blend;
    GLenum blendSrc, blendDst;
};

// The texel of a constant coordinate (s, t, q), magnified as GL does where nothing changes
// across the screen. The landscape's thousands of triangles all take the same one, so the last
// is kept, by the coordinate as given: the divisions by q are made only for a new one (per
// thread: the threads filling bands each keep their own).
Lanes4 constantTexel(const Texture& t, float s, float tc, float q, GLContextCounters& n) {
    struct Kept {
        const Texture* texture = nullptr;
        uint64_t version = 0;
        float s = 0, t = 0, q = 0;
        Lanes4 texel{};
    };
    [[gnu::tls_model("initial-exec")]] thread_local Kept kept;
    if (kept.texture == &t && kept.version == t.version && kept.s == s && kept.t == tc &&
        kept.q == q)
        return kept.texel;
    kept = {&t, t.version, s, tc, q, sampleLanes(t, t.magFilter, s / q, tc / q)};
    ++n.texelLookups;
    return kept.texel;
}

// GL picks the magnifying filter where a texel covers at least a pixel. As GL
// implementations do, the footprint is measured per 2x2 pixel quad (aligned in GL's rows,
// which count upwards), from the coordinates at three of its pixels.
GLenum quadFilter(const PixelPlanes& s, int i, int j) {
    int x = s.boxX + i, glRow = s.height - 1 - (s.boxY + j);
    int qi = (x & ~1) - s.boxX, qj = s.height - 1 - (glRow & ~1) - s.boxY;
    auto at = [&](int pi, int pj, float& u, float& v) {
        float q = s.qw.at(pi, pj);
        u = s.sw.at(pi, pj) / q * static_cast<float>(s.texture->width);
        v = s.tw.at(pi, pj) / q * static_cast<float>(s.texture->height);
    };
    float u0, v0, ux, vx, uy, vy;
    at(qi, qj, u0, v0);
    at(qi + 1, qj, ux, vx);
    at(qi, qj - 1, uy, vy);
    float rx = (ux - u0) * (ux - u0) + (vx - v0) * (vx - v0);
    float ry = (uy - u0) * (uy - u0) + (vy - v0) * (vy - v0);
    return std::max(rx, ry) > 1.0f ? s.texture->minFilter : s.texture->magFilter;
}

// Everything else, one pixel at a time: a texture looked up per pixel, blending. The colour's
// four planes, and the texture coordinates' three with 1/w, are evaluated side by side.
int generalSpan(const PixelPlanes& s, int j, int first, int last, uint32_t* pixels, float* depth,
                uint64_t& lookups) {
    const Lanes4 colourBase = {s.r.base, s.g.base, s.b.base, s.a.base},
                 colourDx = {s.r.dx, s.g.dx, s.b.dx, s.a.dx},
                 colourDy = {s.r.dy, s.g.dy, s.b.dy, s.a.dy};
    const Lanes4 coordBase = {s.sw.base, s.tw.base, s.qw.base, s.w.base},
                 coordDx = {s.sw.dx, s.tw.dx, s.qw.dx, s.w.dx},
                 coordDy = {s.sw.dy, s.tw.dy, s.qw.dy, s.w.dy};
    const float fj = static_cast<float>(j);
    int written = 0;
    for (int i = first; i <= last; ++i) {
        if (depth) {
            float z = s.z.at(i, j);
            if (!(z < depth[i])) continue;
            depth[i] = z;
        }
        ++written;
        const float fi = static_cast<float>(i);
        Lanes4 colour = colourBase + colourDx * fi + colourDy * fj;
        const Lanes4 coord = coordBase + coordDx * fi + coordDy * fj;
        if (s.perspective) colour *= 1.0f / coord[3];
        if (s.texture) {
            const float q = coord[2];
            GLenum filter = s.filterPerQuad ? quadFilter(s, i, j) : s.filter;
            constexpr float k = 1.0f / 255.0f;
            colour *= sampleLanes(*s.texture, filter, coord[0] / q, coord[1] / q) * k;
            ++lookups;
        }
        const uint32_t word = packRgba(colour);
        pixels[i] = s.blend ? blendRgba(word, pixels[i], s.blendSrc, s.blendDst) : word;
    }
    return written;
}

// The pixel centres inside an extent of corners (1/256 pixel), within the viewport and bitmap.
struct PixelBox {
    int x0, x1, y0, y1;
    bool empty() const { return (x0 > x1) | (y0 > y1); }
};

// The pixels drawn at all, [left, right) x [top, bottom): the viewport's within the bitmap.
struct DrawnPixels {
    int left, right, top, bottom;
};

inline DrawnPixels drawnPixels(const Framebuffer& fb, const DrawState& d) {
    const int* viewport = d.viewport;
    return {std::max(0, viewport[0]), std::min(fb.width, viewport[0] + viewport[2]),
            std::max(0, fb.height - (viewport[1] + viewport[3])),
            std::min(fb.height, fb.height - viewport[1])};
}

inline PixelBox pixelBox(const Framebuffer& fb, const DrawState& d, int64_t minX, int64_t maxX,
                         int64_t minY, int64_t maxY) {
    const DrawnPixels v = drawnPixels(fb, d);
    return {static_cast<int>(std::max<int64_t>(v.left, floorPixels(minX - kOne / 2 + kOne - 1))),
            static_cast<int>(std::min<int64_t>(v.right - 1, floorPixels(maxX - kOne / 2))),
            static_cast<int>(std::max<int64_t>(v.top, floorPixels(minY - kOne / 2 + kOne - 1))),
            static_cast<int>(std::min<int64_t>(v.bottom - 1, floorPixels(maxY - kOne / 2)))};
}

// A plain triangle as the span kernels take it.
PlainRows plainRows(bool perspective, const Planes4& colours, const Planes4& depthW,
                    const RowSpan* spans, const BoxEdges* edges, int64_t rows, int boxWidth,
                    int planeRow, int x0, int rowLast, uint32_t* pixels, int stride, float* depth,
                    size_t depthRow) {
    PlainRows q;
    // Blue, green, red, alpha, then depth and 1/w.
    const Lanes4 bgraBase = __builtin_shufflevector(colours.base, colours.base, 2, 1, 0, 3),
                 bgraDx = __builtin_shufflevector(colours.dx, colours.dx, 2, 1, 0, 3),
                 bgraDy = __builtin_shufflevector(colours.dy, colours.dy, 2, 1, 0, 3);
    std::memcpy(q.base, &bgraBase, sizeof bgraBase);
    std::memcpy(q.dx, &bgraDx, sizeof bgraDx);
    std::memcpy(q.dy, &bgraDy, sizeof bgraDy);
    std::memcpy(q.base + 4, &depthW.base, sizeof depthW.base);
    std::memcpy(q.dx + 4, &depthW.dx, sizeof depthW.dx);
    std::memcpy(q.dy + 4, &depthW.dy, sizeof depthW.dy);
    q.perspective = perspective;
    q.spans = spans;
    q.edges = edges;
    q.rows = static_cast<int>(rows);
    q.boxWidth = boxWidth;
    q.planeRow = planeRow;
    q.rowFirst = -x0;
    q.rowLast = rowLast;
    q.pixels = pixels;
    q.stride = stride;
    q.depth = depth;
    q.depthStride = static_cast<ptrdiff_t>(depthRow);
    return q;
}

// The three edges, edge k opposite corner k, at the box's first pixel centre (px, py).
void edgesOf(const int64_t* X, const int64_t* Y, int64_t px, int64_t py, Edge* edges) {
    for (int k = 0; k < 3; ++k) {
        int from = (k + 1) % 3, to = (k + 2) % 3;
        int64_t a = Y[from] - Y[to], bb = X[to] - X[from];
        int64_t e = a * (px - X[from]) + bb * (py - Y[from]);
        // Without a branch: which edges are top or left is anyone's guess.
        const bool topLeft = (a > 0) | ((a == 0) & (bb > 0));
        e -= !topLeft;
        // Pixel centres lie a whole pixel apart: E at them is 256 (a i + b j) + e, which is
        // >= 0 exactly when a i + b j + floor(e / 256) is.
        edges[k] = {e >> kSubBits, a, bb};
    }
}

// The snapped corners in pixels, for the planes over the box whose corner is (x0, boxTop).
Setup setupOf(const int64_t* X, const int64_t* Y, int x0, int boxTop) {
    Setup st;
    const float sub = 1.0f / static_cast<float>(kOne);
    st.x0 = static_cast<float>(X[0]) * sub;
    st.y0 = static_cast<float>(Y[0]) * sub;
    st.x10 = static_cast<float>(X[1] - X[0]) * sub;
    st.y10 = static_cast<float>(Y[1] - Y[0]) * sub;
    st.x20 = static_cast<float>(X[2] - X[0]) * sub;
    st.y20 = static_cast<float>(Y[2] - Y[0]) * sub;
    st.invArea = 1.0f / (st.x10 * st.y20 - st.x20 * st.y10);
    st.px = static_cast<float>(x0) + 0.5f;
    st.py = static_cast<float>(boxTop) + 0.5f;
    return st;
}

// The rows of a triangle's box as the walker listed their spans.
struct BoxRows {
    const RowSpan* list;
    int64_t rows;
    int width, planeRow;
    uint32_t* pixels;  // the first row's pixel at the box's left
    ptrdiff_t stride;
    float* depth;  // likewise; null without the depth test
    size_t depthRow;
};

// The picture layer's textured spans, several pixels at a time.
void texturedRows(const Kernels& k, const PixelPlanes& s, const Planes4& colours, const BoxRows& r,
                  uint64_t& covered, uint64_t& written, uint64_t& lookups) {
    TexturedSpan t = texturedSpanOf(*s.texture, s.blend, s.blendSrc, s.blendDst);
    std::memcpy(t.colourBase, &colours.base, sizeof colours.base);
    std::memcpy(t.colourDx, &colours.dx, sizeof colours.dx);
    std::memcpy(t.colourDy, &colours.dy, sizeof colours.dy);
    const Plane coords[4] = {s.sw, s.tw, s.qw, s.w};
    for (int c = 0; c < 4; ++c) {
        t.coordBase[c] = coords[c].base;
        t.coordDx[c] = coords[c].dx;
        t.coordDy[c] = coords[c].dy;
    }
    t.perspective = s.perspective;
    for (int64_t j = 0; j < r.rows; ++j) {
        const int first = std::max(r.list[j].first, 0),
                  last = std::min(r.list[j].last, r.width - 1);
        if (first > last) continue;
        covered += static_cast<uint64_t>(last - first + 1);
        fillTexturedSpan(k, t, static_cast<int>(j) + r.planeRow, first, last,
                         r.pixels + j * r.stride, written, lookups);
    }
}

// Everything else a pixel at a time (see generalSpan).
void generalRows(const PixelPlanes& s, const BoxRows& r, uint64_t& covered, uint64_t& written,
                 uint64_t& lookups) {
    for (int64_t j = 0; j < r.rows; ++j) {
        const int first = std::max(r.list[j].first, 0),
                  last = std::min(r.list[j].last, r.width - 1);
        if (first > last) continue;
        float* depth = r.depth ? r.depth + static_cast<size_t>(j) * r.depthRow : nullptr;
        covered += static_cast<uint64_t>(last - first + 1);
        written += static_cast<uint64_t>(generalSpan(s, static_cast<int>(j) + r.planeRow, first,
                                                     last, r.pixels + j * r.stride, depth,
                                                     lookups));
    }
}

// A small plain triangle as the small triangles' kernel takes it.
struct SmallCorners {
    const ScreenVertex* const* p;
    const int64_t *X, *Y;
    Lanes4 scale;
    int boxLeft, boxTop, rows, width, planeRow;
    int64_t px, py;
};

SmallTriangle smallTriangle(const Framebuffer& fb, GLContextCounters& n, const SmallCorners& c,
                            uint32_t* pixels, float* depth) {
    // The corner's first eight floats, as the kernel reads them.
    static_assert(offsetof(ScreenVertex, a) == 7 * sizeof(float) &&
                  offsetof(ScreenVertex, r) == 4 * sizeof(float));
    SmallTriangle t;
    for (int k = 0; k < 3; ++k) {
        t.corner[k] = &c.p[k]->x;
        t.scale[k] = c.scale[k];
        t.X[k] = static_cast<int32_t>(c.X[k]);
        t.Y[k] = static_cast<int32_t>(c.Y[k]);
    }
    t.scale[3] = c.scale[3];
    t.px = static_cast<int32_t>(c.px);
    t.py = static_cast<int32_t>(c.py);
    t.boxLeft = c.boxLeft;
    t.boxTop = c.boxTop;
    t.rows = c.rows;
    t.boxWidth = c.width;
    t.planeRow = c.planeRow;
    t.pixels = pixels;
    t.stride = fb.stride;
    t.depth = depth;
    t.depthStride = static_cast<ptrdiff_t>(fb.width);
    t.covered = &n.pixelsCovered;
    t.written = &n.pixelsWritten;
    return t;
}

// The snapped corners of a triangle (1/256 pixel) and twice its area, made counter-clockwise
// on screen by swapping its last two corners where it runs the other way; 0 where it has none.
int64_t snappedCorners(const ScreenVertex** p, int64_t* X, int64_t* Y) {
    for (int k = 0; k < 3; ++k) {
        X[k] = snap(p[k]->x * static_cast<float>(kOne));
        Y[k] = snap(p[k]->y * static_cast<float>(kOne));
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area < 0) {
        std::swap(p[1], p[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }
    return area;
}

// A triangle's box of pixels, its rows those of the band being filled.
struct BandBox {
    int x0, width, boxTop;  // boxTop: the triangle's own first row, whatever band is filled
    int planeRow;           // the band's first row in the planes' rows
    int64_t rows, px, py;   // px, py: the first pixel centre, 1/256 pixel
    uint32_t* pixels;       // the band's first row's pixel at the box's left
    float* depth;           // likewise; null without the depth test
};

// The box of the band's rows [rowBegin, rowEnd) within the drawn pixels; false where it has
// none. The triangle is counted once, by the band that holds its first row.
bool bandBox(Framebuffer& fb, const DrawState& d, GLContextCounters& n, const int64_t* X,
             const int64_t* Y, int rowBegin, int rowEnd, BandBox& b) {
    const PixelBox box = pixelBox(fb, d, least(X[0], X[1], X[2]), greatest(X[0], X[1], X[2]),
                                  least(Y[0], Y[1], Y[2]), greatest(Y[0], Y[1], Y[2]));
    if (box.empty()) return false;
    if (box.y0 >= rowBegin && box.y0 < rowEnd) ++n.trianglesDrawn;
    // The attribute planes start at the triangle's own first row, whatever band is drawn,
    // so that a frame filled by threads in bands is the frame one thread fills.
    const int y0 = std::max(box.y0, rowBegin), y1 = std::min(box.y1, rowEnd - 1);
    if (y0 > y1) return false;
    b.x0 = box.x0;
    b.width = box.x1 - box.x0 + 1;
    b.boxTop = box.y0;
    b.planeRow = y0 - box.y0;
    b.rows = y1 - y0 + 1;
    b.px = box.x0 * kOne + kOne / 2;
    b.py = y0 * kOne + kOne / 2;
    b.pixels = fb.pixels + static_cast<size_t>(y0) * fb.stride + box.x0;
    b.depth = d.depthTest ? fb.depth.data() + static_cast<size_t>(y0) * fb.width + box.x0 : nullptr;
    return true;
}

// A plain triangle of at most kEdgeColumns x 512 pixels (most of the landscape's) goes to the
// level's small triangles' kernel, which works out its edges and planes and tests a block of
// pixels at a time: no spans to walk.
bool takesSmallPath(const Framebuffer& fb, const Kernels& k, const int64_t* X, const int64_t* Y,
                    const BandBox& b) {
    const int64_t wide = greatest(X[0], X[1], X[2]) - least(X[0], X[1], X[2]);
    const int64_t tall = greatest(Y[0], Y[1], Y[2]) - least(Y[0], Y[1], Y[2]);
    const int blocksWide = (b.width + 7) / 8;
    return k.smallTriangle && wide <= kEdgeColumns * kOne && tall <= 512 * kOne &&
           b.x0 + 8 * blocksWide <= fb.width && fb.width >= 8;
}

// The planes of a triangle's depth and 1/w (depthW), and of its colours, 0..255 (over w in
// perspective); `scale` folds a constant texel into the colours.
struct TrianglePlanes {
    Planes4 depthW, colours;
    bool perspective;
};

TrianglePlanes trianglePlanes(const Setup& st, const ScreenVertex* const* p, const Lanes4* scale) {
    Lanes4 colour[3];  // red, green, blue, alpha of each corner
    for (int k = 0; k < 3; ++k) colour[k] = Lanes4{p[k]->r, p[k]->g, p[k]->b, p[k]->a};
    if (scale)
        for (Lanes4& v : colour) v *= *scale;
    // Colours are interpolated in perspective as GL implementations do; where the corners lie
    // at nearly the same distance (the ratio of their w within 2 %, the common case) the
    // straight interpolation differs by less than a level, and is kept for speed.
    const float nearest = greatest(p[0]->invW, p[1]->invW, p[2]->invW);
    const float farthest = least(p[0]->invW, p[1]->invW, p[2]->invW);
    const bool sameColours = allEqual(colour[0], colour[1]) && allEqual(colour[0], colour[2]);
    const bool perspective = !sameColours && nearest > farthest * 1.02f;
    float weight[3] = {1, 1, 1};
    if (perspective)
        for (int k = 0; k < 3; ++k) weight[k] = p[k]->invW;
    // Depth and 1/w (in perspective) side by side, then the colours, 0..255 (over w).
    const Planes4 depthW = planes(st, Lanes4{p[0]->z, perspective ? weight[0] : 0, 0, 0},
                                  Lanes4{p[1]->z, perspective ? weight[1] : 0, 0, 0},
                                  Lanes4{p[2]->z, perspective ? weight[2] : 0, 0, 0});
    const Planes4 colours = planes(st, colour[0] * 255.0f * weight[0],
                                   colour[1] * 255.0f * weight[1], colour[2] * 255.0f * weight[2]);
    return {depthW, colours, perspective};
}

// How the pixels are drawn one at a time; `texture` looked up per pixel where not null.
PixelPlanes pixelPlanes(const Framebuffer& fb, const DrawState& d, const Setup& st,
                        const ScreenVertex* const* p, const TrianglePlanes& t,
                        const Texture* texture, const BandBox& b) {
    PixelPlanes s;
    s.z = t.depthW.lane(0);
    s.w = t.perspective ? t.depthW.lane(1) : Plane{0, 0, 0};
    s.r = t.colours.lane(0);
    s.g = t.colours.lane(1);
    s.b = t.colours.lane(2);
    s.a = t.colours.lane(3);
    s.sw = s.tw = s.qw = Plane{0, 0, 0};
    s.perspective = t.perspective;
    s.texture = texture;
    s.filter = GL_NEAREST;
    s.filterPerQuad = false;
    s.boxX = s.boxY = s.height = 0;
    if (texture) {
        const Planes4 coords = planes(st, Lanes4{p[0]->sw, p[0]->tw, p[0]->qw, 0},
                                      Lanes4{p[1]->sw, p[1]->tw, p[1]->qw, 0},
                                      Lanes4{p[2]->sw, p[2]->tw, p[2]->qw, 0});
        s.sw = coords.lane(0);
        s.tw = coords.lane(1);
        s.qw = coords.lane(2);
        s.filter = texture->magFilter;
        s.filterPerQuad = texture->minFilter != texture->magFilter;
        s.boxX = b.x0;
        s.boxY = b.boxTop;
        s.height = fb.height;
    }
    s.depthTest = d.depthTest;
    s.blend = d.blend;
    s.blendSrc = d.blendSrc;
    s.blendDst = d.blendDst;
    return s;
}

// Each row's span of the band's rows, listed by the walker (per thread: the threads filling
// bands each keep their own list).
const RowSpan* walkedSpans(const Edge* edges, const int64_t* Y, const BandBox& b) {
    SpanWalker walker;
    walker.width = b.width;
    std::copy(edges, edges + 3, walker.edges);
    walker.start(Y, b.py);
    [[gnu::tls_model("initial-exec")]] thread_local std::vector<RowSpan> spans;
    if (spans.size() < static_cast<size_t>(b.rows)) spans.resize(static_cast<size_t>(b.rows));
    walker.walk(b.rows, spans.data());
    return spans.data();
}

// smallPath: small plain triangles may go to the small triangles' own set-up.
void fill(Framebuffer& fb, const DrawState& d, GLContextCounters& n, const ScreenVertex& v0,
          const ScreenVertex& v1, const ScreenVertex& v2, int rowBegin, int rowEnd,
          bool smallPath) {
    const Kernels& k = d.kernels ? *d.kernels : kernelsInUse();
    const ScreenVertex* p[3] = {&v0, &v1, &v2};
    int64_t X[3], Y[3];
    if (snappedCorners(p, X, Y) == 0) return;
    BandBox b;
    if (!bandBox(fb, d, n, X, Y, rowBegin, rowEnd, b)) return;

    const Texture* texture = d.texture;  // looked up per pixel where not null
    Lanes4 scale = {1, 1, 1, 1};
    bool scaled = false;
    if (texture && sameCoordinate(*p[0], *p[1], *p[2]) && p[0]->q != 0) {
        // One coordinate for the whole triangle: one texel, folded into the colours. With no
        // change across the screen, GL magnifies.
        scale = constantTexel(*texture, p[0]->s, p[0]->t, p[0]->q, n) * (1.0f / 255.0f);
        scaled = true;
        texture = nullptr;
    }
    const bool plain = !texture && !d.blend;
    if (smallPath && plain && takesSmallPath(fb, k, X, Y, b)) {
        const SmallCorners c = {
            p,       X,          Y,    scale, b.x0, b.boxTop, static_cast<int>(b.rows),
            b.width, b.planeRow, b.px, b.py};
        return k.smallTriangle(smallTriangle(fb, n, c, b.pixels, b.depth));
    }

    Edge edges[3];
    edgesOf(X, Y, b.px, b.py, edges);
    const Setup st = setupOf(X, Y, b.x0, b.boxTop);
    const TrianglePlanes t = trianglePlanes(st, p, scaled ? &scale : nullptr);
    const PixelPlanes s = pixelPlanes(fb, d, st, p, t, texture, b);
    const RowSpan* const list = walkedSpans(edges, Y, b);
    const size_t depthRow = static_cast<size_t>(fb.width);
    const BoxRows boxRows = {list,     b.rows,    b.width, b.planeRow,
                             b.pixels, fb.stride, b.depth, depthRow};
    uint64_t covered = 0, written = 0, lookups = 0;
    if (!plain && !b.depth && s.texture &&
        texturedSpanTakes(*s.texture, s.filter, s.filterPerQuad)) {
        texturedRows(k, s, t.colours, boxRows, covered, written, lookups);
    } else if (!plain) {
        generalRows(s, boxRows, covered, written, lookups);
    } else {
        const int rowLast = fb.width - 1 - b.x0;  // the row's last column, counted from the box
        const PlainRows q = plainRows(t.perspective, t.colours, t.depthW, list, nullptr, b.rows,
                                      b.width, b.planeRow, b.x0, rowLast, b.pixels, fb.stride,
                                      b.depth, depthRow);
        const PlainCounts counted = fillPlainRows(k, q);
        covered = counted.covered;
        written = counted.written;
    }
    n.pixelsCovered += covered;
    n.pixelsWritten += written;
    n.texelLookups += lookups;
}

// A landscape cell, the strip's triangles (v0, v1, v2) and (v2, v1, v3), in one pass where the
// level's cell kernel takes it (see SmallCell); false where it is left to the triangles one by one.
bool fillCellInOnePass(Framebuffer& fb, const DrawState& d, GLContextCounters& n,
                       const ScreenVertex* const* v, int rowBegin, int rowEnd) {
    const Kernels& k = d.kernels ? *d.kernels : kernelsInUse();
    if (!k.smallCell || fb.width < 8 || d.blend) return false;
    SmallCell cell;
    cell.scale[0] = cell.scale[1] = cell.scale[2] = cell.scale[3] = 1.0f;
    if (d.texture) {
        // One coordinate for the whole cell: one texel, folded into the colours (see fill).
        if (!sameCoordinate(*v[0], *v[1], *v[2]) || !sameCoordinate(*v[1], *v[2], *v[3]) ||
            v[0]->q == 0)
            return false;
        const Lanes4 scale = constantTexel(*d.texture, v[0]->s, v[0]->t, v[0]->q, n) *
                             (1.0f / 255.0f);
        for (int k = 0; k < 4; ++k) cell.scale[k] = scale[k];
    }
    for (int k = 0; k < 4; ++k) cell.corner[k] = &v[k]->x;
    const DrawnPixels drawn = drawnPixels(fb, d);
    cell.viewLeft = drawn.left;
    cell.viewRight = drawn.right;
    cell.viewTop = drawn.top;
    cell.viewBottom = drawn.bottom;
    cell.rowBegin = rowBegin;
    cell.rowEnd = rowEnd;
    cell.bitmapWidth = fb.width;
    cell.pixels = fb.pixels;
    cell.stride = fb.stride;
    cell.depth = d.depthTest ? fb.depth.data() : nullptr;
    cell.depthStride = fb.width;
    cell.covered = &n.pixelsCovered;
    cell.written = &n.pixelsWritten;
    cell.trianglesDrawn = &n.trianglesDrawn;
    cell.cells = &n.cellsInOnePass;
    return k.smallCell(cell, k);
}

}  // namespace

void fillCell(Framebuffer& fb, const DrawState& d, GLContextCounters& n, const ScreenVertex& v0,
              const ScreenVertex& v1, const ScreenVertex& v2, const ScreenVertex& v3, int rowBegin,
              int rowEnd) {
    const ScreenVertex* const corners[4] = {&v0, &v1, &v2, &v3};
    if (fillCellInOnePass(fb, d, n, corners, rowBegin, rowEnd)) return;
    fill(fb, d, n, v0, v1, v2, rowBegin, rowEnd, true);
    fill(fb, d, n, v2, v1, v3, rowBegin, rowEnd, true);
}

void fillTriangle(Framebuffer& fb, const DrawState& d, GLContextCounters& n, const ScreenVertex& v0,
                  const ScreenVertex& v1, const ScreenVertex& v2, int rowBegin, int rowEnd) {
    fill(fb, d, n, v0, v1, v2, rowBegin, rowEnd, true);
}

void fillTriangleBySpans(Framebuffer& fb, const DrawState& d, GLContextCounters& n,
                         const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
    fill(fb, d, n, v0, v1, v2, 0, fb.height, false);
}

}  // namespace tinygl::soft
