// A level's table where this build holds no kernels for it (a CPU of another family): every
// entry traps, as the CPU features never choose the level.
#pragma once
#include "platform/tinygl/soft/kernels/cell_plan.h"

namespace tinygl::soft {

template <Colouring, bool>
struct TrappingRows {
    [[noreturn]] static PlainCounts fill(const PlainRows&) { __builtin_trap(); }
};

template <Colouring, bool>
struct TrappingCellRows {
    [[noreturn]] static PlainCounts fill(const CellPlan&) { __builtin_trap(); }
};

[[noreturn]] inline void trappingTriangle(const SmallTriangle&) { __builtin_trap(); }
[[noreturn]] inline bool trappingCell(const SmallCell&, const Kernels&) { __builtin_trap(); }
[[noreturn]] inline void trappingTexturedSpan(const TexturedSpan&, int, int, int, uint32_t*) {
    __builtin_trap();
}

inline Kernels standInKernels(SimdLevel level) {
    static const PlainRowsKernels slivers = rowsKernels<PlainRows, TrappingRows>();
    return {.level = level,
            .lanes = 0,
            .spanRows = rowsKernels<PlainRows, TrappingRows>(),
            .sliverRows = &slivers,
            .smallTriangle = trappingTriangle,
            .smallCell = trappingCell,
            .cellRows = rowsKernels<CellPlan, TrappingCellRows>(),
            .texturedSpan = trappingTexturedSpan};
}

}  // namespace tinygl::soft
