// The landscape's cells in one pass, written once for every lane width: L is a level's lanes
// (soft/isa/lanes_*.h), instantiated in that level's own file with its own flags. A strip's
// two small triangles filled one after the other would each test every block of its own box,
// and the two boxes are nearly the cell's; in one pass each block is tested once, and each lane
// takes the planes of the triangle it lies in. Every lane does the small triangles' float
// operations in their order, so the bits are those of the two filled one by one. Include this
// only beside one set of lanes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/tinygl/soft/kernels/cell_plan.h"

namespace tinygl::soft {

template <class L>
struct CellRowsOf {
    typedef typename L::F F;
    typedef typename L::I I;
    typedef typename L::M M;

    // The cell's rows in kBlocks blocks of L::kLanes, as the small triangles' kernel fills one
    // triangle: without a branch on coverage or depth, every block tested. A lane is outside
    // where the sign bit of its triangle's two other edges' bitwise or is set; which triangle is
    // the shared edge's sign. Lanes past the box's right end start 2^30 lower on both
    // triangles' first other edge (values stay below 2^25 in size, see BoxEdges). kPerspective:
    // either triangle is; the other's 1/w plane is then a level 1, which divides by one exactly.
    template <int kBlocks, Colouring kColouring, bool kDepth>
    static PlainCounts blocks(const CellPlan& c) {
        constexpr bool kFlat = kColouring == Colouring::flat;
        constexpr bool kPerspective = kColouring == Colouring::perspective;
        constexpr int kPlanes = kPerspective ? 6 : 5;
        constexpr int kFirstPlane = kFlat ? 4 : 0;  // one colour: depth alone varies
        I row[5], down[5], along[kBlocks][5];
        F alongPlane[2][kBlocks][6];
        for (int m = 0; m < kBlocks; ++m) {
            const I columns = L::columns(L::kLanes * m);
            for (int k = 0; k < 5; ++k) along[m][k] = L::imul(L::isplat(c.edges.a[k]), columns);
            // The column less the width is negative within the box.
            const I pastBox = L::pick(L::columns(L::kLanes * m - c.width), L::isplat(-(1 << 30)),
                                      L::isplat(0));
            along[m][1] = L::iadd(along[m][1], pastBox);
            along[m][3] = L::iadd(along[m][3], pastBox);
            for (int t = 0; t < 2; ++t) {
                // Each triangle's dx * i at its own columns: the product its own kernel works out.
                const F fi = L::toFloat(L::columns(L::kLanes * m + c.firstColumn[t]));
                for (int k = kFirstPlane; k < kPlanes; ++k)
                    alongPlane[t][m][k] = L::mul(L::splat(c.dx[t][k]), fi);
            }
        }
        for (int k = 0; k < 5; ++k) {
            row[k] = L::isplat(c.edges.row[k]);
            down[k] = L::isplat(c.edges.b[k]);
        }
        I flatWord[2] = {};
        if constexpr (kFlat)
            for (int t = 0; t < 2; ++t)
                flatWord[t] = L::pack(L::splat(c.base[t][0]), L::splat(c.base[t][1]),
                                      L::splat(c.base[t][2]), L::splat(c.base[t][3]));
        const int rows = c.rows;
        uint32_t* pixels = c.pixels;
        float* depth = c.depth;
        const ptrdiff_t stride = c.stride, depthStride = kDepth ? c.depthStride : 0;
        typename L::Count covered = L::noCount(), written = L::noCount();
        for (int j = 0; j < rows; ++j, pixels += stride, depth += depthStride) {
            F zRow[2] = {}, planeRow[2][6];
            for (int t = 0; t < 2; ++t) {
                const float fj = c.firstRow[t] + static_cast<float>(j);
                if constexpr (kDepth) zRow[t] = L::splat(c.base[t][4] + c.dy[t][4] * fj);
                if constexpr (!kFlat)
                    for (int k = 0; k < (kPerspective ? 6 : 4); ++k)
                        planeRow[t][k] = L::splat(c.base[t][k] + c.dy[t][k] * fj);
            }
            for (int m = 0; m < kBlocks; ++m) {
                I e[5];
                for (int k = 0; k < 5; ++k) e[k] = L::iadd(row[k], along[m][k]);
                // The shared edge's sign set: the second triangle's side.
                const I second = e[0];
                const M inside = L::nonNegative(
                    L::pick(second, L::ior(e[1], e[2]), L::ior(e[3], e[4])));
                covered = L::counted(covered, inside);
                M pass = inside;
                if constexpr (kDepth) {
                    float* d = depth + L::kLanes * m;
                    const F z = L::pick(second, L::add(zRow[0], alongPlane[0][m][4]),
                                        L::add(zRow[1], alongPlane[1][m][4]));
                    const F old = L::loadDepth(d, inside);
                    pass = L::nearer(z, old, inside);
                    L::storeDepth(d, z, old, pass);
                }
                written = L::counted(written, pass);
                I words;
                if constexpr (kFlat) {
                    words = L::pick(second, flatWord[0], flatWord[1]);
                } else {
                    if (L::none(pass)) continue;
                    F v[6];
                    for (int k = 0; k < (kPerspective ? 6 : 4); ++k)
                        v[k] = L::pick(second, L::add(planeRow[0][k], alongPlane[0][m][k]),
                                       L::add(planeRow[1][k], alongPlane[1][m][k]));
                    if constexpr (kPerspective) {
                        const F toColour = L::div(L::splat(1.0f), v[5]);
                        for (int k = 0; k < 4; ++k) v[k] = L::mul(v[k], toColour);
                    }
                    words = L::pack(v[0], v[1], v[2], v[3]);
                }
                L::storePixels(pixels + L::kLanes * m, words, pass);
            }
            for (int k = 0; k < 5; ++k) row[k] = L::iadd(row[k], down[k]);
        }
        return {L::total(covered), L::total(written)};
    }

    // The table's kernel: as many blocks as the cell's width takes (at most four).
    template <Colouring kColouring, bool kDepth>
    struct K {
        static PlainCounts fill(const CellPlan& c) {
            switch ((c.width + L::kLanes - 1) / L::kLanes) {
            case 1: return blocks<1, kColouring, kDepth>(c);
            case 2: return blocks<2, kColouring, kDepth>(c);
            case 3: return blocks<3, kColouring, kDepth>(c);
            default: return blocks<4, kColouring, kDepth>(c);
            }
        }
    };
};

}  // namespace tinygl::soft
