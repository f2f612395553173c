/*
 * Helpers for drawing tests that read pixels back from a bitmap's memory and compare them with
 * expected colours. A test sets identity matrices, draws rectangles in normalised device
 * coordinates, then maps the same coordinates to a column and row to sample.
 */
#include "tests/tinygl/real_gl_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

void RealGL::SetUpTestSuite() { unsetenv("DISPLAY"); }

// A fatal failure here keeps the test body from running, so no test draws without a usable
// backing.
void RealGL::SetUp() { ASSERT_TRUE(tinyglBackingUsable()) << "no surfaceless EGL display"; }

Rgba pixelAt(const BitMap* bm, ULONG x, ULONG y) {
    ULONG word;
    // BytesPerRow, not the width, steps between rows, so padded bitmaps read correctly.
    memcpy(&word, bm->Planes[0] + static_cast<size_t>(y) * bm->BytesPerRow + x * 4, 4);
    return {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF), int(word >> 24)};
}

::testing::AssertionResult pixelNear(const BitMap* bm, ULONG x, ULONG y, float r, float g, float b,
                                     float a, int tolerance) {
    Rgba p = pixelAt(bm, x, y);
    // Rounded to nearest: 0.5 becomes 128, so a tolerance of 2 accepts 126 to 130.
    Rgba want{int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)),
              int(std::lround(a * 255))};
    if (std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
        std::abs(p.b - want.b) <= tolerance && std::abs(p.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is rgba(" << p.r << ", " << p.g << ", " << p.b
           << ", " << p.a << "), expected rgba(" << want.r << ", " << want.g << ", " << want.b
           << ", " << want.a << ")";
}

ULONG columnOf(const BitMap* bm, float ndcX) {
    // With Width 64, 0.75 gives column 56; 1 gives 64, one past the last column.
    return static_cast<ULONG>((ndcX + 1) / 2 * static_cast<float>(bm->Width));
}

ULONG rowOf(const BitMap* bm, float ndcY) {
    // Rows count downwards while y points up: of 48 rows, 0.5 gives row 12 and -0.5 row 36.
    return static_cast<ULONG>((1 - ndcY) / 2 * static_cast<float>(bm->Rows));
}

void identityMatrices() {
    // Leaves the modelview matrix selected for whatever matrix calls follow.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void rectangle(float x0, float y0, float x1, float y1, float z) {
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}
