// The AVX2 kernels of tall slivers and of small triangles by their edges: lane for lane the
// operations of the span rows, so all give the same bits. This file alone is
// built for AVX2 (without FMA, which would round differently), and is only called where the
// CPU has it: it includes nothing but the kernel's interface, the intrinsics and the AVX2
// kernels' own header, so that no inline function compiled here can stand in for the
// baseline's copy elsewhere.
#include "platform/tinygl/soft/kernels/kernel_table.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "platform/tinygl/soft/isa/lanes_avx2.h"
#include "platform/tinygl/soft/kernels/small_setup.h"
#include "platform/tinygl/soft/kernels/span_rows.h"
#include "platform/tinygl/soft/kernels/wide_pixels.h"

namespace tinygl::soft {
namespace {

using wide::packPixels;
using wide::sumLanes;

// Eight pixels of a row from column `block`, the lanes in `inside` covered; or four columns of
// two rows' pieces side by side (see rows). kFlat: one colour over the whole triangle (its
// colour planes are level), the same word for every pixel.
template <bool kPerspective, bool kDepth, bool kFlat>
struct Blocks {
    __m256 dxB, dxG, dxR, dxA, dz, dw;
    // The colour planes twice over (a row's in each half), and depth's and 1/w's alone.
    __m256 colourBase, colourDy, zBase, zDy, wBase, wDy;
    __m256i lanes, flatWord;

    explicit Blocks(const PlainRows& q)
        : dxB(_mm256_set1_ps(q.dx[0])),
          dxG(_mm256_set1_ps(q.dx[1])),
          dxR(_mm256_set1_ps(q.dx[2])),
          dxA(_mm256_set1_ps(q.dx[3])),
          dz(_mm256_set1_ps(q.dx[4])),
          dw(_mm256_set1_ps(q.dx[5])),
          colourBase(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(q.base))),
          colourDy(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(q.dy))),
          zBase(_mm256_set1_ps(q.base[4])),
          zDy(_mm256_set1_ps(q.dy[4])),
          wBase(_mm256_set1_ps(q.base[5])),
          wDy(_mm256_set1_ps(q.dy[5])),
          lanes(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
          // what every pixel would work out to, with planes that do not change
          flatWord(packPixels(_mm256_set1_ps(q.base[0]), _mm256_set1_ps(q.base[1]),
                              _mm256_set1_ps(q.base[2]), _mm256_set1_ps(q.base[3]))) {}

    // The rows' values of the colours and 1/w, as the four-pixel kernel has them, from each
    // lane's row (`fj`): blue, green, red, alpha, -, 1/w.
    inline void rowsAt(__m256 fj, __m256* at) const {
        const __m256 colours = _mm256_add_ps(colourBase, _mm256_mul_ps(colourDy, fj));
        at[0] = _mm256_permute_ps(colours, 0x00);
        at[1] = _mm256_permute_ps(colours, 0x55);
        at[2] = _mm256_permute_ps(colours, 0xAA);
        at[3] = _mm256_permute_ps(colours, 0xFF);
        if constexpr (kPerspective) at[5] = _mm256_add_ps(wBase, _mm256_mul_ps(wDy, fj));
    }

    // The lanes' words, from their rows' values (`at`: blue, green, red, alpha, -, 1/w).
    inline __m256i shade(const __m256* at, __m256 fi) const {
        __m256 b = _mm256_add_ps(at[0], _mm256_mul_ps(dxB, fi));
        __m256 g = _mm256_add_ps(at[1], _mm256_mul_ps(dxG, fi));
        __m256 r = _mm256_add_ps(at[2], _mm256_mul_ps(dxR, fi));
        __m256 a = _mm256_add_ps(at[3], _mm256_mul_ps(dxA, fi));
        if constexpr (kPerspective) {
            __m256 w = _mm256_add_ps(at[5], _mm256_mul_ps(dw, fi));
            __m256 toColour = _mm256_div_ps(_mm256_set1_ps(1.0f), w);
            b = _mm256_mul_ps(b, toColour);
            g = _mm256_mul_ps(g, toColour);
            r = _mm256_mul_ps(r, toColour);
            a = _mm256_mul_ps(a, toColour);
        }
        return packPixels(b, g, r, a);
    }

    // The ways a block takes its pieces (see rows): two pieces of four columns, each of its own
    // row; one piece alone (the low half the same piece, with no lane covered); or one row's
    // eight columns, or the next eight after them.
    enum Pieces { kTwo, kAlone, kEight, kNextEight };

    // `piece` holds, in each half, the piece's first column times 2^16 plus its columns' bits
    // covered, and the row's index in the planes (as a float). Returns the lanes written, each
    // set lane -1.
    template <Pieces kPieces>
    inline __m256i pieces(uint32_t* loPixels, uint32_t* hiPixels, float* loDepth, float* hiDepth,
                          __m256i piece) const {
        constexpr bool kEightColumns = kPieces == kEight || kPieces == kNextEight;
        const __m256i at = _mm256_shuffle_epi32(piece, 0x00);
        const __m256i bits = kPieces == kNextEight
                                 ? _mm256_setr_epi32(1 << 8, 1 << 9, 1 << 10, 1 << 11, 1 << 12,
                                                     1 << 13, 1 << 14, 1 << 15)
                             : kEightColumns ? _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)
                                             : _mm256_setr_epi32(1, 2, 4, 8, 1, 2, 4, 8);
        const __m256i columns =
            _mm256_add_epi32(_mm256_srai_epi32(at, 16),
                             kPieces == kNextEight ? _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15)
                             : kEightColumns       ? lanes
                                                   : _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
        __m256i inside = _mm256_cmpeq_epi32(_mm256_and_si256(at, bits), bits);
        if constexpr (kPieces == kAlone)
            inside = _mm256_and_si256(inside, _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1));
        const __m256 fj = _mm256_castsi256_ps(_mm256_shuffle_epi32(piece, 0x55));
        const __m256 fi = _mm256_cvtepi32_ps(columns);
        __m256 pass = _mm256_castsi256_ps(inside);
        if constexpr (kDepth) {
            const __m256 zRow = _mm256_add_ps(zBase, _mm256_mul_ps(zDy, fj));
            const __m256 z = _mm256_add_ps(zRow, _mm256_mul_ps(dz, fi));
            const __m256 d = kEightColumns ? _mm256_loadu_ps(loDepth)
                                           : _mm256_loadu2_m128(hiDepth, loDepth);
            pass = _mm256_and_ps(_mm256_cmp_ps(z, d, _CMP_LT_OQ), pass);
            store<kPieces>(loDepth, hiDepth, wide::blendBySign(d, z, pass));
        }
        __m256i words;
        if constexpr (kFlat) {
            words = flatWord;
        } else {
            if (_mm256_testz_ps(pass, pass)) return _mm256_setzero_si256();
            __m256 at[6];
            rowsAt(fj, at);
            words = shade(at, fi);
        }
        float* const lo = reinterpret_cast<float*>(loPixels);
        float* const hi = reinterpret_cast<float*>(hiPixels);
        const __m256 old = kEightColumns ? _mm256_loadu_ps(lo) : _mm256_loadu2_m128(hi, lo);
        store<kPieces>(lo, hi, wide::blendBySign(old, _mm256_castsi256_ps(words), pass));
        return _mm256_castps_si256(pass);
    }

    // Eight columns from `lo` (`hi` unread), or two halves. The low half first: a piece alone
    // stands as both halves, the low one with no lane set.
    template <Pieces kPieces>
    static inline void store(float* lo, float* hi, __m256 v) {
        if constexpr (kPieces == kEight || kPieces == kNextEight) {
            _mm256_storeu_ps(lo, v);
        } else {
            _mm_storeu_ps(lo, _mm256_castps256_ps128(v));
            _mm_storeu_ps(hi, _mm256_extractf128_ps(v, 1));
        }
    }
};

// A small triangle's rows, tested against its edge functions E(i, j) = row + a i + b j
// (inside where >= 0) in kBlocks blocks of eight lanes across its box. Without a branch on
// the coverage or the depth test, which are as hard to foretell as a coin at a triangle's
// edges: every block of every row is tested and stored back, unchanged where nothing passes.
// Only where colours vary are they skipped for a block that is wholly hidden.
//
// A lane is outside where any of its three values is negative: where the sign bit of their
// bitwise or is set, which is all the blends and tests read. Lanes past the box's right end
// start 2^30 lower on the first edge; for these boxes every value stays below 2^25 in size,
// so that keeps them negative without overflow.
template <int kBlocks, bool kPerspective, bool kDepth, bool kFlat>
PlainCounts edgeRows(const PlainRows& q, __m256i flatWord) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i row[3], down[3], along[kBlocks][3];
    // Each plane's dx * i at the block's columns (blue, green, red, alpha, depth, 1/w): the
    // product the other kernels work out per pixel, the same bits.
    __m256 alongPlane[kBlocks][6];
    for (int m = 0; m < kBlocks; ++m) {
        const __m256i columns = _mm256_add_epi32(lanes, _mm256_set1_epi32(8 * m));
        for (int k = 0; k < 3; ++k)
            along[m][k] = _mm256_mullo_epi32(_mm256_set1_epi32(q.edges->a[k]), columns);
        const __m256i pastBox = _mm256_cmpgt_epi32(columns, _mm256_set1_epi32(q.boxWidth - 1));
        along[m][0] = _mm256_add_epi32(along[m][0],
                                       _mm256_and_si256(pastBox, _mm256_set1_epi32(-(1 << 30))));
        const __m256 fi = _mm256_cvtepi32_ps(columns);
        // Only the planes read: depth alone for one colour, 1/w only in perspective.
        for (int k = kFlat ? 4 : 0; k < (kPerspective ? 6 : 5); ++k)
            alongPlane[m][k] = _mm256_mul_ps(_mm256_set1_ps(q.dx[k]), fi);
    }
    for (int k = 0; k < 3; ++k) {
        row[k] = _mm256_set1_epi32(q.edges->row[k]);
        down[k] = _mm256_set1_epi32(q.edges->b[k]);
    }
    const __m256 base = _mm256_loadu_ps(q.base), dy = _mm256_loadu_ps(q.dy);
    const __m256 allSet = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const float firstPlaneRow = static_cast<float>(q.planeRow), zBase = q.base[4], zDy = q.dy[4];
    const int rows = q.rows;
    uint32_t* pixels = q.pixels;
    float* depth = q.depth;
    const ptrdiff_t stride = q.stride, depthStride = kDepth ? q.depthStride : 0;
    // Lanes counted as they fail: outside, or outside or hidden.
    __m256i outsideLanes = _mm256_setzero_si256(), failedLanes = _mm256_setzero_si256();
    for (int j = 0; j < rows; ++j, pixels += stride, depth += depthStride) {
        const float fj = firstPlaneRow + static_cast<float>(j);
        __m256 zRow = _mm256_setzero_ps(), planeRow[6];
        if constexpr (kDepth) zRow = _mm256_set1_ps(zBase + zDy * fj);
        if constexpr (!kFlat) {
            alignas(32) float at[8];
            _mm256_store_ps(at, _mm256_add_ps(base, _mm256_mul_ps(dy, _mm256_set1_ps(fj))));
            for (int k = 0; k < (kPerspective ? 6 : 4); ++k)
                planeRow[k] = _mm256_broadcast_ss(at + k);
        }
        for (int m = 0; m < kBlocks; ++m) {
            const __m256i outside =
                _mm256_or_si256(_mm256_or_si256(_mm256_add_epi32(row[0], along[m][0]),
                                                _mm256_add_epi32(row[1], along[m][1])),
                                _mm256_add_epi32(row[2], along[m][2]));
            outsideLanes = _mm256_add_epi32(outsideLanes, _mm256_srli_epi32(outside, 31));
            __m256 fail = _mm256_castsi256_ps(outside);
            if constexpr (kDepth) {
                float* d = depth + 8 * m;
                const __m256 z = _mm256_add_ps(zRow, alongPlane[m][4]), old = _mm256_loadu_ps(d);
                fail = _mm256_or_ps(fail, _mm256_cmp_ps(z, old, _CMP_NLT_UQ));
                _mm256_storeu_ps(d, wide::blendBySign(z, old, fail));
            }
            failedLanes = _mm256_add_epi32(failedLanes,
                                           _mm256_srli_epi32(_mm256_castps_si256(fail), 31));
            __m256i words = flatWord;
            if constexpr (!kFlat) {
                if (_mm256_testc_ps(fail, allSet)) continue;
                __m256 b = _mm256_add_ps(planeRow[0], alongPlane[m][0]);
                __m256 g = _mm256_add_ps(planeRow[1], alongPlane[m][1]);
                __m256 r = _mm256_add_ps(planeRow[2], alongPlane[m][2]);
                __m256 a = _mm256_add_ps(planeRow[3], alongPlane[m][3]);
                if constexpr (kPerspective) {
                    const __m256 toColour = _mm256_div_ps(
                        _mm256_set1_ps(1.0f), _mm256_add_ps(planeRow[5], alongPlane[m][5]));
                    b = _mm256_mul_ps(b, toColour);
                    g = _mm256_mul_ps(g, toColour);
                    r = _mm256_mul_ps(r, toColour);
                    a = _mm256_mul_ps(a, toColour);
                }
                words = packPixels(b, g, r, a);
            }
            __m256* out = reinterpret_cast<__m256*>(pixels + 8 * m);
            _mm256_storeu_ps(reinterpret_cast<float*>(out),
                             wide::blendBySign(_mm256_castsi256_ps(words),
                                               _mm256_loadu_ps(reinterpret_cast<float*>(out)),
                                               fail));
        }
        for (int k = 0; k < 3; ++k) row[k] = _mm256_add_epi32(row[k], down[k]);
    }
    const uint64_t lanesInAll = static_cast<uint64_t>(rows) * 8 * kBlocks;
    return {lanesInAll - sumLanes(outsideLanes), lanesInAll - sumLanes(failedLanes)};
}

// The rows of the tall slivers that come here mostly cover a few pixels each: a block of
// eight for each would leave most of its lanes idle. So the rows of up to four pixels go as
// pieces of four columns, two rows' pieces to a block; those of up to eight in a block of
// their own, up to sixteen in two, and wider ones in blocks of eight, a row at a time. The
// rows are set up eight at a time, in chunks of kChunkRows: each row has a slot (its piece),
// and the slots of the rows of each kind are listed.
constexpr int kChunkRows = 64;

// A slot: the piece's first column times 2^16 plus its columns' bits covered, the row's index
// in the planes (a float's bits), and the offsets of the piece's first pixel and depth.
struct alignas(16) Slot {
    int32_t columns, planeRow, pixel, depth;
};

// A group's slots in the order the set-up stores them, its rows' lanes 0, 4, 1, 5, 2, 6, 3, 7;
// and the slots of the lanes set in a mask, in order, as byte offsets from the group's first.
struct SlotLists {
    alignas(16) uint16_t slots[256][8];
};

constexpr SlotLists slotLists() {
    SlotLists lists{};
    for (int lanes = 0; lanes < 256; ++lanes) {
        int n = 0;
        for (int k = 0; k < 8; ++k)
            if (lanes >> k & 1)
                lists.slots[lanes][n++] = static_cast<uint16_t>((2 * (k & 3) + (k >> 2)) *
                                                                sizeof(Slot));
    }
    return lists;
}

constexpr SlotLists kSlotLists = slotLists();

// A chunk's listed rows of up to eight pixels (a block each) and up to sixteen (two blocks),
// at their slots; returns `written` with their lanes written added.
template <bool kPerspective, bool kDepth, bool kFlat>
[[gnu::always_inline]] inline __m256i
blocksOfEight(const Blocks<kPerspective, kDepth, kFlat>& blocks, const char* slots,
              const uint16_t* eights, int eightsListed, const uint16_t* sixteens,
              int sixteensListed, uint32_t* pixels, float* depth, __m256i written) {
    typedef Blocks<kPerspective, kDepth, kFlat> B;
    auto fields = [slots](unsigned at) { return reinterpret_cast<const Slot*>(slots + at); };
    for (int e = 0; e < eightsListed; ++e) {
        const Slot* a = fields(eights[e]);
        written = _mm256_sub_epi32(
            written, blocks.template pieces<B::kEight>(
                         pixels + a->pixel, nullptr, kDepth ? depth + a->depth : nullptr, nullptr,
                         _mm256_broadcastsi128_si256(*reinterpret_cast<const __m128i*>(a))));
    }
    for (int e = 0; e < sixteensListed; ++e) {
        const Slot* a = fields(sixteens[e]);
        const __m256i piece = _mm256_broadcastsi128_si256(*reinterpret_cast<const __m128i*>(a));
        written = _mm256_sub_epi32(
            written,
            blocks.template pieces<B::kEight>(pixels + a->pixel, nullptr,
                                              kDepth ? depth + a->depth : nullptr, nullptr, piece));
        written = _mm256_sub_epi32(
            written, blocks.template pieces<B::kNextEight>(pixels + a->pixel + 8, nullptr,
                                                           kDepth ? depth + a->depth + 8 : nullptr,
                                                           nullptr, piece));
    }
    return written;
}

// A chunk's listed pieces of four, two rows' to a block; adds their lanes written, and returns
// how many it filled (all but one left over).
template <bool kPerspective, bool kDepth, bool kFlat>
[[gnu::always_inline]] inline int piecesInPairs(const Blocks<kPerspective, kDepth, kFlat>& blocks,
                                                const char* slots, const uint16_t* listed,
                                                int pieces, uint32_t* pixels, float* depth,
                                                __m256i& written) {
    typedef Blocks<kPerspective, kDepth, kFlat> B;
    auto fields = [slots](unsigned at) { return reinterpret_cast<const Slot*>(slots + at); };
    int p = 0;
    for (; p + 1 < pieces; p += 2) {
        const Slot *a = fields(listed[p]), *b = fields(listed[p + 1]);
        written = _mm256_sub_epi32(
            written, blocks.template pieces<B::kTwo>(
                         pixels + a->pixel, pixels + b->pixel, kDepth ? depth + a->depth : nullptr,
                         kDepth ? depth + b->depth : nullptr,
                         _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b),
                                             reinterpret_cast<const __m128i*>(a))));
    }
    return p;
}

// A group's eight rows' spans (first and last, side by side); past the last row none read.
[[gnu::always_inline]] inline void groupSpans(const RowSpan* spans, int left, __m256& low,
                                              __m256& high) {
    const int* from = reinterpret_cast<const int*>(spans);
    if (left >= 8) {
        low = _mm256_loadu_ps(reinterpret_cast<const float*>(from));
        high = _mm256_loadu_ps(reinterpret_cast<const float*>(from + 8));
        return;
    }
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    low = _mm256_castsi256_ps(
        _mm256_maskload_epi32(from, _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * left), lanes)));
    high = _mm256_castsi256_ps(_mm256_maskload_epi32(
        from + 8, _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * left - 8), lanes)));
}

// A group's rows wider than sixteen pixels (the lanes set in `wide`; the group's first row
// j0), a row at a time as the span rows go; returns `written` with their lanes added.
template <class Spans, bool kDepth>
[[gnu::always_inline]] inline __m256i wideRows(const PlainRows& q, const __m256* dx,
                                               __m256i flatWord, __m256i first, __m256i end,
                                               unsigned wide, int j0, __m256i written) {
    alignas(32) int32_t firsts[8], ends[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), first);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ends), end);
    const float firstPlaneRow = static_cast<float>(q.planeRow);
    const int lastBlock = q.rowLast - 7;
    do {
        const int k = __builtin_ctz(wide), j = j0 + (k & 1) + ((k & 2) << 1) + ((k & 4) >> 1);
        const float fj = firstPlaneRow + static_cast<float>(j);
        __m256 at[6];
        for (int m = Spans::kFlat ? 4 : 0; m < (Spans::kPerspective ? 6 : 5); ++m)
            if (kDepth || m != 4) at[m] = _mm256_set1_ps(q.base[m] + q.dy[m] * fj);
        written = Spans::span(at, dx, flatWord, firsts[k], ends[k], lastBlock,
                              q.pixels + j * q.stride,
                              kDepth ? q.depth + j * q.depthStride : nullptr, written);
        wide &= wide - 1;
    } while (wide);
    return written;
}

// The piece left over from the last chunk, alone in a block; returns `written` with its lanes.
template <bool kPerspective, bool kDepth, bool kFlat>
[[gnu::always_inline]] inline __m256i pieceAlone(const Blocks<kPerspective, kDepth, kFlat>& blocks,
                                                 const Slot* a, uint32_t* pixels, float* depth,
                                                 __m256i written) {
    typedef Blocks<kPerspective, kDepth, kFlat> B;
    return _mm256_sub_epi32(
        written, blocks.template pieces<B::kAlone>(
                     pixels + a->pixel, pixels + a->pixel, kDepth ? depth + a->depth : nullptr,
                     kDepth ? depth + a->depth : nullptr,
                     _mm256_broadcastsi128_si256(*reinterpret_cast<const __m128i*>(a))));
}

template <bool kPerspective, bool kDepth, bool kFlat>
PlainCounts rows(const PlainRows& q) {
    const Blocks<kPerspective, kDepth, kFlat> blocks(q);
    // Kept in locals: the pixel stores could otherwise alias them, and they would be read
    // again for every row.
    const int boxLast = q.boxWidth - 1, rows = q.rows;
    const float firstPlaneRow = static_cast<float>(q.planeRow);
    uint32_t* const pixels = q.pixels;
    float* const depth = q.depth;
    const ptrdiff_t stride = q.stride, depthStride = kDepth ? q.depthStride : 0;
    const RowSpan* const spans = q.spans;
    __m256i written = _mm256_setzero_si256(), covered = _mm256_setzero_si256();

    if (rows <= 0) return {0, 0};
    // Rows wider than sixteen pixels go as the span rows do, eight lanes at a time.
    typedef SpanRows<Avx2Lanes,
                     kPerspective ? Colouring::perspective
                     : kFlat      ? Colouring::flat
                                  : Colouring::smooth,
                     kDepth>
        Spans;
    __m256 dx[6];
    for (int k = 0; k < 6; ++k) dx[k] = _mm256_set1_ps(q.dx[k]);

    // One slot more keeps a piece left over from the chunk before; the lists, a group's worth
    // more for the lists written whole.
    alignas(32) Slot slot[kChunkRows + 1];
    uint16_t listed[kChunkRows + 9], eights[kChunkRows + 8], sixteens[kChunkRows + 8];
    int pieces = 0;
    const char* const slots = reinterpret_cast<const char*>(slot);
    auto fields = [slots](unsigned at) { return reinterpret_cast<const Slot*>(slots + at); };
    constexpr uint16_t kCarried = kChunkRows * sizeof(Slot);
    // A group's rows lie in the lanes in this order (as the spans' halves come apart).
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1),
                  four = _mm256_set1_epi32(4);
    const __m256i eight = _mm256_set1_epi32(8), last = _mm256_set1_epi32(boxLast);
    const __m256i reachBack = _mm256_set1_epi32(q.rowLast - 15), sixteen = _mm256_set1_epi32(16);
    // Two blocks of eight reach back within the row only where it has sixteen pixels; rows of
    // nine to sixteen pixels go a row at a time in narrower bitmaps.
    const __m256i sixteenFits = _mm256_set1_epi32(q.rowLast - q.rowFirst >= 15 ? -1 : 0);
    const __m256i strideV = _mm256_set1_epi32(static_cast<int32_t>(stride));
    const __m256i depthStrideV = _mm256_set1_epi32(static_cast<int32_t>(depthStride));
    const __m256 firstPlaneRowV = _mm256_set1_ps(firstPlaneRow);
    for (int chunk = 0; chunk < rows; chunk += kChunkRows) {
        const int chunkRows = rows - chunk < kChunkRows ? rows - chunk : kChunkRows;
        int eightsListed = 0, sixteensListed = 0;
        __m256i jv = _mm256_add_epi32(_mm256_set1_epi32(chunk), order);  // each lane's row
        for (int g = 0; g < chunkRows; g += 8, jv = _mm256_add_epi32(jv, eight)) {
            // Eight rows' spans; past the last row none read, and none there.
            const int j0 = chunk + g, left = rows - j0;
            __m256 low, high;
            groupSpans(spans + j0, left, low, high);
            const __m256i first =
                _mm256_max_epi32(_mm256_castps_si256(_mm256_shuffle_ps(low, high, 0x88)), zero);
            const __m256i end =
                _mm256_min_epi32(_mm256_castps_si256(_mm256_shuffle_ps(low, high, 0xDD)), last);
            const __m256i extent = _mm256_sub_epi32(end, first);  // pixels - 1
            const __m256i there = _mm256_andnot_si256(_mm256_cmpgt_epi32(zero, extent),
                                                      _mm256_cmpgt_epi32(_mm256_set1_epi32(left),
                                                                         order));
            covered = _mm256_add_epi32(covered,
                                       _mm256_and_si256(_mm256_add_epi32(extent, one), there));
            // Up to four pixels, up to eight, more. (Signs rather than comparisons, which the
            // compiler would make two instructions each.)
            const __m256i narrow = _mm256_srai_epi32(_mm256_sub_epi32(extent, four), 31);
            const __m256i upToEight = _mm256_srai_epi32(_mm256_sub_epi32(extent, eight), 31);
            const __m256i upToSixteen = _mm256_or_si256(
                _mm256_and_si256(_mm256_srai_epi32(_mm256_sub_epi32(extent, sixteen), 31),
                                 sixteenFits),
                upToEight);
            const unsigned narrowLanes = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(there, narrow))));
            const unsigned eightLanes = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(
                    _mm256_andnot_si256(narrow, _mm256_and_si256(there, upToEight)))));
            const unsigned sixteenLanes = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(
                    _mm256_andnot_si256(upToEight, _mm256_and_si256(there, upToSixteen)))));
            unsigned wide = static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(upToSixteen, there))));
            // At the row's end the piece reaches back before the span, never past the row.
            const __m256i column = _mm256_min_epi32(
                first,
                _mm256_add_epi32(_mm256_add_epi32(reachBack, _mm256_and_si256(upToEight, eight)),
                                 _mm256_and_si256(narrow, four)));
            // The columns' bits from there covered: from first to end.
            const __m256i covers = _mm256_sub_epi32(
                _mm256_sllv_epi32(one, _mm256_add_epi32(_mm256_sub_epi32(end, column), one)),
                _mm256_sllv_epi32(one, _mm256_sub_epi32(first, column)));
            const __m256i fj = _mm256_castps_si256(
                _mm256_add_ps(firstPlaneRowV, _mm256_cvtepi32_ps(jv)));
            const __m256i pixel = _mm256_add_epi32(_mm256_mullo_epi32(jv, strideV), column);
            const __m256i depthAt =
                kDepth ? _mm256_add_epi32(_mm256_mullo_epi32(jv, depthStrideV), column) : pixel;
            const __m256i pieceAt = _mm256_or_si256(_mm256_slli_epi32(column, 16), covers);
            // The lanes' slots, lanes k and k + 4 side by side.
            const __m256i cf0 = _mm256_unpacklo_epi32(pieceAt, fj),
                          cf1 = _mm256_unpackhi_epi32(pieceAt, fj);
            const __m256i pd0 = _mm256_unpacklo_epi32(pixel, depthAt),
                          pd1 = _mm256_unpackhi_epi32(pixel, depthAt);
            __m256i* const at = reinterpret_cast<__m256i*>(slot + g);
            _mm256_store_si256(at, _mm256_unpacklo_epi64(cf0, pd0));
            _mm256_store_si256(at + 1, _mm256_unpackhi_epi64(cf0, pd0));
            _mm256_store_si256(at + 2, _mm256_unpacklo_epi64(cf1, pd1));
            _mm256_store_si256(at + 3, _mm256_unpackhi_epi64(cf1, pd1));
            const __m128i base = _mm_set1_epi16(static_cast<int16_t>(g * sizeof(Slot)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(listed + pieces),
                             _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(
                                               kSlotLists.slots[narrowLanes])),
                                           base));
            pieces += __builtin_popcount(narrowLanes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(eights + eightsListed),
                             _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(
                                               kSlotLists.slots[eightLanes])),
                                           base));
            eightsListed += __builtin_popcount(eightLanes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sixteens + sixteensListed),
                             _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(
                                               kSlotLists.slots[sixteenLanes])),
                                           base));
            sixteensListed += __builtin_popcount(sixteenLanes);
            // Rows of more than eight pixels, a row at a time.
            if (wide)
                written = wideRows<Spans, kDepth>(q, dx, blocks.flatWord, first, end, wide, j0,
                                                  written);
        }
        written = blocksOfEight(blocks, slots, eights, eightsListed, sixteens, sixteensListed,
                                pixels, depth, written);
        const int p = piecesInPairs(blocks, slots, listed, pieces, pixels, depth, written);
        // One left over waits in the last slot for a partner from the next chunk.
        if (p < pieces) {
            slot[kChunkRows] = *fields(listed[p]);
            listed[0] = kCarried;
        }
        pieces -= p;
    }
    if (pieces) written = pieceAlone(blocks, &slot[kChunkRows], pixels, depth, written);
    return {sumLanes(covered), sumLanes(written)};
}

// The kernels as the tables take them.
template <Colouring kColouring, bool kDepth>
struct SliverRows {
    static PlainCounts fill(const PlainRows& q) {
        return rows<kColouring == Colouring::perspective, kDepth, kColouring == Colouring::flat>(q);
    }
};

template <Colouring kColouring, bool kDepth>
struct EdgeRows {
    static constexpr bool kPerspective = kColouring == Colouring::perspective,
                          kFlat = kColouring == Colouring::flat;
    static PlainCounts fill(const PlainRows& q) {
        const __m256i flatWord = kFlat ? packPixels(_mm256_set1_ps(q.base[0]),
                                                    _mm256_set1_ps(q.base[1]),
                                                    _mm256_set1_ps(q.base[2]),
                                                    _mm256_set1_ps(q.base[3]))
                                       : _mm256_setzero_si256();
        switch ((q.boxWidth + 7) / 8) {
        case 1: return edgeRows<1, kPerspective, kDepth, kFlat>(q, flatWord);
        case 2: return edgeRows<2, kPerspective, kDepth, kFlat>(q, flatWord);
        case 3: return edgeRows<3, kPerspective, kDepth, kFlat>(q, flatWord);
        default: return edgeRows<4, kPerspective, kDepth, kFlat>(q, flatWord);
        }
    }
};

}  // namespace

const PlainRowsKernels kAvx2EdgeRows = rowsKernels<PlainRows, EdgeRows>();
const PlainRowsKernels kAvx2SliverRows = rowsKernels<PlainRows, SliverRows>();

// A small triangle: its set-up all at once, then its rows by its edges.
void fillSmallTriangleAvx2(const SmallTriangle& t) {
    const BoxEdges edges = wide::smallEdges(t.X, t.Y, t.px, t.py);
    const wide::SmallPlanes planes = wide::smallPlanes(t.corner, t.scale, t.X, t.Y, t.boxLeft,
                                                       t.boxTop);
    PlainRows q;
    _mm256_storeu_ps(q.base, planes.base);
    _mm256_storeu_ps(q.dx, planes.dx);
    _mm256_storeu_ps(q.dy, planes.dy);
    q.perspective = planes.perspective;
    q.spans = nullptr;
    q.edges = &edges;
    q.rows = t.rows;
    q.boxWidth = t.boxWidth;
    q.planeRow = t.planeRow;
    q.rowFirst = q.rowLast = 0;  // not read with edges
    q.pixels = t.pixels;
    q.stride = t.stride;
    q.depth = t.depth;
    q.depthStride = t.depthStride;
    // Level colour planes: one word for every pixel.
    const __m128 zero = _mm_setzero_ps();
    const bool flat = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(q.dx), zero),
                                                 _mm_cmpeq_ps(_mm_loadu_ps(q.dy), zero))) == 0xF;
    const Colouring colouring = q.perspective ? Colouring::perspective
                                : flat        ? Colouring::flat
                                              : Colouring::smooth;
    const PlainCounts counted = kAvx2EdgeRows(colouring, q.depth != nullptr)(q);
    *t.covered += counted.covered;
    *t.written += counted.written;
}

}  // namespace tinygl::soft
#else
#include "platform/tinygl/soft/isa/stand_ins.h"
namespace tinygl::soft {
const PlainRowsKernels kAvx2SliverRows = rowsKernels<PlainRows, TrappingRows>();
const PlainRowsKernels kAvx2EdgeRows = rowsKernels<PlainRows, TrappingRows>();
void fillSmallTriangleAvx2(const SmallTriangle& t) { trappingTriangle(t); }
}  // namespace tinygl::soft
#endif
