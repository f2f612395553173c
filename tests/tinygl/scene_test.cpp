// The real component draws into bitmaps: depth test, blending, orientation, the viewport,
// rebinding and refused bitmaps.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/tinygl/real_gl_fixture.h"

namespace {

constexpr ULONG kSentinel = 0x5A5A5A5Au;

// A bitmap of 32-bit pixels made by hand, rows padded beyond the width (as a friend bitmap of
// a wider screen could be); the padding holds a sentinel that drawing must leave alone.
struct PaddedBitMap {
    BitMap bm{};
    std::vector<ULONG> words;
    PaddedBitMap(ULONG width, ULONG rows, ULONG wordsPerRow)
        : words(wordsPerRow * rows, kSentinel) {
        bm.BytesPerRow = static_cast<UWORD>(wordsPerRow * 4);
        bm.Rows = static_cast<UWORD>(rows);
        bm.Depth = 32;
        bm.Planes[0] = reinterpret_cast<UBYTE*>(words.data());
        bm.Width = width;
        bm.BytesPerPixel = 4;
    }
};

struct BitMapDeleter {
    void operator()(BitMap* bm) const { FreeBitMap(bm); }
};
using OwnedBitMap = std::unique_ptr<BitMap, BitMapDeleter>;

OwnedBitMap allocPixels(ULONG width, ULONG rows) {
    return OwnedBitMap(AllocBitMap(width, rows, 32, BMF_CLEAR, nullptr));
}

float over(float source, float destination, float alpha) {
    return source * alpha + destination * (1 - alpha);
}

// Red near on the left two thirds, green far on the right two thirds drawn after it (so only
// the depth test keeps red in the middle), and a half-transparent blue over the top half.
void drawOverlappingQuads() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    identityMatrices();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor3f(1, 0, 0);
    rectangle(-1, -1, 0.5f, 1, -0.5f);
    glColor3f(0, 1, 0);
    rectangle(-0.5f, -1, 1, 1, 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 1, 0.5f);
    rectangle(-1, 0, 1, 1, -0.9f);
}

void expectOverlappingQuads(const BitMap* bm) {
    struct Sample {
        float x, y;      // normalised device coordinates
        float r, g;      // the opaque quad there
        bool underBlue;  // the top half
    };
    const Sample samples[] = {
        {-0.75f, -0.5f, 1, 0, false}, {0, -0.5f, 1, 0, false}, {0.75f, -0.5f, 0, 1, false},
        {-0.75f, 0.5f, 1, 0, true},   {0, 0.5f, 1, 0, true},   {0.75f, 0.5f, 0, 1, true},
    };
    for (const Sample& s : samples) {
        float a = s.underBlue ? 0.5f : 0;
        EXPECT_TRUE(pixelNear(bm, columnOf(bm, s.x), rowOf(bm, s.y), over(0, s.r, a),
                              over(0, s.g, a), over(1, 0, a), over(a, 1, a)))
            << "at (" << s.x << ", " << s.y << ")";
    }
}

TEST_F(RealGL, DepthTestAndBlendingLandInTheBitmapTopRowFirst) {
    OwnedBitMap plain = allocPixels(64, 48);
    ASSERT_TRUE(plain);
    PaddedBitMap padded(64, 48, 80);
    for (BitMap* bm : {plain.get(), &padded.bm}) {
        GLContext* c = CreateGLContext();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(BindGLContextToBitMap(c, bm), 0);
        drawOverlappingQuads();
        FinishGLFrame(c);
        expectOverlappingQuads(bm);
        EndGLFrame(c);
        ReleaseGLContextBitMap(c);
        DestroyGLContext(c);
    }
    for (ULONG row = 0; row < 48; ++row)
        for (ULONG word = 64; word < 80; ++word)
            ASSERT_EQ(padded.words[row * 80 + word], kSentinel) << "padding of row " << row;
}

TEST_F(RealGL, ViewportTakesFloatsAndLimitsDrawing) {
    struct Case {
        float x, y, width, height;  // GL's viewport: y counts from the bottom
    };
    const Case cases[] = {{0, 0, 32, 48}, {0, 24, 64, 24}, {40.2f, 7.6f, 13.4f, 20}};
    OwnedBitMap bm = allocPixels(64, 48);
    ASSERT_TRUE(bm);
    for (const Case& v : cases) {
        GLContext* c = CreateGLContext();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(BindGLContextToBitMap(c, bm.get()), 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(v.x, v.y, v.width, v.height);
        identityMatrices();
        glColor3f(1, 1, 1);
        rectangle(-1, -1, 1, 1, 0);
        FinishGLFrame(c);
        long left = std::lround(v.x), bottom = std::lround(v.y);
        long right = left + std::lround(v.width), top = bottom + std::lround(v.height);
        int wrong = 0;
        for (long row = 0; row < 48; ++row)
            for (long col = 0; col < 64; ++col) {
                long glRow = 47 - row;
                bool inside = col >= left && col < right && glRow >= bottom && glRow < top;
                float level = inside ? 1 : 0;
                if (!pixelNear(bm.get(), col, row, level, level, level, 1)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "viewport " << v.x << " " << v.y << " " << v.width << " "
                            << v.height;
        ReleaseGLContextBitMap(c);
        DestroyGLContext(c);
    }
}

TEST_F(RealGL, RebindingMovesDrawingToTheNewBitmapAtItsSize) {
    OwnedBitMap first = allocPixels(32, 24);
    PaddedBitMap second(80, 20, 80);  // filled with the sentinel: every pixel must be drawn
    ASSERT_TRUE(first);
    GLContext* c = CreateGLContext();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(BindGLContextToBitMap(c, first.get()), 0);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FinishGLFrame(c);
    ReleaseGLContextBitMap(c);

    ASSERT_NE(BindGLContextToBitMap(c, &second.bm), 0);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FinishGLFrame(c);
    int wrongSecond = 0, wrongFirst = 0;
    for (ULONG row = 0; row < 20; ++row)
        for (ULONG col = 0; col < 80; ++col)
            if (!pixelNear(&second.bm, col, row, 0, 1, 0, 1)) ++wrongSecond;
    for (ULONG row = 0; row < 24; ++row)
        for (ULONG col = 0; col < 32; ++col)
            if (!pixelNear(first.get(), col, row, 1, 0, 0, 1)) ++wrongFirst;
    EXPECT_EQ(wrongSecond, 0);
    EXPECT_EQ(wrongFirst, 0) << "the first bitmap changed after the context left it";
    ReleaseGLContextBitMap(c);
    DestroyGLContext(c);
}

// A task may create its context on one thread and draw on another that has never used GL.
TEST_F(RealGL, AContextCreatedOnOneThreadDrawsOnAnother) {
    OwnedBitMap bm = allocPixels(40, 30);
    ASSERT_TRUE(bm);
    GLContext* c = CreateGLContext();
    ASSERT_NE(c, nullptr);
    LONG bound = 0;
    std::thread drawer([&] {
        bound = BindGLContextToBitMap(c, bm.get());
        if (!bound) return;
        drawOverlappingQuads();
        FinishGLFrame(c);
        ReleaseGLContextBitMap(c);
        DestroyGLContext(c);
    });
    drawer.join();
    ASSERT_NE(bound, 0);
    expectOverlappingQuads(bm.get());
}

TEST_F(RealGL, BitmapsWithoutTrueColourPixelsAreRefused) {
    OwnedBitMap pens(AllocBitMap(16, 16, 8, BMF_CLEAR, nullptr));
    ASSERT_TRUE(pens);
    ASSERT_EQ(pens->BytesPerPixel, 1);
    PaddedBitMap noPixels(16, 16, 16);
    noPixels.bm.Planes[0] = nullptr;
    PaddedBitMap shortRows(16, 16, 16);
    shortRows.bm.BytesPerRow = 15 * 4;
    OwnedBitMap good = allocPixels(16, 16);
    ASSERT_TRUE(good);

    GLContext* c = CreateGLContext();
    ASSERT_NE(c, nullptr);
    for (BitMap* bad : {static_cast<BitMap*>(nullptr), pens.get(), &noPixels.bm, &shortRows.bm})
        EXPECT_EQ(BindGLContextToBitMap(c, bad), 0);
    EXPECT_EQ(BindGLContextToBitMap(nullptr, good.get()), 0);
    // The context is still fit for a proper bitmap.
    ASSERT_NE(BindGLContextToBitMap(c, good.get()), 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    FinishGLFrame(c);
    EXPECT_TRUE(pixelNear(good.get(), 15, 15, 0, 0, 1, 1));
    ReleaseGLContextBitMap(c);
    DestroyGLContext(c);
}

}  // namespace
