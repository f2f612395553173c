// What the AVX2 kernels share of a small triangle's set-up: its three edges side by side and
// its six planes at once, lane for lane the set-up's own operations in its order, so that
// every way of filling it gives the same bits. Only files built for AVX2 include this.
#pragma once
#ifndef __AVX2__
#error "soft/kernels/small_setup.h is for the files built for AVX2 alone"
#endif
#include <immintrin.h>

#include <cstdint>

#include "platform/tinygl/soft/kernels/plain_rows.h"

namespace tinygl::soft::wide {

// Edges at the pixel centre (px, py), up to eight at once: edge k runs from the corner whose x
// and y lie in lanes from[k] and from[k] + 1 of xy (snapped to 1/256 pixel) to the one at
// to[k]. E = a (x - X[from]) + b (y - Y[from]), less one where the edge is neither top nor left
// (the fill rule), then in whole pixels (see the set-up). Inside a triangle, counter-clockwise
// on screen, where all its edges are >= 0. Values stay within 32 bits for corners at most
// 24 x 512 or 48 x 256 pixels apart.
struct EdgeLanes {
    alignas(32) int32_t row[8], a[8], b[8];
};

inline void edgesBetween(__m256i xy, __m256i from, __m256i to, int32_t px, int32_t py,
                         EdgeLanes& edges) {
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    const __m256i fromX = _mm256_permutevar8x32_epi32(xy, from),
                  toX = _mm256_permutevar8x32_epi32(xy, to);
    const __m256i fromY = _mm256_permutevar8x32_epi32(xy, _mm256_add_epi32(from, one));
    const __m256i toY = _mm256_permutevar8x32_epi32(xy, _mm256_add_epi32(to, one));
    const __m256i a = _mm256_sub_epi32(fromY, toY), b = _mm256_sub_epi32(toX, fromX);
    __m256i e =
        _mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_sub_epi32(_mm256_set1_epi32(px), fromX)),
                         _mm256_mullo_epi32(b, _mm256_sub_epi32(_mm256_set1_epi32(py), fromY)));
    const __m256i topLeft = _mm256_or_si256(_mm256_cmpgt_epi32(a, zero),
                                            _mm256_and_si256(_mm256_cmpeq_epi32(a, zero),
                                                             _mm256_cmpgt_epi32(b, zero)));
    e = _mm256_add_epi32(e, _mm256_andnot_si256(topLeft, _mm256_set1_epi32(-1)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(edges.row), _mm256_srai_epi32(e, 8));
    _mm256_store_si256(reinterpret_cast<__m256i*>(edges.a), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(edges.b), b);
}

// A triangle's three edges, edge k opposite corner k (from corner k + 1 to k + 2).
inline BoxEdges smallEdges(const int32_t* X, const int32_t* Y, int32_t px, int32_t py) {
    EdgeLanes e;
    edgesBetween(_mm256_setr_epi32(X[0], Y[0], X[1], Y[1], X[2], Y[2], 0, 0),
                 _mm256_setr_epi32(2, 4, 0, 0, 0, 0, 0, 0),
                 _mm256_setr_epi32(4, 0, 2, 0, 0, 0, 0, 0), px, py, e);
    BoxEdges edges;
    for (int k = 0; k < 3; ++k) {
        edges.row[k] = e.row[k];
        edges.a[k] = e.a[k];
        edges.b[k] = e.b[k];
    }
    return edges;
}

// A small triangle's planes side by side (blue, green, red, alpha, 0..255 and over w in
// perspective; depth; 1/w in perspective, else 0; two unused), with their values at the first
// pixel centre of the box whose corner is (boxLeft, boxTop).
struct SmallPlanes {
    __m256 base, dx, dy;
    bool perspective;
};

// corner: each corner's x, y, z, 1/w, red, green, blue, alpha (0..1); scale: factors of the
// colours (a constant texel's, or ones).
inline SmallPlanes smallPlanes(const float* const* corners, const float* scales, const int32_t* X,
                               const int32_t* Y, int boxLeft, int boxTop) {
    // The corners in pixels: x0, y0 and the other two relative to corner 0.
    const float sub = 1.0f / 256.0f;
    const float x0 = static_cast<float>(X[0]) * sub, y0 = static_cast<float>(Y[0]) * sub;
    const float x10 = static_cast<float>(X[1] - X[0]) * sub,
                y10 = static_cast<float>(Y[1] - Y[0]) * sub;
    const float x20 = static_cast<float>(X[2] - X[0]) * sub,
                y20 = static_cast<float>(Y[2] - Y[0]) * sub;
    const float px = static_cast<float>(boxLeft) + 0.5f, py = static_cast<float>(boxTop) + 0.5f;

    __m256 corner[3];
    // x y z 1/w r g b a, in the halves the vertex stage has just stored: one load spanning
    // both would wait for the stores to retire.
    for (int k = 0; k < 3; ++k) corner[k] = _mm256_loadu2_m128(corners[k] + 4, corners[k]);
    // Colours times the constant texel, where there is one (times one is exact elsewhere).
    const __m256 scale = _mm256_setr_ps(1, 1, 1, 1, scales[0], scales[1], scales[2], scales[3]);
    for (__m256& c : corner) c = _mm256_mul_ps(c, scale);
    // Colours are interpolated in perspective, unless the corners' colours are the same or their
    // w lie within 2 % of each other (see the set-up).
    const __m256 same = _mm256_and_ps(_mm256_cmp_ps(corner[0], corner[1], _CMP_EQ_OQ),
                                      _mm256_cmp_ps(corner[0], corner[2], _CMP_EQ_OQ));
    const bool sameColours = (_mm256_movemask_ps(same) & 0xF0) == 0xF0;
    const float w0 = corners[0][3], w1 = corners[1][3], w2 = corners[2][3];
    float nearest = w0, farthest = w0;
    if (nearest < w1) nearest = w1;
    if (nearest < w2) nearest = w2;
    if (w1 < farthest) farthest = w1;
    if (w2 < farthest) farthest = w2;
    const bool perspective = !sameColours && nearest > farthest * 1.02f;
    // Each corner as blue, green, red, alpha (0..255, over w in perspective), depth, 1/w (in
    // perspective, else 0), 0, 0.
    const __m256i order = _mm256_setr_epi32(6, 5, 4, 7, 2, 3, 0, 0);
    const __m256 colourLanes = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, -1, 0, 0, 0, 0));
    const __m256 depthLanes = _mm256_castsi256_ps(
        _mm256_setr_epi32(0, 0, 0, 0, -1, perspective ? -1 : 0, 0, 0));
    __m256 f[3];
    for (int k = 0; k < 3; ++k) {
        const __m256 c = _mm256_permutevar8x32_ps(corner[k], order);
        const float weight = perspective ? corners[k][3] : 1.0f;
        const __m256 colour = _mm256_mul_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)),
                                            _mm256_set1_ps(weight));
        f[k] = _mm256_or_ps(_mm256_and_ps(colour, colourLanes), _mm256_and_ps(c, depthLanes));
    }
    const float invArea = 1.0f / (x10 * y20 - x20 * y10);
    const __m256 d1 = _mm256_sub_ps(f[1], f[0]), d2 = _mm256_sub_ps(f[2], f[0]),
                 area = _mm256_set1_ps(invArea);
    const __m256 dx = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d1, _mm256_set1_ps(y20)),
                                                  _mm256_mul_ps(d2, _mm256_set1_ps(y10))),
                                    area);
    const __m256 dy = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d2, _mm256_set1_ps(x10)),
                                                  _mm256_mul_ps(d1, _mm256_set1_ps(x20))),
                                    area);
    const __m256 base = _mm256_add_ps(_mm256_add_ps(f[0],
                                                    _mm256_mul_ps(dx, _mm256_set1_ps(px - x0))),
                                      _mm256_mul_ps(dy, _mm256_set1_ps(py - y0)));
    return {base, dx, dy, perspective};
}

}  // namespace tinygl::soft::wide
