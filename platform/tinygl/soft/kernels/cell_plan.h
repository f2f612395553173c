// A landscape cell as its set-up hands it to the kernels that fill it in one pass: its edges
// and both triangles' planes over the cell's box (see cell_rows.h). Plain data, so that
// kernels built for different instruction sets share it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/tinygl/soft/kernels/kernel_table.h"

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
    float firstRow[2];   // the cell's first row in each triangle's plane rows
    int firstColumn[2];  // and its first column in each triangle's columns
    int rows, width;     // width: at most 25 columns, 49 for sixteen lanes
    uint32_t* pixels;
    ptrdiff_t stride;
    float* depth;  // null without the depth test
    ptrdiff_t depthStride;
};

}  // namespace tinygl::soft
