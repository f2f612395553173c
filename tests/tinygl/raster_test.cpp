// Our rasteriser on its own, where a fault would not show as a difference from Mesa or
// where GL's rules give exact values: the fill rule on shared edges, clipping at the near
// plane, depth order, texture filters and wraps at the edges, state changes between batches,
// current values, lighting, the one-texel fast path, errors, and no threads of Mesa's started
// for it.
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/soft/bands.h"
#include "platform/tinygl/soft/kernels/kernel_table.h"
#include "tests/support/process_threads.h"
#include "tests/tinygl/backing_compare.h"
#include "tests/tinygl/real_gl_fixture.h"

namespace {

class Raster : public RealGL {
protected:
    void open(int width, int height) {
        surface = std::make_unique<Surface>("native", width, height);
    }
    void SetUp() override {
        RealGL::SetUp();
        open(64, 48);
        ASSERT_TRUE(surface->usable());
        ASSERT_EQ(glContextBacking(surface->context), GLBacking::Native);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        identityMatrices();
    }
    const BitMap* bm() const { return surface->bitmap; }
    std::unique_ptr<Surface> surface;
};

// Fans of thin triangles around many centres, added up with GL_ONE, GL_ONE: a pixel covered
// twice reads twice the level, one left out reads zero.
TEST_F(Raster, TrianglesSharingEdgesCoverEachPixelExactlyOnce) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
    const float cx[] = {0.013f, -0.31f, 0.5f}, cy[] = {0.021f, 0.2f, -0.377f};
    int wrong = 0, checked = 0;
    for (int k = 0; k < 3; ++k) {
        glClear(GL_COLOR_BUFFER_BIT);
        // The square's outline counter-clockwise, its corners and odd points between them.
        const float steps[] = {0, 0.137f, 0.29f, 0.55f, 0.71f, 0.93f};
        const float corners[5][2] = {
            {-0.9f, -0.9f}, {0.9f, -0.9f}, {0.9f, 0.9f}, {-0.9f, 0.9f}, {-0.9f, -0.9f}};
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(cx[k], cy[k], 0);
        for (int side = 0; side < 4; ++side)
            for (float t : steps)
                glVertex3f(corners[side][0] + (corners[side + 1][0] - corners[side][0]) * t,
                           corners[side][1] + (corners[side + 1][1] - corners[side][1]) * t, 0);
        glVertex3f(-0.9f, -0.9f, 0);
        glEnd();
        FinishGLFrame(surface->context);
        for (ULONG row = 0; row < 48; ++row)
            for (ULONG col = 0; col < 64; ++col) {
                float x = (static_cast<float>(col) + 0.5f) / 32 - 1,
                      y = 1 - (static_cast<float>(row) + 0.5f) / 24;
                if (std::fabs(x) > 0.88f || std::fabs(y) > 0.88f) continue;
                ++checked;
                if (!pixelNear(bm(), col, row, 0.25f, 0.25f, 0.25f, 0.25f, 1)) ++wrong;
            }
    }
    EXPECT_GT(checked, 3000);
    EXPECT_EQ(wrong, 0);
}

// Cells whose corners lie on pixel centres: their edges, the diagonals too, run through
// pixel centres, where only the fill rule decides which triangle draws the pixel.
TEST_F(Raster, EdgesThroughPixelCentresDrawThemOnce) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
    auto at = [](int i, int j, float& x, float& y) {
        x = (2.5f + 4.0f * static_cast<float>(i)) / 32 - 1;
        y = (2.5f + 3.0f * static_cast<float>(j)) / 24 - 1;
    };
    const int columns = 14, rows = 14;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            float x, y;
            glBegin((i + j) % 3 ? GL_TRIANGLE_STRIP : GL_QUADS);
            const int order[2][4][2] = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                                        {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
            for (const auto& v : order[(i + j) % 3 ? 0 : 1]) {
                at(i + v[0], j + v[1], x, y);
                glVertex3f(x, y, 0);
            }
            glEnd();
        }
    FinishGLFrame(surface->context);
    int wrong = 0;
    // Pixels from the first corner's centre up to, not including, the last one's: columns
    // 2..57, and rows 3 (centres on the top edge) to 44 (the bottom edge's row 45 left out).
    for (int row = 3; row <= 44; ++row)
        for (int col = 2; col < 2 + 4 * columns; ++col)
            if (!pixelNear(bm(), col, row, 0.25f, 0.25f, 0.25f, 0.25f, 1)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// A triangle from behind the viewer to far in front: the part in front is drawn, reaching
// the bottom of the view, and nothing wraps round to the top.
TEST_F(Raster, ClippingKeepsATriangleCrossingTheNearPlane) {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(60.0, 64.0 / 48.0, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glColor3f(0, 1, 0);
    glBegin(GL_TRIANGLES);
    glVertex3f(0, -1, 5);  // behind the viewer
    glVertex3f(-3, -1, -20);
    glVertex3f(3, -1, -20);
    glEnd();
    FinishGLFrame(surface->context);
    int drawn = 0, top = 0;
    for (ULONG row = 0; row < 48; ++row)
        for (ULONG col = 0; col < 64; ++col) {
            bool green = pixelAt(bm(), col, row).g > 200;
            drawn += green;
            if (row < 20) top += green;
        }
    EXPECT_TRUE(pixelNear(bm(), 32, 47, 0, 1, 0, 1)) << "the near part reaches the bottom";
    EXPECT_GT(drawn, 200);
    EXPECT_EQ(top, 0) << "the part behind the viewer must not show";
    EXPECT_EQ(glContextCounters(surface->context).trianglesDrawn, 2u) << "clipped into a quad";
}

TEST_F(Raster, NearestDepthWinsInAnyOrderAndDepthTestOffDrawsInOrder) {
    const float depth[3] = {0.2f, -0.4f, 0.7f};  // green is nearest
    const float colour[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    for (bool test : {true, false})
        for (const auto& order : orders) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (test) glEnable(GL_DEPTH_TEST);
            else glDisable(GL_DEPTH_TEST);
            for (int k : order) {
                glColor3f(colour[k][0], colour[k][1], colour[k][2]);
                rectangle(-0.5f, -0.5f, 0.5f, 0.5f, depth[k]);
            }
            FinishGLFrame(surface->context);
            int expected = test ? 1 : order[2];
            EXPECT_TRUE(pixelNear(bm(), 32, 24, colour[expected][0], colour[expected][1],
                                  colour[expected][2], 1))
                << (test ? "depth test, " : "no depth test, ") << "order " << order[0] << order[1]
                << order[2];
        }
}

// A frame in bands clears only the depth the frames before it may have written: the next
// frame's far rectangle shows wherever a near triangle or a line of the one before lay, the
// line in a band no triangle reached.
TEST_F(Raster, AClearInBandsForgetsTheDepthOfTrianglesAndLines) {
    constexpr int kW = 640, kH = 1800;
    static_assert(static_cast<long>(kW) * kH * 8 > tinygl::soft::kWholeFrameBytes,
                  "the frame goes in bands");
    open(kW, kH);
    ASSERT_TRUE(surface->usable());
    glViewport(0, 0, kW, kH);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 0, 0);
    rectangle(-0.9f, -0.9f, -0.5f, -0.5f, -0.9f);  // near, low in the frame
    glBegin(GL_LINES);
    glVertex3f(0.2f, 0.8f, -0.9f);  // near, high in it
    glVertex3f(0.8f, 0.8f, -0.9f);
    glEnd();
    FinishGLFrame(surface->context);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(0, 0, 1);
    rectangle(-1, -1, 1, 1, 0.9f);  // far, everywhere
    FinishGLFrame(surface->context);
    // Rows count from the top: NDC y 0.8 is row 180, -0.7 row 1530.
    for (const auto& [x, y] : {std::pair{160, 1530}, std::pair{480, 180}, std::pair{10, 10}})
        EXPECT_TRUE(pixelNear(bm(), x, y, 0, 0, 1, 1)) << "at " << x << ", " << y;
}

// A 2x1 texture (red, green) over the whole bitmap, coordinates 0..1: the first column's
// pixel centre lies a quarter texel inside the edge, where linear filtering reaches past it.
struct WrapCase {
    GLenum wrap;
    float red, green;  // at the first column
};

TEST_F(Raster, LinearFilteringAtTheEdgesFollowsTheWrapMode) {
    const unsigned char texels[] = {255, 0, 0, 0, 255, 0};
    const float inside = 0.5f + 0.5f / 32;  // the first texel's weight there: u = 0.5/32 - 0.5
    const WrapCase cases[] = {
        {GL_REPEAT, inside, 1 - inside},  // wraps round to the green texel
        {GL_CLAMP_TO_EDGE, 1, 0},         // the edge texel alone
        {GL_CLAMP, inside, 0},            // towards the black border
    };
    for (const WrapCase& w : cases) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(w.wrap));
        // Rows stay whole: t = 0.5 everywhere, the centre of the one texel row.
        glEnable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0.5f);
        glVertex3f(-1, -1, 0);
        glTexCoord2f(1, 0.5f);
        glVertex3f(1, -1, 0);
        glTexCoord2f(1, 0.5f);
        glVertex3f(1, 1, 0);
        glTexCoord2f(0, 0.5f);
        glVertex3f(-1, 1, 0);
        glEnd();
        FinishGLFrame(surface->context);
        EXPECT_TRUE(pixelNear(bm(), 0, 24, w.red, w.green, 0, 1)) << "wrap " << w.wrap;
        EXPECT_TRUE(pixelNear(bm(), 63, 24, w.green, w.red, 0, 1))
            << "wrap " << w.wrap << ", right";
        // Between the texel centres (u = 0.515625 at column 32) all three mix alike.
        EXPECT_TRUE(pixelNear(bm(), 32, 24, 0.484375f, 0.515625f, 0, 1)) << "wrap " << w.wrap;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);  // s from -0.25 to 1.25: a quarter beyond each edge
        glTexCoord2f(-0.25f, 0.5f);
        glVertex3f(-1, -1, 0);
        glTexCoord2f(1.25f, 0.5f);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glTexCoord2f(-0.25f, 0.5f);
        glVertex3f(-1, 1, 0);
        glEnd();
        FinishGLFrame(surface->context);
        bool repeat = w.wrap == GL_REPEAT;
        EXPECT_TRUE(pixelNear(bm(), 4, 24, repeat ? 0 : 1, repeat ? 1 : 0, 0, 1))
            << "wrap " << w.wrap;
        EXPECT_TRUE(pixelNear(bm(), 60, 24, repeat ? 1 : 0, repeat ? 0 : 1, 0, 1))
            << "wrap " << w.wrap;
        glDeleteTextures(1, &name);
        glDisable(GL_TEXTURE_2D);
    }
}

// The landscape is drawn with the picture's texture bound and one coordinate for every
// vertex: that costs one texel for all its triangles, not one per pixel, and a new image or
// filter is looked up afresh.
TEST_F(Raster, AConstantTextureCoordinateSamplesOneTexelUntilTheTextureChanges) {
    const unsigned char texel[] = {128, 255, 64, 255}, other[] = {255, 0, 0, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glTexCoord2f(1, 1);
    glColor3f(0, 0, 1);
    resetGLContextCounters(surface->context);
    rectangle(-1, -1, 1, 1, 0);
    rectangle(-1, -1, 0, 0, 0.5f);
    FinishGLFrame(surface->context);
    GLContextCounters n = glContextCounters(surface->context);
    EXPECT_EQ(n.trianglesDrawn, 4u);
    EXPECT_EQ(n.texelLookups, 1u);
    EXPECT_EQ(n.pixelsWritten, 64u * 48u + 32u * 24u);
    EXPECT_TRUE(pixelNear(bm(), 10, 10, 0, 0, 64.0f / 255, 1));

    glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, other);
    glColor3f(1, 1, 1);
    rectangle(-1, -1, 1, 1, -0.5f);
    FinishGLFrame(surface->context);
    EXPECT_TRUE(pixelNear(bm(), 10, 10, 1, 0, 0, 1)) << "the texel of the image before";
    EXPECT_EQ(glContextCounters(surface->context).texelLookups, 2u);
    glDeleteTextures(1, &name);
}

// A batch draws with the state current at its glBegin, whatever batch came before: each
// change below, made after a batch drawn with the state before it, gives the picture that a
// fresh context gives with the change made before its first batch, and not the one without.
TEST_F(Raster, EachBatchDrawsWithTheStateAtItsBegin) {
    GLuint names[2] = {0, 0};  // a 2x2 texture and a blue texel
    auto start = [&] {
        glGenTextures(2, names);
        const unsigned char blue[] = {0, 0, 255};
        glBindTexture(GL_TEXTURE_2D, names[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, blue);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        const unsigned char four[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        glBindTexture(GL_TEXTURE_2D, names[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, four);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glClearColor(0.2f, 0.2f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    // A counter-clockwise quad in front, half transparent, then a clockwise triangle behind
    // it reaching out to the right; smooth colours, the quad's coordinates over the texture.
    auto scene = [] {
        const float quad[4][6] = {{-0.8f, -0.8f, 1, 0, 0, 0},
                                  {0.4f, -0.8f, 0, 1, 1, 0},
                                  {0.4f, 0.4f, 0, 0, 1, 1},
                                  {-0.8f, 0.4f, 1, 1, 0, 1}};
        glBegin(GL_QUADS);
        for (const auto& v : quad) {
            glColor4f(v[2], v[3], v[4], 0.5f);
            glTexCoord2f(v[4] > 0 ? 1.0f : 0.0f, v[5]);
            glVertex3f(v[0], v[1], -0.5f);
        }
        glEnd();
        glBegin(GL_TRIANGLES);
        glColor3f(1, 1, 0);
        glVertex3f(-0.2f, -0.2f, 0.5f);
        glVertex3f(0.9f, 0.9f, 0.5f);
        glColor3f(0, 1, 1);
        glVertex3f(0.9f, -0.6f, 0.5f);
        glEnd();
    };
    auto nothing = [] {};
    auto texturing = [] { glEnable(GL_TEXTURE_2D); };
    struct Case {
        const char* what;
        std::function<void()> before, change;
    };
    const Case cases[] = {
        {"depth test off", nothing, [] { glDisable(GL_DEPTH_TEST); }},
        {"blend function", nothing, [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }},
        {"flat shading", nothing, [] { glShadeModel(GL_FLAT); }},
        {"back faces culled", nothing, [] { glEnable(GL_CULL_FACE); }},
        {"outlines", nothing, [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
        {"viewport", nothing, [] { glViewport(0, 0, 32, 24); }},
        {"modelview moved", nothing, [] { glTranslatef(0.1f, 0.2f, 0); }},
        {"projection scaled", nothing,
         [] {
             glMatrixMode(GL_PROJECTION);
             glScalef(0.5f, 0.5f, 1);
             glMatrixMode(GL_MODELVIEW);
         }},
        {"modelview popped",
         [] {
             glPushMatrix();
             glTranslatef(0.3f, 0, 0);
         },
         [] { glPopMatrix(); }},
        {"lighting on", nothing, [] { glEnable(GL_LIGHTING); }},
        {"first light on", [] { glEnable(GL_LIGHTING); }, [] { glEnable(GL_LIGHT0); }},
        {"texturing on", nothing, texturing},
        {"another texture bound", texturing, [&] { glBindTexture(GL_TEXTURE_2D, names[1]); }},
        {"texture made incomplete", texturing,
         [] {
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 0x2702);
         }},  // NEAREST_MIPMAP_LINEAR
        {"texture image replaced", texturing,
         [] {
             const unsigned char green[] = {0, 255, 0};
             glTexImage2D(GL_TEXTURE_2D, 0, 3, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, green);
         }},
        {"texture matrix moved", texturing,
         [] {
             glMatrixMode(GL_TEXTURE);
             glTranslatef(0.5f, 0, 0);
             glMatrixMode(GL_MODELVIEW);
         }},
    };
    auto draw = [&](const Case& k, bool batchFirst, bool changed) {
        open(64, 48);
        start();
        k.before();
        if (batchFirst) {  // nothing to see: its corners coincide
            glBegin(GL_TRIANGLES);
            for (int i = 0; i < 3; ++i) glVertex3f(0.1f, 0.1f, 0);
            glEnd();
        }
        if (changed) k.change();
        scene();
        return surface->picture();
    };
    auto differing = [](const Picture& a, const Picture& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
        return n;
    };
    for (const Case& k : cases) {
        Picture afterBatch = draw(k, true, true);
        EXPECT_EQ(differing(afterBatch, draw(k, false, true)), 0u) << k.what;
        EXPECT_GT(differing(afterBatch, draw(k, true, false)), 0u)
            << k.what << " changes nothing seen";
    }
}

// GL's current values: a new context starts white at coordinate (0, 0); the colour given
// last persists across glEnd into the next primitive and the next frame.
TEST_F(Raster, CurrentValuesStartAtGLsAndPersistAcrossPrimitives) {
    rectangle(-1, -1, 0, 1, 0);
    glColor4f(1, 0.5f, 0, 1);
    glBegin(GL_TRIANGLES);
    glEnd();
    rectangle(0, -1, 1, 1, 0);
    FinishGLFrame(surface->context);
    EXPECT_TRUE(pixelNear(bm(), 10, 24, 1, 1, 1, 1));
    EXPECT_TRUE(pixelNear(bm(), 50, 24, 1, 0.5f, 0, 1));
    EndGLFrame(surface->context);
    glClear(GL_COLOR_BUFFER_BIT);
    rectangle(-1, -1, 1, 1, 0);
    FinishGLFrame(surface->context);
    EXPECT_TRUE(pixelNear(bm(), 32, 24, 1, 0.5f, 0, 1)) << "the next frame keeps the colour";
}

TEST_F(Raster, FlatShadingTakesTheLastVertexOfEachTriangle) {
    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLE_STRIP);
    glColor3f(1, 0, 0);
    glVertex3f(-1, -1, 0);
    glColor3f(0, 1, 0);
    glVertex3f(-1, 1, 0);
    glColor3f(0, 0, 1);
    glVertex3f(1, -1, 0);
    glColor3f(1, 1, 0);
    glVertex3f(1, 1, 0);
    glEnd();
    FinishGLFrame(surface->context);
    EXPECT_TRUE(pixelNear(bm(), 3, 40, 0, 0, 1, 1));  // first triangle: the third vertex
    EXPECT_TRUE(pixelNear(bm(), 60, 8, 1, 1, 0, 1));  // second: the fourth
}

// With the default light from the viewer and GL's normal (0, 0, 1): ambient 0.2 times the
// ambient material plus the diffuse material.
TEST_F(Raster, LightingFollowsGLsDefaults) {
    struct Case {
        bool light0, colourMaterial;
        GLenum mode;
        float expected;  // for a current colour of 0.5
    };
    const Case cases[] = {
        {true, true, GL_AMBIENT_AND_DIFFUSE, 0.2f * 0.5f + 0.5f},
        {true, true, GL_DIFFUSE, 0.2f * 0.2f + 0.5f},
        {true, false, GL_DIFFUSE, 0.2f * 0.2f + 0.8f},
        {false, true, GL_AMBIENT_AND_DIFFUSE, 0.2f * 0.5f},
    };
    for (const Case& k : cases) {
        open(16, 16);
        glEnable(GL_LIGHTING);
        if (k.light0) glEnable(GL_LIGHT0);
        glColorMaterial(GL_FRONT_AND_BACK, k.mode);
        if (k.colourMaterial) glEnable(GL_COLOR_MATERIAL);
        glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
        rectangle(-1, -1, 1, 1, 0);
        FinishGLFrame(surface->context);
        float alpha = k.colourMaterial ? 0.5f : 1.0f;
        EXPECT_TRUE(pixelNear(bm(), 8, 8, k.expected, k.expected, k.expected, alpha))
            << "light0 " << k.light0 << ", colour material " << k.colourMaterial << ", mode "
            << k.mode;
    }
}

TEST_F(Raster, MisusedCallsRecordGLsErrorsAndChangeNothing) {
    glBegin(GL_TRIANGLES);
    glEnable(GL_BLEND);  // not between glBegin and glEnd
    glEnd();
    EXPECT_EQ(takeGLError(), 0x0502u);
    glEnd();
    EXPECT_EQ(takeGLError(), 0x0502u);
    glBegin(0x0009);  // GL_POLYGON is not declared here
    EXPECT_EQ(takeGLError(), 0x0500u);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    EXPECT_EQ(takeGLError(), 0x0504u);
    for (int i = 0; i < 40; ++i) glPushMatrix();
    EXPECT_EQ(takeGLError(), 0x0503u);
    glTexImage2D(GL_TEXTURE_2D, 0, 2, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(takeGLError(), 0x0501u);
    EXPECT_EQ(takeGLError(), 0u);
}

// The default choice asks EGL which driver it has without making a context; Mesa's
// rasteriser threads start only with a Mesa context.
TEST_F(Raster, OurBackingStartsNoThreads) {
    int before = threadsOfProcess();
    {
        unsetenv("HOSTED_GL");
        BitMap* bitmap = AllocBitMap(32, 32, 32, BMF_CLEAR, nullptr);
        GLContext* c = CreateGLContext();
        ASSERT_NE(c, nullptr);
        if (glContextBacking(c) != GLBacking::Native) {
            DestroyGLContext(c);
            FreeBitMap(bitmap);
            GTEST_SKIP() << "a GPU is here: Mesa is the default";
        }
        ASSERT_NE(BindGLContextToBitMap(c, bitmap), 0);
        rectangle(-1, -1, 1, 1, 0);
        FinishGLFrame(c);
        EXPECT_EQ(threadsOfProcess(), before);
        ReleaseGLContextBitMap(c);
        DestroyGLContext(c);
        FreeBitMap(bitmap);
    }
}

// A big frame is filled by threads owning bands of rows; on one core by this thread alone.
// Both give the same picture to the bit, so a rendered video does not depend on the machine.
TEST_F(Raster, BandsOfThreadsDrawWhatOneThreadDraws) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core: no threads to compare";
    auto draw = [] {
        glClearColor(0.1f, 0.1f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        identityMatrices();
        for (int i = 0; i < 200; ++i) {
            float a = static_cast<float>(i) * 0.7f, r = 0.1f + 0.004f * static_cast<float>(i);
            glBegin(GL_TRIANGLES);
            glColor3f(0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a * 1.3f),
                      static_cast<float>(i % 7) / 7);
            glVertex3f(r * std::cos(a), r * std::sin(a), static_cast<float>(i % 11) / 11 - 0.5f);
            glVertex3f(r * std::cos(a + 2.5f) * 2, r * std::sin(a + 2.5f) * 2, 0.3f);
            glColor3f(0, 0.2f, 1);
            glVertex3f(0.9f * std::cos(a + 4), 0.9f * std::sin(a + 4), -0.2f);
            glEnd();
        }
    };
    int before = threadsOfProcess();
    Surface banded("native", 2560, 1440);
    ASSERT_TRUE(banded.usable());
    EXPECT_GT(threadsOfProcess(), before) << "no threads for a frame this big";
    draw();
    Picture many = banded.picture();

    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    Picture single;
    {
        Surface alone("native", 2560, 1440);
        sched_setaffinity(0, sizeof allowed, &allowed);
        ASSERT_TRUE(alone.usable());
        draw();
        single = alone.picture();
    }
    ASSERT_EQ(many.pixels.size(), single.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < many.pixels.size(); ++i) differing += many.pixels[i] != single.pixels[i];
    EXPECT_EQ(differing, 0u) << "pixels of the banded frame that one thread draws otherwise";
}

// A frame bigger than the cache is queued and filled a band of rows at a time, on one thread
// too; it must be the frame filled as it is drawn. The same calls go into a bitmap small enough
// to be filled as drawn and into a tall one, through a viewport of the same size at its foot:
// every corner lies on a multiple of 1/64 of a pixel, so the two place it exactly alike. The
// frame has landscape cells (some across bands), triangles, a clear of depth alone between
// them, a line (which fills what waits before it) and blended triangles after it.
TEST_F(Raster, FramesFilledInBandsAreTheFramesFilledAsTheyAreDrawn) {
    constexpr int kW = 640, kH = 480, kTall = 1800;
    static_assert(static_cast<long>(kW) * kTall * 8 > tinygl::soft::kWholeFrameBytes,
                  "the tall frame goes in bands");
    static_assert(static_cast<long>(kW) * kH * 8 <= tinygl::soft::kWholeFrameBytes,
                  "the small one does not");
    // Each frame's corners lie elsewhere, the first frame's nearest where later ones are far:
    // a later frame shows what an earlier one's depth, left behind, would hide.
    auto draw = [](int frame) {
        glViewport(0, 0, kW, kH);
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        identityMatrices();
        // x = (ndc + 1) * 320 and y = (ndc + 1) * 240 are exact for ndc in steps of 1/256.
        auto at = [](int i) { return static_cast<float>(i % 509 - 254) / 256.0f; };
        for (int k = 0; k < 400; ++k) {
            const int x = k * 37 + frame * 61, y = k * 53 + frame * 29, w = 3 + k % 11,
                      h = 4 + (k * 7) % 40;
            glBegin(GL_TRIANGLE_STRIP);
            glColor3f(static_cast<float>(k % 5) / 5, static_cast<float>(k % 7) / 7, 0.5f);
            glVertex3f(at(x), at(y), at(k * 3) * 0.9f);
            glVertex3f(at(x + k % 3), at(y + h), at(k * 5) * 0.9f);
            glColor3f(0.9f, static_cast<float>(k % 3) / 3, static_cast<float>(k % 11) / 11);
            glVertex3f(at(x + w), at(y + k % 4), at(k * 7) * 0.9f);
            glVertex3f(at(x + w + k % 3), at(y + h + k % 5), at(k * 11) * 0.9f);
            glEnd();
        }
        glClear(GL_DEPTH_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 60; ++k) {
            glColor3f(static_cast<float>(k % 4) / 4, 0.25f, static_cast<float>(k % 9) / 9);
            glVertex3f(at(k * 97), at(k * 89), at(k * 13) * 0.9f);
            glVertex3f(at(k * 97 + 60), at(k * 89 + 7), at(k * 17) * 0.9f);
            glColor3f(1, 1, 0);
            glVertex3f(at(k * 97 + 20), at(k * 89 + 150), at(k * 19) * 0.9f);
        }
        glEnd();
        glBegin(GL_LINES);
        glVertex3f(-0.9f + 0.1f * static_cast<float>(frame), -0.8f,
                   -0.9f + 0.9f * static_cast<float>(frame));
        glVertex3f(0.85f, 0.7f, -0.9f + 0.9f * static_cast<float>(frame));
        glEnd();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 20; ++k) {
            glColor4f(1, 0.5f, static_cast<float>(k % 4) / 4, 0.5f);
            glVertex3f(at(k * 151), at(k * 131), 0);
            glVertex3f(at(k * 151 + 90), at(k * 131 + 30), 0);
            glVertex3f(at(k * 151 + 40), at(k * 131 + 200), 0);
        }
        glEnd();
        glDisable(GL_BLEND);
    };
    // The frames drawn one after the other into a bitmap of the height, and what the first
    // counted.
    constexpr int kFrames = 3;
    auto framesOf = [&](int height, std::vector<Picture>& pictures, GLContextCounters& counts) {
        Surface target("native", kW, height);
        ASSERT_TRUE(target.usable());
        for (int frame = 0; frame < kFrames; ++frame) {
            resetGLContextCounters(target.context);
            draw(frame);
            FinishGLFrame(target.context);
            pictures.push_back(target.picture());
            if (frame == 0) counts = glContextCounters(target.context);
        }
    };
    surface.reset();
    std::vector<Picture> whole, banded;
    GLContextCounters wholeCounts{}, bandedCounts{};
    framesOf(kH, whole, wholeCounts);
    framesOf(kTall, banded, bandedCounts);
    ASSERT_FALSE(HasFatalFailure());
    for (int frame = 0; frame < kFrames; ++frame) {
        size_t differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                differing += whole[frame].pixels[static_cast<size_t>(y) * kW + x] !=
                             banded[frame].pixels[static_cast<size_t>(y + kTall - kH) * kW + x];
        EXPECT_EQ(differing, 0u) << "pixels frame " << frame << " filled in bands has otherwise";
    }
    EXPECT_GT(wholeCounts.pixelsWritten, 100000u);
    EXPECT_EQ(bandedCounts.pixelsCovered, wholeCounts.pixelsCovered);
    EXPECT_EQ(bandedCounts.pixelsWritten, wholeCounts.pixelsWritten);
    EXPECT_EQ(bandedCounts.trianglesDrawn, wholeCounts.trianglesDrawn);
    EXPECT_EQ(bandedCounts.cellsInOnePass, wholeCounts.cellsInOnePass);
    // Where the CPU runs the wide kernel, the cells went through it, across bands too.
    if (tinygl::soft::kernelsInUse().smallCell) {
        EXPECT_GT(wholeCounts.cellsInOnePass, 0u);
    }
}

}  // namespace

// A picture with a texture of its own, drawn without the depth test (the picture layer's
// way, several pixels at a time) and with it passing everywhere (a pixel at a time): the two
// ways give the same bits, so a span may take either; blended or not, in perspective or not.
// Not-a-number coordinates sample inside the texture.
TEST_F(Raster, TexturedSpansGiveTheSameBitsFourOrOnePixelAtATime) {
    std::vector<unsigned char> texels(5 * 3 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<unsigned char>(i * 53 % 256);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    auto project = [](bool perspective) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (perspective) gluPerspective(60, 64.0 / 48.0, 0.5, 10);
        else glScalef(0.5f, 0.6f, 0.2f);  // w stays 1
        glMatrixMode(GL_MODELVIEW);
    };
    auto draw = [this](bool depthTest) {
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (depthTest) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glBegin(GL_TRIANGLE_FAN);  // turned away, the coordinates repeating
        glColor4f(1, 0.5f, 0.25f, 0.9f);
        glTexCoord2f(-1.3f, -0.7f);
        glVertex3f(-1.5f, -1.2f, -1.5f);
        glColor4f(0.25f, 1, 0.5f, 0.6f);
        glTexCoord2f(2.1f, -0.4f);
        glVertex3f(1.4f, -1.0f, -3.0f);
        glColor4f(0.5f, 0.25f, 1, 1);
        glTexCoord2f(1.7f, 2.6f);
        glVertex3f(1.2f, 1.3f, -3.5f);
        glTexCoord2f(-0.9f, 1.9f);
        glVertex3f(-1.3f, 1.1f, -1.8f);
        glEnd();
        FinishGLFrame(surface->context);
    };
    const uint32_t kClear = 0xFF336699u;  // the clear colour, packed
    const struct {
        const char* what;
        bool perspective, blend;
    } ways[] = {{"in perspective, blended", true, true},
                {"in perspective", true, false},
                {"flat, blended", false, true},
                {"flat", false, false}};
    for (const auto& way : ways) {
        project(way.perspective);
        if (way.blend) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        draw(false);
        Picture fourAtATime = surface->picture();
        draw(true);
        Picture oneAtATime = surface->picture();
        ASSERT_EQ(fourAtATime.pixels.size(), oneAtATime.pixels.size());
        size_t differing = 0, drawn = 0;
        for (size_t i = 0; i < fourAtATime.pixels.size(); ++i) {
            differing += fourAtATime.pixels[i] != oneAtATime.pixels[i];
            drawn += fourAtATime.pixels[i] != kClear;
        }
        EXPECT_EQ(differing, 0u) << way.what << ": pixels the two ways draw differently";
        EXPECT_GT(drawn, 1000u) << way.what << ": the quad should cover most of the bitmap";
    }

    project(true);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    const float notANumber = std::nanf("");
    glBegin(GL_TRIANGLES);
    glTexCoord2f(notANumber, notANumber);
    glVertex3f(-1, -1, -2);
    glTexCoord2f(0.5f, notANumber);
    glVertex3f(1, -1, -2);
    glTexCoord2f(notANumber, 0.5f);
    glVertex3f(0, 1, -2);
    glEnd();
    FinishGLFrame(surface->context);
    size_t sampled = 0;
    for (uint32_t p : surface->picture().pixels) sampled += p != kClear;
    EXPECT_GT(sampled, 100u) << "the triangle with coordinates that are not numbers";
    glDeleteTextures(1, &name);
}
