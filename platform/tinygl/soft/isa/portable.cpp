// The portable level's kernels, which every CPU runs: the rows by their spans and the
// textured spans a lane at a time, in plain C++, with the float operations of every other
// level and so its bits. What HOSTED_SIMD=portable draws with, to check a vector level.
#include "platform/tinygl/soft/isa/lanes_one.h"
#include "platform/tinygl/soft/isa/stand_ins.h"
#include "platform/tinygl/soft/kernels/span_rows.h"
#include "platform/tinygl/soft/kernels/textured_spans.h"

namespace tinygl::soft {
namespace {

template <Colouring kColouring, bool kDepth>
struct OneLaneSpanRows {
    static PlainCounts fill(const PlainRows& q) {
        return SpanRows<OneLane, kColouring, kDepth>::fill(q);
    }
};

}  // namespace

const Kernels kPortableKernels = {.level = SimdLevel::portable,
                                  .lanes = 1,
                                  .spanRows = rowsKernels<PlainRows, OneLaneSpanRows>(),
                                  .sliverRows = nullptr,
                                  .smallTriangle = nullptr,
                                  .smallCell = nullptr,
                                  .cellRows = rowsKernels<CellPlan, TrappingCellRows>(),
                                  .texturedSpan = TexturedSpansOf<OneLane>::fill};

}  // namespace tinygl::soft
