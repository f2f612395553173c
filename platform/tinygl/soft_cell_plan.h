// A landscape cell as its set-up hands it to the kernels that fill it in one pass: its edges
// and both triangles' planes over the cell's box (see soft_cell_wide.cpp). Plain data, so that
// kernels built for different instruction sets share it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/tinygl/soft_plain_rows.h"

namespace tinygl::soft {

// The cell's five edges over its box, E(i, j) = row + a i + b j: the shared one as the first
// triangle has it (the second's is -E - 1, inside exactly where this one is negative), then
// the first triangle's other two, then the second's.
struct CellEdges {
    int32_t row[5], a[5], b[5];
};

// Everything the rows need, each triangle's planes as the small triangles' kernel has them.
struct CellPlan {
    CellEdges edges;
    float base[2][8], dx[2][8], dy[2][8];
    float firstRow[2];  // the cell's first row in each triangle's plane rows
    int firstColumn[2]; // and its first column in each triangle's columns
    int rows, width;    // width: at most 25 columns
    uint32_t* pixels;
    ptrdiff_t stride;
    float* depth;       // null without the depth test
    ptrdiff_t depthStride;
};

// How a cell's pixels take their colours: both triangles one colour each, changing colours,
// or colours interpolated in perspective.
enum class CellShading { flat, smooth, perspective };

// The cell's rows sixteen lanes at a time, with AVX-512 (F, BW, DQ): the bits and counts of
// the eight-lane kernel. Only where cellKernelLanes() is 16.
PlainCounts fillCellRows16(const CellPlan& c, CellShading shading);
extern const bool cellRows16Built;

// The lanes of the cell kernel in use: 16 where it is built and the CPU has AVX-512, else 8.
int cellKernelLanes();
// At most `lanes` (8 or 16) from now on, as a test or a benchmark asks; the lanes in use.
int limitCellKernelLanes(int lanes);

}  // namespace tinygl::soft
