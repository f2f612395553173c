// Pictures between the music's steps: the moment of a time, and the calls drawn for it
// against those of the steps at 15 a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "platform/graphics/graphics.h"
#include "platform/tinygl/record/gl_record.h"
#include "platform/tinygl/tinygl.h"
#include "tests/support/test_arena.h"
#include "visual/frame_moment.h"
#include "visual/frame_renderer.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

using Lines = std::vector<std::string>;

struct MomentCase {
    int64_t time, perSecond;
    int64_t step;
    float fraction;
};

TEST(FrameMoment, OfATimeInWholeNumbers) {
    const MomentCase cases[] = {
        {0, 60, 0, 0.0f},
        {1, 60, 0, 0.25f},
        {4, 60, 1, 0.0f},
        {7, 60, 1, 0.75f},
        {2, 25, 1, 0.2f},
        {5, 25, 3, 0.0f},
        {1001, 30000, 0, 0.5005f},
        {2000 * 1001, 30000, 1001, 0.0f},  // 2000 frames at 29.97 fall on a step
        {13, 15, 13, 0.0f},
        {1, 240, 0, 0.0625f},
    };
    for (const MomentCase& c : cases) {
        FrameMoment m = frameMomentAt(c.time, c.perSecond);
        EXPECT_EQ(m.step, c.step) << c.time << "/" << c.perSecond;
        EXPECT_FLOAT_EQ(m.fraction, c.fraction) << c.time << "/" << c.perSecond;
    }
}

class FrameMomentCalls : public testing::Test {
protected:
    static void SetUpTestSuite() { useOwnArena("visual-moment"); }

    void SetUp() override {
        bitmap = AllocBitMap(64, 48, 32, BMF_CLEAR, nullptr);
        ASSERT_NE(bitmap, nullptr);
        context = CreateGLContext();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(BindGLContextToBitMap(context, bitmap), 0);
        displaySurface = DisplaySurface{nullptr, nullptr, bitmap, context, 0};
        backgroundTexture = 7;
    }

    void TearDown() override {
        displaySurface = DisplaySurface{};
        DestroyGLContext(context);
        FreeBitMap(bitmap);
    }

    // A fresh start: settings, view, motion, grid and steps as at start-up.
    static void restart() {
        resetPluginSettings(&pluginSettings);
        resetViewState(&viewState);
        beatState = BeatState{0, 1.0f, 0.0f};
        waveGrid = WaveGrid{};
        initWaveGrid();
        stepMotion = StepMotion{-1, 0.0f, 0.0f};
    }

    // Music-like values through all three levels, different at every moment.
    static const WORD* blockAt(int64_t moment) {
        static WORD blocks[2][SAMPLE_BLOCK_VALUES];
        WORD* b = blocks[moment % 2];
        for (int i = 0; i < SAMPLE_BLOCK_VALUES; ++i)
            b[i] = static_cast<WORD>((i * 523 + moment * 977) % 40000 - 20000);
        return b;
    }

    // The calls of `count` pictures at `perSecond`, each picture's apart; step n's block is
    // the one at its moment, in the picture's units.
    static std::vector<Lines> pictures(int count, int perSecond) {
        restart();
        std::vector<Lines> all;
        for (int m = 0; m < count; ++m) {
            FrameMoment moment = frameMomentAt(m, perSecond);
            clearRecordedGLCalls();
            renderFrameAt(moment, blockAt(moment.step * perSecond / STEPS_PER_SECOND), blockAt(m));
            all.push_back(recordedGLCalls());
        }
        return all;
    }

    BitMap* bitmap = nullptr;
    GLContext* context = nullptr;
};

TEST_F(FrameMomentCalls, EveryFourthPictureAt60IsTheStepAt15) {
    const std::vector<Lines> at60 = pictures(16, 60);
    const std::vector<Lines> at15 = pictures(4, 15);
    // The steps' blocks: at 15 a second step n has block n, at 60 it has block 4n.
    restart();
    std::vector<Lines> steps;
    for (int n = 0; n < 4; ++n) {
        clearRecordedGLCalls();
        renderFrame(blockAt(4 * n));
        steps.push_back(recordedGLCalls());
    }
    for (int m = 0; m < 16; ++m) {
        if (m % 4 == 0) {
            EXPECT_TRUE(at60[m] == steps[m / 4]) << "picture " << m;
        } else {
            EXPECT_FALSE(at60[m] == at60[m - 1]) << "picture " << m << " repeats the one before";
            // One row of cells more than a step's: 50 x 49 strips.
            EXPECT_EQ(std::count(at60[m].begin(), at60[m].end(), "glBegin 5"), 2450)
                << "picture " << m;
        }
    }
    EXPECT_EQ(std::count(at15[1].begin(), at15[1].end(), "glBegin 5"), 2401);
}

// The spin part of the way: in silence each step turns 1 degree, so picture m at 60 a second
// turns the landscape by m / 4 degrees and the picture by the negated angle.
TEST_F(FrameMomentCalls, TheSpinTurnsPartOfTheWay) {
    restart();
    for (int m = 0; m < 7; ++m) {
        clearRecordedGLCalls();
        renderFrameAt(frameMomentAt(m, 60), nullptr, nullptr);
        const Lines calls = recordedGLCalls();
        char landscape[64], picture[64];
        std::snprintf(landscape, sizeof landscape, "glRotatef %.9g 0 1 0", m / 4.0);
        std::snprintf(picture, sizeof picture, "glRotatef %.9g 0 0 1", -m / 4.0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(landscape)), 1)
            << "picture " << m;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(picture)), 1)
            << "picture " << m;
    }
}

// The rows on their way: the front row at the front edge, the row behind it a quarter of a
// row back, the last cut at the back edge, so the landscape keeps its place.
TEST_F(FrameMomentCalls, TheRowsComeInAtTheFrontAndLeaveAtTheBack) {
    restart();
    renderFrameAt({0, 0.0f}, nullptr, nullptr);
    clearRecordedGLCalls();
    renderBetweenFrame(0.0f, 0.25f, nullptr);
    Lines vertices;
    for (const std::string& line : recordedGLCalls())
        if (line.rfind("glVertex3f", 0) == 0) vertices.push_back(line);
    ASSERT_EQ(vertices.size(), 4u + 2450u * 4u);        // the picture's corners, then the cells
    EXPECT_EQ(vertices[4], "glVertex3f -25 0 -24");     // front row, column 0
    EXPECT_EQ(vertices[5], "glVertex3f -25 0 -23.75");  // grid row 0, a quarter back
    EXPECT_EQ(vertices.back(), "glVertex3f 24 0 25");   // the cut back row, column 49
}

}  // namespace
