// The NEON level's kernels (every AArch64 CPU): the rows by their spans four lanes at a time,
// a lane at a time in bitmaps narrower than four pixels, and the textured spans four lanes at
// a time; the same kernels, and so the same bits, as the SSE2 level's. Built with contraction
// off.
#include "platform/tinygl/soft/kernels/kernel_table.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#include "platform/tinygl/soft/isa/lanes_neon.h"
#include "platform/tinygl/soft/isa/lanes_one.h"
#include "platform/tinygl/soft/isa/stand_ins.h"
#include "platform/tinygl/soft/kernels/span_rows.h"
#include "platform/tinygl/soft/kernels/textured_spans.h"

namespace tinygl::soft {
namespace {

template <Colouring kColouring, bool kDepth>
struct NeonSpanRows {
    static PlainCounts fill(const PlainRows& q) {
        if (q.rowLast - q.rowFirst >= NeonLanes::kLanes - 1)
            return SpanRows<NeonLanes, kColouring, kDepth>::fill(q);
        return SpanRows<OneLane, kColouring, kDepth>::fill(q);
    }
};

}  // namespace

const Kernels kNeonKernels = {.level = SimdLevel::neon,
                              .lanes = 4,
                              .spanRows = rowsKernels<PlainRows, NeonSpanRows>(),
                              .sliverRows = nullptr,
                              .smallTriangle = nullptr,
                              .smallCell = nullptr,
                              .cellRows = rowsKernels<CellPlan, TrappingCellRows>(),
                              .texturedSpan = TexturedSpansOf<NeonLanes>::fill};

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
const Kernels kNeonKernels = standInKernels(SimdLevel::neon);
}  // namespace tinygl::soft
#endif
