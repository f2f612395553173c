// The AVX-512 level's kernels: the rows by their spans sixteen lanes at a time (in bitmaps
// of at least eight pixels a row; the SSE2 level's below that) and the cells sixteen lanes at
// a time, with the AVX2 level's kernels of slivers, small triangles and textured spans.
// Built for AVX-512 alone, FMA kept out by contraction off.
#include "platform/tinygl/soft/kernels/kernel_table.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__)
#include "platform/tinygl/soft/isa/lanes_avx512.h"
#include "platform/tinygl/soft/kernels/cell_rows.h"
#include "platform/tinygl/soft/kernels/span_rows.h"

namespace tinygl::soft {
namespace {

template <Colouring kColouring, bool kDepth>
struct Avx512SpanRows {
    static PlainCounts fill(const PlainRows& q) {
        if (q.rowLast - q.rowFirst >= 7) return SpanRows<Avx512Lanes, kColouring, kDepth>::fill(q);
        return kSse2Kernels.spanRows(kColouring, kDepth)(q);
    }
};

}  // namespace

const Kernels kAvx512Kernels = {.level = SimdLevel::avx512,
                                .lanes = 16,
                                .spanRows = rowsKernels<PlainRows, Avx512SpanRows>(),
                                .sliverRows = &kAvx2SliverRows,
                                .smallTriangle = fillSmallTriangleAvx2,
                                .smallCell = fillSmallCellAvx2,
                                .cellRows = rowsKernels<CellPlan, CellRowsOf<Avx512Lanes>::K>(),
                                .texturedSpan = fillTexturedSpanAvx2};

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
const Kernels kAvx512Kernels = standInKernels(SimdLevel::avx512);
}  // namespace tinygl::soft
#endif
