// The rasteriser's kernels for each instruction set, one table per level, and the choice of
// the table: made once per batch (see DrawState), from the level the CPU features allow. Each
// level's table is filled in its own file, built for that instruction set alone (soft/isa/).
#pragma once
#include <cstdint>

#include "platform/host/cpu_features.h"
#include "platform/tinygl/soft/kernels/plain_rows.h"

namespace tinygl::soft {

// How a kernel's pixels take their colours: one colour (a cell's triangles one each),
// changing colours, or colours interpolated in perspective.
enum class Colouring { flat, smooth, perspective };
constexpr int kColourings = 3;

struct CellPlan;
struct TexturedSpan;

// A kernel of rows (PlainRows, or a cell's CellPlan) for every colouring, with and without
// the depth test.
template <class Rows>
struct RowsKernels {
    PlainCounts (*by[kColourings][2])(const Rows& rows);
    auto operator()(Colouring c, bool depth) const { return by[static_cast<int>(c)][depth]; }
};
typedef RowsKernels<PlainRows> PlainRowsKernels;
typedef RowsKernels<CellPlan> CellRowsKernels;

// One kernel template K<Colouring, depth>::fill made into its table.
template <class Rows, template <Colouring, bool> class K>
constexpr RowsKernels<Rows> rowsKernels() {
    return {{{K<Colouring::flat, false>::fill, K<Colouring::flat, true>::fill},
             {K<Colouring::smooth, false>::fill, K<Colouring::smooth, true>::fill},
             {K<Colouring::perspective, false>::fill, K<Colouring::perspective, true>::fill}}};
}

struct Kernels {
    SimdLevel level;
    int lanes;  // of its widest kernels
    // Rows by their spans (spans; any bitmap); rows of tall slivers (spans; only where
    // sliversPay says so), null where the level has none.
    PlainRowsKernels spanRows;
    const PlainRowsKernels* sliverRows;
    // A small triangle by its edges, a landscape cell in one pass (false where the cell is not
    // one it takes, nothing drawn; its rows by this table's cellRows); null where the level has
    // none. Both for bitmaps of at least 8 pixels a row.
    void (*smallTriangle)(const SmallTriangle& t);
    bool (*smallCell)(const SmallCell& c, const Kernels& k);
    CellRowsKernels cellRows;
    // The pixels [first, last] (first >= 0) of a textured span's row j (textured_spans.h).
    void (*texturedSpan)(const TexturedSpan& t, int j, int first, int last, uint32_t* pixels);
};

// What the AVX2 and AVX-512 tables share besides their own span and cell rows: the AVX2
// kernels of tall slivers, of small triangles by their edges (in plain_rows_wide.cpp), the
// set-up of landscape cells (cell_setup.cpp) and the textured spans (soft/isa/avx2.cpp).
extern const PlainRowsKernels kAvx2SliverRows, kAvx2EdgeRows;
void fillSmallTriangleAvx2(const SmallTriangle& t);
bool fillSmallCellAvx2(const SmallCell& c, const Kernels& k);
void fillTexturedSpanAvx2(const TexturedSpan& t, int j, int first, int last, uint32_t* pixels);

// The levels' tables. A level this build has no kernels for has a table of stand-ins, each
// of which traps: the CPU features never choose it.
extern const Kernels kPortableKernels, kSse2Kernels, kAvx2Kernels, kAvx512Kernels, kNeonKernels;

const Kernels& kernelsAt(SimdLevel level);
// The table of simdLevel().
const Kernels& kernelsInUse();

// What fills the rows: the colouring their planes ask for.
Colouring colouringOf(const PlainRows& rows);
// Whether the rows are mostly narrow enough for the sliver kernels to gain.
bool sliversPay(const PlainRows& rows);
// The rows by the kernel the table has for them.
PlainCounts fillPlainRows(const Kernels& k, const PlainRows& rows);

}  // namespace tinygl::soft
