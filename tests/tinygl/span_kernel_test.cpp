// The span kernels side by side: eight pixels at a time (where the CPU has AVX2) must give the
// bits of four at a time, for every kind of row: spans cut by the box, empty rows, spans that
// end at the bitmap row's last column (where the wide block reaches back), perspective or
// not, one colour or changing ones, with the depth test or without. Small triangles' own
// set-up gives the bits of the span walker's, and the landscape's cells filled in one pass those
// of their two triangles. The textured kernels must give the bits of the one-pixel path's
// operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/host/cpu_features.h"
#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/soft/fragment.h"
#include "platform/tinygl/soft/kernels/kernel_table.h"
#include "platform/tinygl/soft/kernels/textured_rows.h"
#include "platform/tinygl/soft/raster.h"

using namespace tinygl::soft;

namespace {

struct Target {
    std::vector<uint32_t> pixels;
    std::vector<float> depth;
};

constexpr int kWidth = 41, kHeight = 23;

// Planes of colours (0..255, a little past at times), depth and 1/w: level colours where flat,
// no 1/w plane without perspective; down the rows they change by `down` times what they do
// along them.
PlainRows randomPlanes(std::mt19937& random, bool flat, bool perspective, float down) {
    std::uniform_real_distribution<float> level(-20.0f, 275.0f), slope(-9.0f, 9.0f),
        unit(0.0f, 1.0f);
    PlainRows q{};
    for (int k = 0; k < 4; ++k) {
        q.base[k] = level(random);
        q.dx[k] = flat ? 0.0f : slope(random);
        q.dy[k] = flat ? 0.0f : slope(random) * down;
    }
    q.base[4] = unit(random);
    q.dx[4] = slope(random) * 0.01f;
    q.dy[4] = slope(random) * 0.01f * down;
    q.base[5] = perspective ? 1.0f + unit(random) : 0.0f;
    q.dx[5] = perspective ? unit(random) * 0.01f : 0.0f;
    q.dy[5] = perspective ? unit(random) * 0.01f * down : 0.0f;
    q.perspective = perspective;
    return q;
}

bool cpuRuns(SimdLevel level) { return cpuSimdLevel() >= level; }

// This CPU family's four-lane level, its baseline: SSE2 or NEON.
SimdLevel fourLanes() { return cpuRuns(SimdLevel::neon) ? SimdLevel::neon : SimdLevel::sse2; }

// Each level of the wide kernels: eight lanes (AVX2), and sixteen (AVX-512), where the CPU has
// them.
class WideLanes : public testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (limitSimdLevel(GetParam()) != GetParam())
            GTEST_SKIP() << "this CPU has no " << simdLevelName(GetParam())
                         << ": its kernels cannot run here";
    }
    void TearDown() override { limitSimdLevel(SimdLevel::avx512); }
};

INSTANTIATE_TEST_SUITE_P(SpanKernels, WideLanes,
                         testing::Values(SimdLevel::avx2, SimdLevel::avx512),
                         [](const testing::TestParamInfo<SimdLevel>& level) {
                             return level.param == SimdLevel::avx2 ? "8Lanes" : "16Lanes";
                         });

}  // namespace

TEST(SpanKernels, EightPixelsAtATimeDrawWhatFourDo) {
    if (!cpuRuns(SimdLevel::avx2)) GTEST_SKIP() << "this CPU has no AVX2: one kernel only";
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-20.0f, 275.0f), slope(-9.0f, 9.0f),
        depth(0.0f, 1.0f);
    int pixelsDrawn = 0;
    for (int round = 0; round < 64; ++round) {
        const bool flat = round & 4, perspective = !flat && (round & 1), depthTest = round & 2;
        const int boxLeft = static_cast<int>(random() % 12),
                  boxTop = static_cast<int>(random() % 5);
        const int boxWidth = kWidth - boxLeft - static_cast<int>(random() % 3);
        const int rows = kHeight - boxTop;
        std::vector<RowSpan> spans(static_cast<size_t>(rows));
        for (RowSpan& s : spans) {
            s.first = static_cast<int>(random() % (boxWidth + 6)) - 3;
            s.last = s.first + static_cast<int>(random() % 14) - 2;  // some empty, some past the
                                                                     // box
            if (random() % 4 == 0) s.last = boxWidth + 3;            // to the row's end
        }
        PlainRows q = randomPlanes(random, flat, perspective, 1.0f);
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
            return fillPlainRows(kernelsAt(wide ? SimdLevel::avx2 : SimdLevel::sse2), r);
        };
        const PlainCounts a = run(four, false), b = run(eight, true);
        EXPECT_EQ(a.covered, b.covered) << "round " << round;
        EXPECT_EQ(a.written, b.written) << "round " << round;
        EXPECT_EQ(four.pixels, eight.pixels) << "round " << round;
        EXPECT_EQ(four.depth, eight.depth) << "round " << round;
        for (size_t i = 0; i < four.pixels.size(); ++i)
            pixelsDrawn += four.pixels[i] != 0x12345678u;
    }
    EXPECT_GT(pixelsDrawn, 1000) << "the cases drew hardly anything";
}

// Tall slivers: hundreds of rows of a few pixels each, their spans drifting across the box
// (and to the bitmap row's ends), mixed with empty rows and wider ones; and triangles of
// mostly wide rows. The wide kernel sorts the rows by width, and puts pieces of several rows
// into one block; every pixel, depth and count must be those of four at a time, whichever
// rows share a block, in bitmaps as narrow as the kernel takes, and with sixteen lanes too.
TEST_P(WideLanes, TallSliversGiveTheBitsOfFourAtATime) {
    constexpr int kTall = 301;
    // Spans of up to `widest` pixels, some of at least `least`.
    struct Widths {
        int least, widest;
    };
    const Widths widths[] = {{0, 4}, {0, 12}, {0, 24}, {17, 30}};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(-20.0f, 275.0f), slope(-9.0f, 9.0f),
        unit(0.0f, 1.0f);
    int pixelsDrawn = 0;
    for (int round = 0; round < 64; ++round) {
        const bool flat = round % 6 == 5, perspective = !flat && round % 3 != 2,
                   depthTest = round % 4 != 3;
        const Widths span = widths[round % 4];
        const int rows = 1 + static_cast<int>(random() % kTall);  // any count, past one set-up
                                                                  // chunk and more
        // Bitmap rows of 8 to 15 pixels at times; boxes anywhere, some within the row's last
        // eight columns (where blocks reach back before the box).
        const int rowWidth = round % 5 == 4 ? 8 + static_cast<int>(random() % 8) : kWidth;
        const int boxLeft = static_cast<int>(
            random() % static_cast<unsigned>(round % 2 ? rowWidth - 1 : rowWidth / 2));
        const int boxWidth = rowWidth - boxLeft - static_cast<int>(random() % 2);
        std::vector<RowSpan> spans(static_cast<size_t>(rows));
        float x = unit(random) * static_cast<float>(boxWidth), drift = slope(random) * 0.1f;
        for (RowSpan& s : spans) {
            x += drift;
            if (x < -4 || x > static_cast<float>(boxWidth + 4)) drift = -drift;
            s.first = static_cast<int>(x) - 1 - span.least / 2;
            s.last = s.first + span.least +
                     static_cast<int>(random() % (span.widest - span.least + 2)) - 1;
            if (random() % 9 == 0) s.last = s.first - 1 - static_cast<int>(random() % 3);  // empty
            if (random() % 7 == 0)
                s.first = s.last - 2, s.last = boxWidth + 2;  // the box's last columns
        }
        // Tall rows: planes that change slowly down them.
        PlainRows q = randomPlanes(random, flat, perspective, 0.2f);
        q.spans = spans.data();
        q.rows = rows;
        q.boxWidth = boxWidth;
        q.planeRow = static_cast<int>(random() % 100);
        q.rowFirst = -boxLeft;
        q.rowLast = rowWidth - 1 - boxLeft;
        q.stride = rowWidth + 3;  // pixels and depth laid out differently
        q.depthStride = rowWidth;

        std::vector<uint32_t> fourPixels(static_cast<size_t>((rowWidth + 3) * rows), 0x12345678u),
            eightPixels;
        std::vector<float> fourDepth(static_cast<size_t>(rowWidth * rows)), eightDepth;
        for (float& d : fourDepth) d = unit(random);
        eightPixels = fourPixels;
        eightDepth = fourDepth;
        auto run = [&](std::vector<uint32_t>& pixels, std::vector<float>& depth, bool wide) {
            PlainRows r = q;
            r.pixels = pixels.data() + boxLeft;
            r.depth = depthTest ? depth.data() + boxLeft : nullptr;
            return fillPlainRows(kernelsAt(wide ? SimdLevel::avx2 : SimdLevel::sse2), r);
        };
        const PlainCounts a = run(fourPixels, fourDepth, false),
                          b = run(eightPixels, eightDepth, true);
        EXPECT_EQ(a.covered, b.covered) << "round " << round;
        EXPECT_EQ(a.written, b.written) << "round " << round;
        EXPECT_EQ(fourPixels, eightPixels) << "round " << round;
        EXPECT_EQ(fourDepth, eightDepth) << "round " << round;
        for (uint32_t p : fourPixels) pixelsDrawn += p != 0x12345678u;
    }
    EXPECT_GT(pixelsDrawn, 20000) << "the cases drew hardly anything";
}

// Small triangles go to the wide kernel as their three edge functions instead of spans: it
// must cover what spans worked out from the same functions cover, pixel for pixel.
TEST(SpanKernels, EdgeFunctionsCoverWhatTheirSpansCover) {
    if (!cpuRuns(SimdLevel::avx2)) GTEST_SKIP() << "this CPU has no AVX2: no edge functions";
    std::mt19937 random(11);
    std::uniform_real_distribution<float> level(0.0f, 255.0f), slope(-9.0f, 9.0f),
        depth(0.0f, 1.0f);
    std::uniform_int_distribution<int> coordinate(-3 * 256, 34 * 256);
    int pixelsDrawn = 0;
    for (int round = 0; round < 200; ++round) {
        const int boxWidth = 1 + static_cast<int>(random() % 32), rows = kHeight;  // one to four
                                                                                   // blocks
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
                for (int k = 0; k < 3; ++k)
                    inside &= int64_t(edges.row[k]) + int64_t(edges.a[k]) * i +
                                  int64_t(edges.b[k]) * j >=
                              0;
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
            return withEdges ? kAvx2EdgeRows(colouringOf(r), r.depth != nullptr)(r)
                             : fillPlainRows(kAvx2Kernels, r);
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

namespace {

// One pixel as the one-pixel path draws it: its planes, the linear texel, modulate, blend.
uint32_t onePixel(const TexturedSpan& q, const Texture& texture, GLenum blendSrc, GLenum blendDst,
                  int i, int j, uint32_t dst) {
    auto lanes = [](const float* v) { return Lanes4{v[0], v[1], v[2], v[3]}; };
    const float fi = static_cast<float>(i), fj = static_cast<float>(j);
    Lanes4 colour = lanes(q.colourBase) + lanes(q.colourDx) * fi + lanes(q.colourDy) * fj;
    const Lanes4 coord = lanes(q.coordBase) + lanes(q.coordDx) * fi + lanes(q.coordDy) * fj;
    if (q.perspective) colour *= 1.0f / coord[3];
    constexpr float k = 1.0f / 255.0f;
    colour *= sampleLinearLanes(texture, coord[0] / coord[2], coord[1] / coord[2]) * k;
    const uint32_t word = packRgba(colour);
    return q.blend ? blendRgba(word, dst, blendSrc, blendDst) : word;
}

struct TexturedCase {
    const char* what;
    int width, height;            // the texture's
    float coordBase, coordSlope;  // s/w and t/w
    float qBase;                  // q/w at the row's left; 0 makes coordinates that are not numbers
    bool perspective, blend;
    GLenum blendSrc, blendDst;
    bool flat;  // one colour and one q/w: slopes of 0, of either sign
};

}  // namespace

// Random spans of every length (shorter than a block, ragged ends) at random places in a row,
// over coordinates below 0 and past 1 so that the texture repeats both ways.
TEST(SpanKernels, TexturedSpansGiveTheBitsOfOnePixelAtATime) {
    const TexturedCase cases[] = {
        {"the picture layer's way", 16, 16, 0.2f, 0.05f, 0.005f, false, true, GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA, true},
        {"one colour, other factors", 16, 16, -0.7f, 0.05f, 1.0f, false, true, GL_ONE, GL_ONE,
         true},
        {"one colour, not blended", 9, 2, 1.2f, 0.05f, 1.0f, false, false, GL_ONE, GL_ZERO, true},
        {"changing colours", 16, 16, 0.2f, 0.05f, 1.0f, false, true, GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA, false},
        {"not blended", 5, 3, -1.3f, 0.13f, 1.0f, false, false, GL_ONE, GL_ZERO, false},
        {"in perspective", 7, 4, -2.5f, 0.2f, 0.7f, true, true, GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA, false},
        {"in perspective, not blended", 3, 8, 1.5f, -0.3f, 1.6f, true, false, GL_ONE, GL_ZERO,
         false},
        {"added up, saturating", 4, 4, -0.6f, 0.07f, 1.0f, false, true, GL_ONE, GL_ONE, false},
        {"other factors", 6, 5, 0.9f, -0.11f, 1.2f, true, true, GL_ONE_MINUS_SRC_ALPHA,
         GL_SRC_ALPHA, false},
        {"one texel", 1, 1, -0.4f, 0.3f, 1.0f, false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
         false},
        {"huge coordinates", 8, 8, 3.0e7f, 1.0e5f, 1.0f, false, true, GL_SRC_ALPHA, GL_ZERO, true},
        {"coordinates that are not numbers", 5, 5, 0.3f, 0.1f, 0.0f, false, true, GL_SRC_ALPHA,
         GL_ONE_MINUS_SRC_ALPHA, false},
    };
    constexpr int kRowWidth = 45, kRows = 24;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(0.0f, 255.0f), unit(-1.0f, 1.0f);
    for (const TexturedCase& c : cases) {
        Texture texture;
        texture.width = c.width;
        texture.height = c.height;
        texture.alpha = true;
        texture.texels.resize(static_cast<size_t>(c.width) * c.height);
        for (uint32_t& t : texture.texels) t = static_cast<uint32_t>(random());
        TexturedSpan q = texturedSpanOf(texture, c.blend, c.blendSrc, c.blendDst);
        for (int k = 0; k < 4; ++k) {
            // colours over w where w is about 1, changing across the row and down it
            q.colourBase[k] = level(random);
            q.colourDx[k] = unit(random) * (c.flat ? 0.0f : 2.0f);
            q.colourDy[k] = unit(random) * (c.flat ? 0.0f : 2.0f);
        }
        q.colourBase[3] = 100.0f + level(random) / 2.0f;  // alpha enough to show, past 255 at times
        for (int k = 0; k < 2; ++k) {
            q.coordBase[k] = c.coordBase * (1.0f + 0.3f * unit(random));
            q.coordDx[k] = c.coordSlope * unit(random);
            q.coordDy[k] = c.coordSlope * unit(random);
        }
        q.coordBase[2] = c.qBase;
        q.coordDx[2] = unit(random) * (c.flat ? 0.0f : c.qBase * 0.004f);
        q.coordDy[2] = unit(random) * (c.flat ? 0.0f : c.qBase * 0.004f);
        q.coordBase[3] = 1.0f;
        q.coordDx[3] = c.perspective ? 0.01f * unit(random) : 0.0f;
        q.coordDy[3] = c.perspective ? 0.01f * unit(random) : 0.0f;
        q.perspective = c.perspective;
        ASSERT_TRUE(texturedSpanTakes(texture, GL_LINEAR, false)) << c.what;

        std::vector<uint32_t> before(kRowWidth * kRows);
        for (uint32_t& p : before) p = static_cast<uint32_t>(random());
        std::vector<uint32_t> expected = before, one = before, four = before, wide = before,
                              either = before;
        uint64_t length = 0, written = 0, lookups = 0;
        for (int j = 0; j < kRows; ++j) {
            const int first = static_cast<int>(random() % kRowWidth);
            const int last = j % 3 == 0 ? first + static_cast<int>(random() % 4) - 1  // a pixel or
                                                                                      // a few
                                        : first + static_cast<int>(random() % (kRowWidth - first));
            const int end = std::min(last, kRowWidth - 1), row = j * kRowWidth;
            if (end < first) continue;
            length += static_cast<uint64_t>(end - first + 1);
            for (int i = first; i <= end; ++i)
                expected[row + i] = onePixel(q, texture, c.blendSrc, c.blendDst, i, j,
                                             expected[row + i]);
            kPortableKernels.texturedSpan(q, j, first, end, one.data() + row);
            kernelsAt(fourLanes()).texturedSpan(q, j, first, end, four.data() + row);
            if (cpuRuns(SimdLevel::avx2))
                kAvx2Kernels.texturedSpan(q, j, first, end, wide.data() + row);
            fillTexturedSpan(kernelsInUse(), q, j, first, end, either.data() + row, written,
                             lookups);
        }
        auto differing = [&](const std::vector<uint32_t>& from) {
            size_t n = 0;
            for (size_t i = 0; i < from.size(); ++i) n += from[i] != expected[i];
            return n;
        };
        EXPECT_GT(differing(before), length / 2) << c.what << ": the spans hardly changed a pixel";
        EXPECT_EQ(differing(one), 0u) << c.what << ": the portable kernel draws otherwise";
        EXPECT_EQ(differing(four), 0u) << c.what << ": pixels four at a time draw otherwise";
        if (cpuRuns(SimdLevel::avx2)) {
            EXPECT_EQ(differing(wide), 0u) << c.what << ": pixels eight at a time draw otherwise";
        }
        EXPECT_EQ(differing(either), 0u) << c.what;
        EXPECT_EQ(written, length) << c.what;
        EXPECT_EQ(lookups, length) << c.what;
    }
}

// Small plain triangles take a set-up of their own in the wide kernel (edges and planes worked
// out there): overlapping triangles of every shape it takes and some it does not, through it
// and through the span walker, must leave the same pixels, depths and counts.
namespace {

// A bitmap with its depth, filled one way, and what that way counted.
struct Way {
    static constexpr int kW = 64, kH = 48;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, 0xFF102030u);
    Framebuffer fb;
    GLContextCounters counted;

    Way() {
        fb.pixels = pixels.data();
        fb.width = kW;
        fb.height = kH;
        fb.stride = kW;
        fb.depth.assign(kW * kH, 1.0f);
    }
};

int differingPixels(const Way& a, const Way& b) {
    int differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        differing += a.pixels[i] != b.pixels[i] || a.fb.depth[i] != b.fb.depth[i];
    return differing;
}

DrawState wholeBitmap(bool depthTest) {
    DrawState state;
    state.depthTest = depthTest;
    state.viewport[2] = Way::kW;
    state.viewport[3] = Way::kH;
    return state;
}

}  // namespace

TEST(SpanKernels, SmallTrianglesGiveTheBitsOfTheSpanWalker) {
    if (!cpuRuns(SimdLevel::avx2)) GTEST_SKIP() << "this CPU has no AVX2: no small-triangle set-up";
    constexpr int kW = Way::kW, kH = Way::kH;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        const DrawState state = wholeBitmap(round % 4 != 3);
        Way small, spans;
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
        EXPECT_EQ(differingPixels(small, spans), 0) << "round " << round;
    }
}

// A landscape cell, filled in one pass, must give the bits of its two triangles filled one after
// the other: each pixel of the shared edge from one of them only, each with its own planes,
// whatever mix of one colour, changing colours and perspective the two have. Cells folded over
// their shared edge, too wide, or reaching off the bitmap take the triangles one by one. Filled
// a band of rows at a time, as a frame is, a cell gives the same bits and counts again. Drawn
// twice, a cell writes no pixel the second time (the depth test passes nearer ones only).
TEST_P(WideLanes, CellsGiveTheBitsOfTheirTwoTriangles) {
    constexpr int kW = Way::kW, kH = Way::kH;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    uint64_t inOnePass = 0, cells = 0;
    for (int round = 0; round < 40; ++round) {
        const DrawState state = wholeBitmap(round % 4 != 3);
        const int bandRows = 1 + round % 13;
        Way cell, triangles, banded;
        for (int k = 0; k < 60; ++k, ++cells) {
            // Corners as the landscape's strip gives them: (row, column), (row + 1, column),
            // (row, column + 1), (row + 1, column + 1); a slanted parallelogram of up to
            // 26 x 40 pixels (a few past the eight lanes' 24 columns), a third of them up to
            // 52 wide (past the sixteen lanes' 48), its last corner moved a little (or, for
            // some, across the edge).
            const float cx = unit(random) * (kW + 8) - 4, cy = unit(random) * (kH + 8) - 4;
            const float acrossX = 1 + unit(random) * (k % 3 == 1 ? 45 : 19),
                        acrossY = unit(random) * 6 - 3;
            const float downX = unit(random) * 12 - 6, downY = 1 + unit(random) * 34;
            const float jitter = k % 7 == 6 ? 30.0f : 1.5f;
            ScreenVertex v[4] = {};
            v[0].x = cx, v[0].y = cy;
            v[1].x = cx + downX, v[1].y = cy + downY;
            v[2].x = cx + acrossX, v[2].y = cy + acrossY;
            v[3].x = cx + downX + acrossX + (unit(random) - 0.5f) * jitter;
            v[3].y = cy + downY + acrossY + (unit(random) - 0.5f) * jitter;
            // Both one colour, the first one colour and the second not, both changing, corners
            // far apart in depth (perspective), or on pixel centres.
            const int kind = k % 5;
            for (ScreenVertex& c : v) {
                c.z = unit(random);
                c.invW = kind == 3 ? 0.2f + unit(random) : 1.0f + 0.01f * unit(random);
                c.r = unit(random), c.g = unit(random), c.b = unit(random), c.a = unit(random);
                if (kind == 4) c.x = std::floor(c.x) + 0.5f, c.y = std::floor(c.y) + 0.5f;
            }
            if (k == 0) {
                // A rectangle whose corners lie on pixel centres 24 (48 with sixteen lanes)
                // columns apart: the widest box of the one pass, 25 (49) columns, the last on
                // the right edge the fill rule leaves to the next cell.
                const float x = 2.5f + static_cast<float>(round % 8), y = 5.5f;
                v[0].x = v[1].x = x,
                v[2].x = v[3].x = x + (GetParam() == SimdLevel::avx512 ? 48 : 24);
                v[0].y = v[2].y = y, v[1].y = v[3].y = y + 10;
            }
            const int sameUpTo = kind == 0 ? 4 : kind == 1 ? 3 : 0;
            for (int i = 1; i < sameUpTo; ++i)
                v[i].r = v[0].r, v[i].g = v[0].g, v[i].b = v[0].b, v[i].a = v[0].a;
            // Some twice over: the second at the depths the first left, which the test turns away.
            for (int times = k % 6 == 5 ? 2 : 1; times > 0; --times) {
                fillCell(cell.fb, state, cell.counted, v[0], v[1], v[2], v[3], 0, cell.fb.height);
                for (int top = 0; top < kH; top += bandRows)
                    fillCell(banded.fb, state, banded.counted, v[0], v[1], v[2], v[3], top,
                             std::min(kH, top + bandRows));
                fillTriangleBySpans(triangles.fb, state, triangles.counted, v[0], v[1], v[2]);
                fillTriangleBySpans(triangles.fb, state, triangles.counted, v[2], v[1], v[3]);
            }
        }
        inOnePass += cell.counted.cellsInOnePass;
        ASSERT_GT(triangles.counted.pixelsWritten, 0u);
        EXPECT_EQ(cell.counted.pixelsCovered, triangles.counted.pixelsCovered) << "round " << round;
        EXPECT_EQ(cell.counted.pixelsWritten, triangles.counted.pixelsWritten) << "round " << round;
        EXPECT_EQ(cell.counted.trianglesDrawn, triangles.counted.trianglesDrawn)
            << "round " << round;
        EXPECT_EQ(differingPixels(cell, triangles), 0) << "round " << round;
        EXPECT_EQ(differingPixels(banded, cell), 0)
            << "round " << round << ", bands of " << bandRows;
        EXPECT_EQ(banded.counted.pixelsCovered, cell.counted.pixelsCovered) << "round " << round;
        EXPECT_EQ(banded.counted.pixelsWritten, cell.counted.pixelsWritten) << "round " << round;
        EXPECT_EQ(banded.counted.trianglesDrawn, cell.counted.trianglesDrawn) << "round " << round;
        EXPECT_EQ(banded.counted.cellsInOnePass, cell.counted.cellsInOnePass) << "round " << round;
    }
    // Most cells here are small and unfolded: the one-pass fill must have drawn them.
    EXPECT_GT(inOnePass, cells / 3);
    EXPECT_LT(inOnePass, cells);
}

namespace {

// Every level the CPU runs, the baseline's included.
class EachLevel : public testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (cpuSimdLevel() < GetParam())
            GTEST_SKIP() << "this CPU has no " << simdLevelName(GetParam())
                         << ": its kernels cannot run here";
    }
};

INSTANTIATE_TEST_SUITE_P(SpanKernels, EachLevel,
                         testing::Values(SimdLevel::portable, SimdLevel::sse2, SimdLevel::avx2,
                                         SimdLevel::avx512, SimdLevel::neon),
                         [](const testing::TestParamInfo<SimdLevel>& level) {
                             return simdLevelName(level.param);
                         });

}  // namespace

// The depth test is GL_LESS: a shape drawn again at the depths it left, in other colours,
// changes nothing, through every kernel of the level (small triangles by their edges, wide
// rows by their spans, tall slivers, cells in one pass; one colour, changing colours and
// perspective). A kernel that lets equal depths pass four or sixteen lanes at a time shows.
struct Shape {
    ScreenVertex v[4];
    bool cell;
};

std::vector<Shape> randomShapes() {
    constexpr int kW = Way::kW, kH = Way::kH;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Shape> shapes;
    for (int k = 0; k < 120; ++k) {
        // Small triangles, wide ones, tall slivers and cells, anywhere.
        const int kind = k % 4;
        const float wide = kind == 0   ? 12
                           : kind == 1 ? 60
                           : kind == 2 ? 3
                                       : 14,
                    tall = kind == 2 ? 45 : 20;
        const float cx = unit(random) * kW - 8, cy = unit(random) * kH - 8;
        const bool flat = k % 3 == 0, deep = k % 3 == 2;
        Shape s{{}, kind == 3};
        for (int c = 0; c < 4; ++c) {
            ScreenVertex& p = s.v[c];
            p.x = cx + (s.cell ? (c >> 1) * wide : unit(random) * wide) + unit(random);
            p.y = cy + (s.cell ? (c & 1) * tall : unit(random) * tall) + unit(random);
            p.z = unit(random);
            p.invW = deep ? 0.2f + unit(random) : 1.0f;
            p.r = unit(random), p.g = unit(random), p.b = unit(random), p.a = unit(random);
            if (flat) p.r = s.v[0].r, p.g = s.v[0].g, p.b = s.v[0].b, p.a = s.v[0].a;
        }
        shapes.push_back(s);
    }
    return shapes;
}

void drawShapes(Way& way, const DrawState& state, const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
        if (s.cell)
            fillCell(way.fb, state, way.counted, s.v[0], s.v[1], s.v[2], s.v[3], 0, Way::kH);
        else fillTriangle(way.fb, state, way.counted, s.v[0], s.v[1], s.v[2], 0, Way::kH);
    }
}

// Every level draws the portable level's bits, with and without the depth test.
TEST_P(EachLevel, DrawsWhatThePortableLevelDraws) {
    const std::vector<Shape> shapes = randomShapes();
    for (const bool depthTest : {false, true}) {
        DrawState portable = wholeBitmap(depthTest), level = portable;
        portable.kernels = &kPortableKernels;
        level.kernels = &kernelsAt(GetParam());
        Way one, theirs;
        drawShapes(one, portable, shapes);
        drawShapes(theirs, level, shapes);
        ASSERT_GT(one.counted.pixelsWritten, 1000u) << "the shapes drew hardly anything";
        EXPECT_EQ(theirs.counted.pixelsWritten, one.counted.pixelsWritten) << depthTest;
        EXPECT_EQ(theirs.pixels, one.pixels)
            << simdLevelName(GetParam()) << ", depth " << depthTest;
        EXPECT_EQ(theirs.fb.depth, one.fb.depth) << simdLevelName(GetParam());
    }
}

TEST_P(EachLevel, EqualDepthsLeaveTheFirstDrawing) {
    DrawState state = wholeBitmap(true);
    state.kernels = &kernelsAt(GetParam());
    std::vector<Shape> shapes = randomShapes();
    Way way;
    auto draw = [&] { drawShapes(way, state, shapes); };
    draw();
    const std::vector<uint32_t> pixels = way.pixels;
    const auto depth = way.fb.depth;
    const GLContextCounters first = way.counted;
    ASSERT_GT(first.pixelsWritten, 1000u) << "the shapes drew hardly anything";
    if (state.kernels->smallCell) {
        EXPECT_GT(first.cellsInOnePass, 0u) << "no cell went in one pass";
    }
    // The same corners in other colours: the levels change, the depths do not.
    for (Shape& s : shapes)
        for (ScreenVertex& p : s.v) p.r = 1 - p.r, p.g = 1 - p.g, p.b = 1 - p.b, p.a = 1 - p.a;
    draw();
    EXPECT_EQ(way.counted.pixelsWritten, first.pixelsWritten) << "the second drawing wrote pixels";
    EXPECT_EQ(way.pixels, pixels);
    EXPECT_EQ(way.fb.depth, depth);
}
