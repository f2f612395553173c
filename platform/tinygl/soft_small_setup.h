// What the AVX2 kernels share of a small triangle's set-up: its three edges side by side and
// its six planes at once, lane for lane the set-up's own operations in its order, so that
// every way of filling it gives the same bits. Only files built for AVX2 include this.
#pragma once
#ifndef __AVX2__
#error "soft_small_setup.h is for the files built for AVX2 alone"
#endif
#include <immintrin.h>

#include <cstdint>

#include "platform/tinygl/soft_plain_rows.h"

namespace tinygl::soft::wide {

// The edges of a counter-clockwise triangle (corners snapped to 1/256 pixel) at the pixel
// centre (px, py): edge k lies opposite corner k, E = a (x - X[from]) + b (y - Y[from]) from
// corner k + 1 to k + 2, with the fill rule's -1 where the edge is neither top nor left, and
// then in whole pixels (see the set-up). Values stay within 32 bits for corners at most
// 24 x 512 pixels apart.
inline BoxEdges smallEdges(const int32_t* Xs, const int32_t* Ys, int32_t px, int32_t py) {
    const __m128i X = _mm_setr_epi32(Xs[0], Xs[1], Xs[2], 0), Y = _mm_setr_epi32(Ys[0], Ys[1], Ys[2], 0);
    const __m128i fromX = _mm_shuffle_epi32(X, _MM_SHUFFLE(3, 0, 2, 1)), toX = _mm_shuffle_epi32(X, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128i fromY = _mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 0, 2, 1)), toY = _mm_shuffle_epi32(Y, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128i a = _mm_sub_epi32(fromY, toY), b = _mm_sub_epi32(toX, fromX), zero = _mm_setzero_si128();
    __m128i e = _mm_add_epi32(_mm_mullo_epi32(a, _mm_sub_epi32(_mm_set1_epi32(px), fromX)),
                              _mm_mullo_epi32(b, _mm_sub_epi32(_mm_set1_epi32(py), fromY)));
    const __m128i topLeft = _mm_or_si128(_mm_cmpgt_epi32(a, zero), _mm_and_si128(_mm_cmpeq_epi32(a, zero), _mm_cmpgt_epi32(b, zero)));
    e = _mm_add_epi32(e, _mm_andnot_si128(topLeft, _mm_set1_epi32(-1)));
    alignas(16) int32_t rowE[4], alongE[4], downE[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rowE), _mm_srai_epi32(e, 8));
    _mm_store_si128(reinterpret_cast<__m128i*>(alongE), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(downE), b);
    BoxEdges edges;
    for (int k = 0; k < 3; ++k) {
        edges.row[k] = rowE[k];
        edges.a[k] = alongE[k];
        edges.b[k] = downE[k];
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
inline SmallPlanes smallPlanes(const float* const* corners, const float* scales, const int32_t* X, const int32_t* Y,
                               int boxLeft, int boxTop) {
    // The corners in pixels: x0, y0 and the other two relative to corner 0.
    const float sub = 1.0f / 256.0f;
    const float x0 = static_cast<float>(X[0]) * sub, y0 = static_cast<float>(Y[0]) * sub;
    const float x10 = static_cast<float>(X[1] - X[0]) * sub, y10 = static_cast<float>(Y[1] - Y[0]) * sub;
    const float x20 = static_cast<float>(X[2] - X[0]) * sub, y20 = static_cast<float>(Y[2] - Y[0]) * sub;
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
    const __m256 depthLanes = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, 0, -1, perspective ? -1 : 0, 0, 0));
    __m256 f[3];
    for (int k = 0; k < 3; ++k) {
        const __m256 c = _mm256_permutevar8x32_ps(corner[k], order);
        const float weight = perspective ? corners[k][3] : 1.0f;
        const __m256 colour = _mm256_mul_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(weight));
        f[k] = _mm256_or_ps(_mm256_and_ps(colour, colourLanes), _mm256_and_ps(c, depthLanes));
    }
    const float invArea = 1.0f / (x10 * y20 - x20 * y10);
    const __m256 d1 = _mm256_sub_ps(f[1], f[0]), d2 = _mm256_sub_ps(f[2], f[0]), area = _mm256_set1_ps(invArea);
    const __m256 dx = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d1, _mm256_set1_ps(y20)), _mm256_mul_ps(d2, _mm256_set1_ps(y10))), area);
    const __m256 dy = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d2, _mm256_set1_ps(x10)), _mm256_mul_ps(d1, _mm256_set1_ps(x20))), area);
    const __m256 base = _mm256_add_ps(_mm256_add_ps(f[0], _mm256_mul_ps(dx, _mm256_set1_ps(px - x0))),
                                      _mm256_mul_ps(dy, _mm256_set1_ps(py - y0)));
    return {base, dx, dy, perspective};
}

}  // namespace tinygl::soft::wide
