// The SSE2 level's kernels (every x86-64 CPU): the rows by their spans four lanes at a time,
// a lane at a time in bitmaps narrower than four pixels, and the textured spans four lanes at
// a time. Built for SSE2 alone.
#include "platform/tinygl/soft/kernels/kernel_table.h"

#if defined(__SSE2__)
#include "platform/tinygl/soft/isa/lanes_one.h"
#include "platform/tinygl/soft/isa/lanes_sse2.h"
#include "platform/tinygl/soft/isa/stand_ins.h"
#include "platform/tinygl/soft/kernels/span_rows.h"
#include "platform/tinygl/soft/kernels/textured_spans.h"

namespace tinygl::soft {
namespace {

template <Colouring kColouring, bool kDepth>
struct Sse2SpanRows {
    static PlainCounts fill(const PlainRows& q) {
        if (q.rowLast - q.rowFirst >= Sse2Lanes::kLanes - 1)
            return SpanRows<Sse2Lanes, kColouring, kDepth>::fill(q);
        return SpanRows<OneLane, kColouring, kDepth>::fill(q);
    }
};

}  // namespace

const Kernels kSse2Kernels = {.level = SimdLevel::sse2,
                              .lanes = 4,
                              .spanRows = rowsKernels<PlainRows, Sse2SpanRows>(),
                              .sliverRows = nullptr,
                              .smallTriangle = nullptr,
                              .smallCell = nullptr,
                              .cellRows = rowsKernels<CellPlan, TrappingCellRows>(),
                              .texturedSpan = TexturedSpansOf<Sse2Lanes>::fill};

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
const Kernels kSse2Kernels = standInKernels(SimdLevel::sse2);
}  // namespace tinygl::soft
#endif
