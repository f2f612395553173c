// The recording component: what it logs, the texture names it hands out, its failure knobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/tinygl/record/gl_record.h"
#include "platform/tinygl/tinygl.h"
#include "tests/tinygl/every_call.h"

namespace {

using Lines = std::vector<std::string>;

// Each test starts with an empty call log, all failure knobs off and its own cleared 32 x 24
// bitmap. The log and the knobs live outside the fixture, so they would otherwise carry over from
// one test to the next.
class RecordingGL : public ::testing::Test {
protected:
    void SetUp() override {
        clearRecordedGLCalls();
        recordedGLFailures() = {};
        bm = AllocBitMap(32, 24, 32, BMF_CLEAR, nullptr);
        // A fatal failure here makes GoogleTest skip the test body, so the tests use bm unchecked.
        ASSERT_NE(bm, nullptr);
    }
    void TearDown() override {
        // Reset here too, because a failed ASSERT leaves a test early, perhaps with a knob still
        // on.
        recordedGLFailures() = {};
        FreeBitMap(bm);
    }
    BitMap* bm = nullptr;
};

TEST_F(RecordingGL, RecordsAFrameExactlyAndLeavesThePixelsAlone) {
    ULONG* pixels = reinterpret_cast<ULONG*>(bm->Planes[0]);
    // Every pixel gets a different value, so a clear, a fill or a shifted copy would show in the
    // comparison at the end.
    for (ULONG i = 0; i < 32 * 24; ++i) pixels[i] = 0x12345678u + i;

    GLContext* c = CreateGLContext();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(BindGLContextToBitMap(c, bm), 0);
    glClearColor(0.25f, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLE_STRIP);
    glColor3f(0, 0, 1);
    glVertex3f(-25, 0, -24);
    glEnd();
    FinishGLFrame(c);
    EndGLFrame(c);
    ReleaseGLContextBitMap(c);
    DestroyGLContext(c);

    // The whole log must match, order included. Constants appear as decimal numbers: the clear
    // mask is 16384 + 256 = 16640, and GL_TRIANGLE_STRIP is 5.
    EXPECT_EQ(recordedGLCalls(),
              (Lines{"CreateGLContext", "BindGLContextToBitMap", "glClearColor 0.25 0 1 1",
                     "glClear 16640", "glBegin 5", "glColor3f 0 0 1", "glVertex3f -25 0 -24",
                     "glEnd", "FinishGLFrame", "EndGLFrame", "ReleaseGLContextBitMap",
                     "DestroyGLContext"}));
    for (ULONG i = 0; i < 32 * 24; ++i) ASSERT_EQ(pixels[i], 0x12345678u + i) << "pixel " << i;
    clearRecordedGLCalls();
    EXPECT_TRUE(recordedGLCalls().empty());
}

TEST_F(RecordingGL, EveryStandardCallIsRecordedWithItsArguments) {
    GLContext* c = CreateGLContext();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(BindGLContextToBitMap(c, bm), 0);
    // Drops the lines for creating and binding, leaving just the calls issued from the list.
    clearRecordedGLCalls();
    for (const GLCallCase& call : everyStandardCall()) call.issue();
    EXPECT_EQ(recordedGLCalls(), everyCallLines(1, 2));
    DestroyGLContext(c);
}

TEST_F(RecordingGL, TextureNamesCountFromOneOnEachContext) {
    GLContext* first = CreateGLContext();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(BindGLContextToBitMap(first, bm), 0);
    GLuint names[3] = {};
    glGenTextures(3, names);
    EXPECT_EQ((std::vector<GLuint>(names, names + 3)), (std::vector<GLuint>{1, 2, 3}));
    glDeleteTextures(3, names);
    // Names 1 to 3 are free again, yet the count goes on to 4.
    glGenTextures(1, names);
    EXPECT_EQ(names[0], 4u) << "names are not reused on a context";

    // The first context stays alive, so starting again at 1 shows that the count belongs to the
    // context.
    GLContext* second = CreateGLContext();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(BindGLContextToBitMap(second, bm), 0);
    glGenTextures(2, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[1], 2u);

    DestroyGLContext(second);  // it was current: no context is now
    // A value neither context handed out, so the 0 below must have been written by the call.
    names[0] = 99;
    glGenTextures(1, names);
    EXPECT_EQ(names[0], 0u);
    DestroyGLContext(first);
}

TEST_F(RecordingGL, FailureKnobsFailTheirOperationAndNothingIsLogged) {
    // SetUp does not reset this count, so a test that leaves a context undestroyed can upset this
    // check.
    EXPECT_EQ(recordedGLContextsAlive(), 0);
    recordedGLFailures().createGLContext = true;
    EXPECT_EQ(CreateGLContext(), nullptr);
    EXPECT_EQ(recordedGLContextsAlive(), 0);
    recordedGLFailures().createGLContext = false;

    GLContext* c = CreateGLContext();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(recordedGLContextsAlive(), 1);
    recordedGLFailures().bindGLContextToBitMap = true;
    EXPECT_EQ(BindGLContextToBitMap(c, bm), 0);
    recordedGLFailures().bindGLContextToBitMap = false;
    // Bitmaps a context cannot draw into are refused as by the real component.
    BitMap* pens = AllocBitMap(8, 8, 8, 0, nullptr);
    ASSERT_NE(pens, nullptr);
    EXPECT_EQ(BindGLContextToBitMap(c, pens), 0);
    EXPECT_EQ(BindGLContextToBitMap(c, nullptr), 0);
    FreeBitMap(pens);
    // The three refusals above must leave the context able to bind.
    EXPECT_NE(BindGLContextToBitMap(c, bm), 0);
    DestroyGLContext(c);
    EXPECT_EQ(recordedGLContextsAlive(), 0);

    // Two creations and four bindings were tried, but only the one success of each is logged.
    EXPECT_EQ(recordedGLCalls(),
              (Lines{"CreateGLContext", "BindGLContextToBitMap", "DestroyGLContext"}));
}

}  // namespace
