// Which kernel fills a plain triangle's rows: the level's table, by the rows' colouring, their
// depth test and, for the levels with sliver kernels, how wide the rows are.
#include "platform/tinygl/soft/kernels/kernel_table.h"

#include <cstdint>

namespace tinygl::soft {

const Kernels& kernelsAt(SimdLevel level) {
    switch (level) {
    case SimdLevel::avx512: return kAvx512Kernels;
    case SimdLevel::avx2: return kAvx2Kernels;
    case SimdLevel::sse2: return kSse2Kernels;
    case SimdLevel::neon: return kNeonKernels;
    case SimdLevel::portable: break;
    }
    return kPortableKernels;
}

const Kernels& kernelsInUse() { return kernelsAt(simdLevel()); }

Colouring colouringOf(const PlainRows& q) {
    if (q.perspective) return Colouring::perspective;
    // Level colour planes: one word for every pixel.
    bool level = true;
    for (int k = 0; k < 4; ++k) level &= (q.dx[k] == 0.0f) & (q.dy[k] == 0.0f);
    return level ? Colouring::flat : Colouring::smooth;
}

bool sliversPay(const PlainRows& q) {
    const int rows = q.rows, boxLast = q.boxWidth - 1;
    // The sliver kernels' blocks of eight lie within the bitmap's row.
    if (rows <= 0 || q.rowLast - q.rowFirst < 7) return false;
    auto extent = [&](int j) {
        const int first = q.spans[j].first < 0 ? 0 : q.spans[j].first;
        const int last = q.spans[j].last > boxLast ? boxLast : q.spans[j].last;
        return last - first;
    };
    // Not where the rows are mostly wider than sixteen pixels (as the middle row and the one
    // halfway to it say), nor where the slivers' fields would not hold the columns (past
    // 2^14) or the offsets (32 bits; never for a bitmap one could show).
    const ptrdiff_t depthStride = q.depth ? q.depthStride : 0;
    const ptrdiff_t apart = q.stride < 0 ? -q.stride : q.stride,
                    depthApart = depthStride < 0 ? -depthStride : depthStride;
    return !(extent(rows / 2) >= 16 && extent(rows / 4) >= 16) && q.rowLast < 1 << 14 &&
           static_cast<int64_t>(rows) * (apart > depthApart ? apart : depthApart) + q.rowLast +
                   16 <=
               INT32_MAX;
}

PlainCounts fillPlainRows(const Kernels& k, const PlainRows& q) {
    const Colouring colouring = colouringOf(q);
    const bool depth = q.depth != nullptr;
    if (k.sliverRows && sliversPay(q)) return (*k.sliverRows)(colouring, depth)(q);
    return k.spanRows(colouring, depth)(q);
}

}  // namespace tinygl::soft
