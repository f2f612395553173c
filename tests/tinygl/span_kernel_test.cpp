// The span kernels side by side: eight pixels at a time (where the CPU has AVX2) must give the
// bits of four at a time, for every kind of row: spans cut by the box, empty rows, spans that
// end at the bitmap row's last column (where the wide block reaches back), perspective or
// not, one colour or changing ones, with the depth test or without. Small triangles' own
// set-up gives the bits of the span walker's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/soft_plain_rows.h"
#include "platform/tinygl/soft_raster.h"

using namespace tinygl::soft;

namespace {

struct Target {
    std::vector<uint32_t> pixels;
    std::vector<float> depth;
};

constexpr int kWidth = 41, kHeight = 23;

}  // namespace

TEST(SpanKernels, EightPixelsAtATimeDrawWhatFourDo) {
    if (!widePlainKernel(kWidth)) GTEST_SKIP() << "this CPU has no AVX2: one kernel only";
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-20.0f, 275.0f), slope(-9.0f, 9.0f), depth(0.0f, 1.0f);
    int pixelsDrawn = 0;
    for (int round = 0; round < 64; ++round) {
        const bool flat = round & 4, perspective = !flat && (round & 1), depthTest = round & 2;
        const int boxLeft = static_cast<int>(random() % 12), boxTop = static_cast<int>(random() % 5);
        const int boxWidth = kWidth - boxLeft - static_cast<int>(random() % 3);
        const int rows = kHeight - boxTop;
        std::vector<RowSpan> spans(static_cast<size_t>(rows));
        for (RowSpan& s : spans) {
            s.first = static_cast<int>(random() % (boxWidth + 6)) - 3;
            s.last = s.first + static_cast<int>(random() % 14) - 2;  // some empty, some past the box
            if (random() % 4 == 0) s.last = boxWidth + 3;            // to the row's end
        }
        PlainRows q{};
        for (int k = 0; k < 4; ++k) {
            q.base[k] = level(random);
            q.dx[k] = flat ? 0.0f : slope(random);
            q.dy[k] = flat ? 0.0f : slope(random);
        }
        q.base[4] = depth(random);
        q.dx[4] = slope(random) * 0.01f;
        q.dy[4] = slope(random) * 0.01f;
        q.base[5] = perspective ? 1.0f + depth(random) : 0.0f;
        q.dx[5] = perspective ? depth(random) * 0.01f : 0.0f;
        q.dy[5] = perspective ? depth(random) * 0.01f : 0.0f;
        q.perspective = perspective;
        q.spans = spans.data();
        q.rows = rows;
        q.boxWidth = boxWidth;
        q.planeRow = static_cast<int>(random() % 4);
        q.rowFirst = -boxLeft;
        q.rowLast = kWidth - 1 - boxLeft;
        q.stride = kWidth;
        q.depthStride = kWidth;

        Target four, eight;
        for (Target* t : {&four, &eight}) {
            t->pixels.assign(kWidth * kHeight, 0x12345678u);
            t->depth.resize(kWidth * kHeight);
            std::mt19937 same(round);
            for (float& d : t->depth) d = depth(same);
        }
        auto run = [&](Target& t, bool wide) {
            PlainRows r = q;
            r.pixels = t.pixels.data() + boxTop * kWidth + boxLeft;
            r.depth = depthTest ? t.depth.data() + boxTop * kWidth + boxLeft : nullptr;
            return wide ? fillPlainRowsWide(r) : fillPlainRows(r);
        };
        const PlainCounts a = run(four, false), b = run(eight, true);
        EXPECT_EQ(a.covered, b.covered) << "round " << round;
        EXPECT_EQ(a.written, b.written) << "round " << round;
        EXPECT_EQ(four.pixels, eight.pixels) << "round " << round;
        EXPECT_EQ(four.depth, eight.depth) << "round " << round;
        for (size_t i = 0; i < four.pixels.size(); ++i) pixelsDrawn += four.pixels[i] != 0x12345678u;
    }
    EXPECT_GT(pixelsDrawn, 1000) << "the cases drew hardly anything";
}

// Small triangles go to the wide kernel as their three edge functions instead of spans: it
// must cover what spans worked out from the same functions cover, pixel for pixel.
TEST(SpanKernels, EdgeFunctionsCoverWhatTheirSpansCover) {
    if (!widePlainKernel(kWidth)) GTEST_SKIP() << "this CPU has no AVX2: no edge functions";
    std::mt19937 random(11);
    std::uniform_real_distribution<float> level(0.0f, 255.0f), slope(-9.0f, 9.0f), depth(0.0f, 1.0f);
    std::uniform_int_distribution<int> coordinate(-3 * 256, 34 * 256);
    int pixelsDrawn = 0;
    for (int round = 0; round < 200; ++round) {
        const int boxWidth = 1 + static_cast<int>(random() % 32), rows = kHeight;  // one to four blocks
        // Three edges through random points, each with the inside on the side of a common
        // point, in box coordinates of 1/256 pixel; pixel (i, j) is at (256 i + 128, 256 j + 128).
        BoxEdges edges{};
        const int cx = coordinate(random), cy = coordinate(random);
        for (int k = 0; k < 3; ++k) {
            int x = coordinate(random), y = coordinate(random);
            int a = (y - cy) / 8, b = (cx - x) / 8;
            int64_t e = int64_t(a) * (128 - x) + int64_t(b) * (128 - y);
            if (int64_t(a) * (cx - x) + int64_t(b) * (cy - y) < 0) a = -a, b = -b, e = -e;
            edges.row[k] = static_cast<int32_t>(e >> 8);
            edges.a[k] = a;
            edges.b[k] = b;
        }
        std::vector<RowSpan> spans(rows);
        for (int j = 0; j < rows; ++j) {
            spans[j] = {0, -1};
            for (int i = 0; i < boxWidth; ++i) {
                bool inside = true;
                for (int k = 0; k < 3; ++k) inside &= int64_t(edges.row[k]) + int64_t(edges.a[k]) * i + int64_t(edges.b[k]) * j >= 0;
                if (!inside) continue;
                if (spans[j].first > spans[j].last) spans[j].first = i;
                spans[j].last = i;
            }
        }
        PlainRows q{};
        for (int k = 0; k < 4; ++k) {
            q.base[k] = level(random);
            q.dx[k] = slope(random);
            q.dy[k] = slope(random);
        }
        q.base[4] = depth(random);
        q.dx[4] = slope(random) * 0.01f;
        q.dy[4] = slope(random) * 0.01f;
        q.rows = rows;
        q.boxWidth = boxWidth;
        q.rowLast = kWidth - 1;
        q.stride = kWidth;
        q.depthStride = kWidth;
        Target bySpans, byEdges;
        for (Target* t : {&bySpans, &byEdges}) {
            t->pixels.assign(kWidth * kHeight, 0x12345678u);
            t->depth.assign(kWidth * kHeight, 0.5f);
        }
        auto run = [&](Target& t, bool withEdges) {
            PlainRows r = q;
            r.pixels = t.pixels.data();
            r.depth = round & 1 ? t.depth.data() : nullptr;
            r.spans = withEdges ? nullptr : spans.data();
            r.edges = withEdges ? &edges : nullptr;
            return fillPlainRowsWide(r);
        };
        const PlainCounts a = run(bySpans, false), b = run(byEdges, true);
        EXPECT_EQ(a.covered, b.covered) << "round " << round;
        EXPECT_EQ(a.written, b.written) << "round " << round;
        EXPECT_EQ(bySpans.pixels, byEdges.pixels) << "round " << round;
        EXPECT_EQ(bySpans.depth, byEdges.depth) << "round " << round;
        for (uint32_t p : bySpans.pixels) pixelsDrawn += p != 0x12345678u;
    }
    EXPECT_GT(pixelsDrawn, 2000) << "the triangles drew hardly anything";
}

// Small plain triangles take a set-up of their own in the wide kernel (edges and planes worked
// out there): overlapping triangles of every shape it takes and some it does not, through it
// and through the span walker, must leave the same pixels, depths and counts.
TEST(SpanKernels, SmallTrianglesGiveTheBitsOfTheSpanWalker) {
    if (!widePlainKernel(kWidth)) GTEST_SKIP() << "this CPU has no AVX2: no small-triangle set-up";
    constexpr int kW = 64, kH = 48;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        DrawState state;
        state.depthTest = round % 4 != 3;
        state.viewport[2] = kW;
        state.viewport[3] = kH;
        struct Way {
            std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, 0xFF102030u);
            Framebuffer fb;
            GLContextCounters counted;
        } small, spans;
        for (Way* way : {&small, &spans}) {
            way->fb.pixels = way->pixels.data();
            way->fb.width = kW;
            way->fb.height = kH;
            way->fb.stride = kW;
            way->fb.depth.assign(kW * kH, 1.0f);
        }
        for (int k = 0; k < 60; ++k) {
            // Up to 20 x 40 pixels (a few past the small path's 16 columns), anywhere, partly off
            // the bitmap; one colour for a third of them, corners far apart in depth for a third.
            const float cx = unit(random) * (kW + 8) - 4, cy = unit(random) * (kH + 8) - 4;
            const float wide = 1 + unit(random) * 19, tall = 1 + unit(random) * 39;
            const bool flat = k % 3 == 0, deep = k % 3 == 1;
            ScreenVertex v[3] = {};
            for (ScreenVertex& c : v) {
                c.x = cx + unit(random) * wide;
                c.y = cy + unit(random) * tall;
                c.z = unit(random);
                c.invW = deep ? 0.2f + unit(random) : 1.0f + 0.01f * unit(random);
                c.r = unit(random), c.g = unit(random), c.b = unit(random), c.a = unit(random);
                if (flat) c.r = v[0].r, c.g = v[0].g, c.b = v[0].b, c.a = v[0].a;
                // Corners on pixel centres: edges through centres, where the fill rule decides.
                if (k % 4 == 2) c.x = std::floor(c.x) + 0.5f, c.y = std::floor(c.y) + 0.5f;
            }
            fillTriangle(small.fb, state, small.counted, v[0], v[1], v[2], 0, kH);
            fillTriangleBySpans(spans.fb, state, spans.counted, v[0], v[1], v[2]);
        }
        ASSERT_GT(spans.counted.pixelsWritten, 0u);
        EXPECT_EQ(small.counted.pixelsCovered, spans.counted.pixelsCovered) << "round " << round;
        EXPECT_EQ(small.counted.pixelsWritten, spans.counted.pixelsWritten) << "round " << round;
        EXPECT_EQ(small.counted.trianglesDrawn, spans.counted.trianglesDrawn) << "round " << round;
        int differing = 0;
        for (size_t i = 0; i < small.pixels.size(); ++i)
            differing += small.pixels[i] != spans.pixels[i] || small.fb.depth[i] != spans.fb.depth[i];
        EXPECT_EQ(differing, 0) << "round " << round;
    }
}
