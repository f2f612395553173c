// Shared pieces of the tests that draw real pixels.
#pragma once
#include <gtest/gtest.h>

#include "platform/graphics/graphics.h"
#include "platform/tinygl/tinygl.h"

// Every test runs headless: no X display is involved in drawing into bitmaps.
class RealGL : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
};

struct Rgba {
    int r, g, b, a;  // 0..255
};

// The colour of a 0xAARRGGBB pixel; (x, y) counted from the bitmap's top left.
Rgba pixelAt(const BitMap* bm, ULONG x, ULONG y);

// Each channel of the pixel within `tolerance` of the expected 0..1 value scaled to 0..255.
::testing::AssertionResult pixelNear(const BitMap* bm, ULONG x, ULONG y, float r, float g, float b,
                                     float a, int tolerance = 2);

// Bitmap pixel of a point in normalised device coordinates, with identity matrices and a
// viewport covering the whole bitmap.
ULONG columnOf(const BitMap* bm, float ndcX);
ULONG rowOf(const BitMap* bm, float ndcY);

// Both matrices identity: vertices are then in normalised device coordinates.
void identityMatrices();

// An axis-aligned rectangle at depth z, as one quad.
void rectangle(float x0, float y0, float x1, float y1, float z);

// The GL error pending on the current context, 0 for none (clears it).
unsigned takeGLError();
