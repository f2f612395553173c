// The plain rows by their spans, written once for every lane width: L is a level's lanes
// (soft/isa/lanes_*.h), instantiated in that level's own file with its own flags. Every width
// does the same float operations for a pixel, in the same order (see plain_rows.h), so all
// give the same bits. Include this only beside one set of lanes.
#pragma once
#include <cstdint>

#include "platform/tinygl/soft/kernels/kernel_table.h"

namespace tinygl::soft {

template <class L, Colouring kColouring, bool kDepth>
struct SpanRows {
    static constexpr bool kFlat = kColouring == Colouring::flat;
    static constexpr bool kPerspective = kColouring == Colouring::perspective;
    typedef typename L::F F;
    typedef typename L::M M;

    // One row's span [first, last] (within the box and the row) in blocks of L::kLanes; `at`:
    // the row's blue, green, red, alpha, depth and 1/w. Where the lanes have no masked loads
    // the last block reaches back before the span (never past the row's last column,
    // lastBlock): it stays within the row's columns, which the thread filling it owns.
    static inline typename L::Count span(const F* at, const F* dx, typename L::I flatWord,
                                         int first, int last, int lastBlock, uint32_t* pixels,
                                         float* depth, typename L::Count written) {
        for (int i = first; i <= last; i += L::kLanes) {
            const int block = L::kReachBack && i > lastBlock ? lastBlock : i;
            const typename L::I columns = L::columns(block);
            const M inside = L::within(columns, i, last);
            const F fi = L::toFloat(columns);
            M pass = inside;
            if constexpr (kDepth) {
                // Hidden blocks (a good share where the landscape folds over itself) end here.
                const F z = L::add(at[4], L::mul(dx[4], fi)),
                        old = L::loadDepth(depth + block, inside);
                pass = L::nearer(z, old, inside);
                if (L::none(pass)) continue;
                L::storeDepth(depth + block, z, old, pass);
            }
            typename L::I words = flatWord;
            if constexpr (!kFlat) {
                if (!kDepth && L::none(pass)) continue;
                F b = L::add(at[0], L::mul(dx[0], fi)), g = L::add(at[1], L::mul(dx[1], fi));
                F r = L::add(at[2], L::mul(dx[2], fi)), a = L::add(at[3], L::mul(dx[3], fi));
                if constexpr (kPerspective) {
                    const F toColour = L::div(L::splat(1.0f), L::add(at[5], L::mul(dx[5], fi)));
                    b = L::mul(b, toColour);
                    g = L::mul(g, toColour);
                    r = L::mul(r, toColour);
                    a = L::mul(a, toColour);
                }
                words = L::pack(b, g, r, a);
            }
            L::storePixels(pixels + block, words, pass);
            written = L::counted(written, pass);
        }
        return written;
    }

    static PlainCounts fill(const PlainRows& q) {
        F dx[6];
        for (int k = 0; k < 6; ++k) dx[k] = L::splat(q.dx[k]);
        const typename L::I flatWord = L::pack(L::splat(q.base[0]), L::splat(q.base[1]),
                                               L::splat(q.base[2]), L::splat(q.base[3]));
        // Kept in locals: the pixel stores could otherwise alias them.
        const int boxLast = q.boxWidth - 1, rows = q.rows, lastBlock = q.rowLast - (L::kLanes - 1);
        const float firstPlaneRow = static_cast<float>(q.planeRow);
        uint64_t covered = 0;
        typename L::Count written = L::noCount();
        for (int j = 0; j < rows; ++j) {
            const int first = q.spans[j].first < 0 ? 0 : q.spans[j].first;
            const int last = q.spans[j].last > boxLast ? boxLast : q.spans[j].last;
            if (first > last) continue;
            covered += static_cast<uint64_t>(last - first + 1);
            const float fj = firstPlaneRow + static_cast<float>(j);
            // The row's values: blue, green, red, alpha, depth, 1/w (only those read).
            F at[6];
            for (int k = kFlat ? 4 : 0; k < (kPerspective ? 6 : 5); ++k)
                if (kDepth || k != 4) at[k] = L::splat(q.base[k] + q.dy[k] * fj);
            written = span(at, dx, flatWord, first, last, lastBlock, q.pixels + j * q.stride,
                           kDepth ? q.depth + j * q.depthStride : nullptr, written);
        }
        return {covered, L::total(written)};
    }
};

// The table's rows for lanes L.
template <class L>
struct SpanRowsOf {
    template <Colouring kColouring, bool kDepth>
    using K = SpanRows<L, kColouring, kDepth>;
};

}  // namespace tinygl::soft
