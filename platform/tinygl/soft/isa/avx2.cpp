// The AVX2 level's kernels: the rows by their spans eight lanes at a time (in bitmaps of at
// least eight pixels a row; the SSE2 level's below that), with the AVX2 kernels of slivers,
// small triangles, cells and textured spans. Built for AVX2 alone, without FMA.
#include "platform/tinygl/soft/kernels/kernel_table.h"

#if defined(__AVX2__)
#include "platform/tinygl/soft/isa/lanes_avx2.h"
#include "platform/tinygl/soft/kernels/cell_rows.h"
#include "platform/tinygl/soft/kernels/span_rows.h"
#include "platform/tinygl/soft/kernels/textured_spans.h"

namespace tinygl::soft {
namespace {

template <Colouring kColouring, bool kDepth>
struct Avx2SpanRows {
    static PlainCounts fill(const PlainRows& q) {
        if (q.rowLast - q.rowFirst >= Avx2Lanes::kLanes - 1)
            return SpanRows<Avx2Lanes, kColouring, kDepth>::fill(q);
        return kSse2Kernels.spanRows(kColouring, kDepth)(q);
    }
};

}  // namespace

void fillTexturedSpanAvx2(const TexturedSpan& t, int j, int first, int last, uint32_t* pixels) {
    TexturedSpansOf<Avx2Lanes>::fill(t, j, first, last, pixels);
}

const Kernels kAvx2Kernels = {.level = SimdLevel::avx2,
                              .lanes = 8,
                              .spanRows = rowsKernels<PlainRows, Avx2SpanRows>(),
                              .sliverRows = &kAvx2SliverRows,
                              .smallTriangle = fillSmallTriangleAvx2,
                              .smallCell = fillSmallCellAvx2,
                              .cellRows = rowsKernels<CellPlan, CellRowsOf<Avx2Lanes>::K>(),
                              .texturedSpan = fillTexturedSpanAvx2};

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
void fillTexturedSpanAvx2(const TexturedSpan& t, int j, int first, int last, uint32_t* pixels) {
    trappingTexturedSpan(t, j, first, last, pixels);
}
const Kernels kAvx2Kernels = standInKernels(SimdLevel::avx2);
}  // namespace tinygl::soft
#endif
