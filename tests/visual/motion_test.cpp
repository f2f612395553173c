// The beat level, the spin step and the spin angle, frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "visual/motion.h"

namespace {

using Block = std::array<WORD, 1024>;

// The even and odd positions are the two channels, as the one-channel case below shows by
// silencing the odd ones. Stepping by two still writes all 1024 entries, so the block needs no
// initial value.
Block filled(WORD even, WORD odd) {
    Block b;
    for (size_t i = 0; i < b.size(); i += 2) {
        b[i] = even;
        b[i + 1] = odd;
    }
    return b;
}

// The first `evens` even positions hold `even`, the first `odds` odd positions `odd`, the rest 0.
Block partlyFilled(int evens, WORD even, int odds, WORD odd) {
    // The loops below leave gaps, so the braces must zero the block first. Each count may go up to
    // 512, where the last odd write lands on 2 * 511 + 1 = 1023.
    Block b{};
    for (int i = 0; i < evens; ++i) b[2 * i] = even;
    for (int i = 0; i < odds; ++i) b[2 * i + 1] = odd;
    return b;
}

// The state expected after one update. It is compared exactly, which works because the angles used
// are whole numbers or halves that a float holds without rounding.
struct Frame {
    LONG beatLevel;
    float rotationStep;
    float spinAngle;
};

class MotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // beatState lives outside the fixture and keeps its value from test to test, so it is
        // reset here, and tests that loop over cases call SetUp again. The silence rows rely on
        // the starting level of 0.
        beatState = BeatState{0, 1.0f, 0.0f};
        resetViewState(&view);
        resetPluginSettings(&settings);
    }

    // Runs one frame per expected row with the same block and checks the state after each.
    void expectFrames(const WORD* block, const std::vector<Frame>& frames) {
        // Nothing is reset here, so a second call carries on from the state the first one left.
        for (size_t i = 0; i < frames.size(); ++i) {
            updateMotion(block, &view, &settings);
            EXPECT_EQ(beatState.beatLevel, frames[i].beatLevel) << "frame " << i + 1;
            EXPECT_EQ(beatState.rotationStep, frames[i].rotationStep) << "frame " << i + 1;
            EXPECT_EQ(beatState.spinAngle, frames[i].spinAngle) << "frame " << i + 1;
        }
    }

    ViewState view{};
    PluginSettings settings{};
};

// A block's level replaces the stored one only when it is higher; otherwise the stored level drops
// by 2. Silence measures 0, so 0 falls to -2, and then 0 beats -2 and comes back.
TEST_F(MotionTest, SilenceAlternatesTheBeatAndTurnsOneDegreeAFrame) {
    const Block zeros = filled(0, 0);
    const Block belowAThousand = filled(999, -999);
    const std::vector<Frame> silence = {{-2, 1, 1}, {0, 1, 2}, {-2, 1, 3}, {0, 1, 4}, {-2, 1, 5}};
    // The cast gives the null entry the same type as the others, without which the list's element
    // type could not be deduced.
    for (const WORD* block :
         {static_cast<const WORD*>(nullptr), zeros.data(), belowAThousand.data()}) {
        SCOPED_TRACE(block == nullptr ? "no block" : block[0] == 0 ? "zeros" : "below 1000");
        SetUp();
        expectFrames(block, silence);
    }
}

// A steady block shows both steps in turn. A rise turns by level div 5 + 1, so 160 gives 33 and 50
// gives 11; a decay turns by the lowered level div 25 + 1, so 78 gives 4.
TEST_F(MotionTest, SteadyLevelsAlternateRiseAndDecaySteps) {
    struct Case {
        const char* name;
        Block block;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        // Full scale: sums 16384, averages 321, level 160; steps 33 and (158 div 25) + 1 = 7.
        {"-32768",
         filled(-32768, -32768),
         {{160, 33, 33}, {158, 7, 40}, {160, 33, 73}, {158, 7, 80}}},
        {"32000", filled(32000, -32000), {{160, 33, 33}, {158, 7, 40}, {160, 33, 73}}},
        // 10 a value: averages 100, level 50; decay 48 gives 48 div 25 + 1 = 2.
        {"10000", filled(10000, -10000), {{50, 11, 11}, {48, 2, 13}, {50, 11, 24}}},
        // 1 a value: sums 512, averages 10 (truncated), level 5.
        {"1999", filled(1999, -1999), {{5, 2, 2}, {3, 1, 3}, {5, 2, 5}}},
        // One channel loud, the other silent: (321 + 0) div 4 = 80.
        {"one channel", filled(32767, 0), {{80, 17, 17}, {78, 4, 21}, {80, 17, 38}}},
        // Sums 254 and 203 give averages 4 and 3 (not 5 and 4), level 7 div 4 = 1 (not 2).
        {"truncating", partlyFilled(254, -1000, 203, 1999), {{1, 1, 1}, {-1, 1, 2}, {1, 1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        expectFrames(c.block.data(), c.frames);
    }
}

TEST_F(MotionTest, LouderBlockJumpsAtOnceAndQuietDecaysByTwo) {
    const Block loud = filled(-32768, 32767);
    updateMotion(loud.data(), &view, &settings);
    ASSERT_EQ(beatState.beatLevel, 160);
    std::vector<LONG> levels;
    for (int i = 0; i < 4; ++i) {
        updateMotion(nullptr, &view, &settings);
        levels.push_back(beatState.beatLevel);
    }
    EXPECT_EQ(levels, (std::vector<LONG>{158, 156, 154, 152}));
    EXPECT_EQ(beatState.rotationStep, 7.0f);  // 152 div 25 + 1
}

TEST_F(MotionTest, BeatDrivenSpinWrapsPastAFullTurn) {
    const Block loud = filled(-32768, -32768);
    beatState.spinAngle = 350.0f;
    expectFrames(loud.data(), {{160, 33, 23}, {158, 7, 30}});
    // Without this reset the level would still be 158 and silence would lower it to 156 instead of
    // reaching -2.
    SetUp();
    beatState.spinAngle = 358.0f;
    expectFrames(nullptr, {{-2, 1, 359}, {0, 1, 0}, {-2, 1, 1}});
}

TEST_F(MotionTest, FixedSpeedReplacesTheBeatStep) {
    struct Case {
        float speed;
        float start;
        std::vector<float> angles;
    };
    // A speed other than 0 is added in place of the beat step. Going down, 0 - 1 must wrap to 359,
    // while exactly 0 stays 0.
    const Case cases[] = {
        // At 359.5 the first wrap gives -0.5 and the second brings it back to 359.5.
        {0.5f, 358.0f, {358.5f, 359.0f, 359.5f, 0.0f, 0.5f}},
        {-1.0f, 1.0f, {0.0f, 359.0f, 358.0f}},
        {-1.0f, 2.0f, {1.0f, 0.0f, 359.0f}},
    };
    const Block loud = filled(-32768, -32768);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        SetUp();
        settings.rotateSpeed = c.speed;
        beatState.spinAngle = c.start;
        for (size_t i = 0; i < c.angles.size(); ++i) {
            updateMotion(loud.data(), &view, &settings);
            EXPECT_EQ(beatState.spinAngle, c.angles[i]) << "frame " << i + 1;
        }
        // The beat itself goes on as without the fixed speed.
        EXPECT_EQ(beatState.beatLevel, c.angles.size() % 2 ? 160 : 158);
    }
}

TEST_F(MotionTest, AutoRotateOffFreezesOnlyTheAngle) {
    const Block loud = filled(-32768, -32768);
    beatState.spinAngle = 100.0f;
    view.autoRotate = 0;
    // The calls in this test form one run of six frames, so the level keeps alternating across the
    // changes of settings. The last frame adds the beat step again: 102.5 + 7 = 109.5.
    expectFrames(loud.data(), {{160, 33, 100}, {158, 7, 100}, {160, 33, 100}});
    settings.rotateSpeed = 2.5f;
    expectFrames(loud.data(), {{158, 7, 100}});
    view.autoRotate = 1;
    expectFrames(loud.data(), {{160, 33, 102.5f}});
    settings.rotateSpeed = 0.0f;
    expectFrames(loud.data(), {{158, 7, 109.5f}});
}

TEST_F(MotionTest, SpeedsOfAWholeTurnOrMoreStayWithinOneTurn) {
    // One added or subtracted turn is not enough for these speeds: 1000 must come out as 280 on
    // the first frame, and -1000 as 80.
    for (float speed : {1000.0f, -1000.0f, 720.0f, -361.0f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        SetUp();
        settings.rotateSpeed = speed;
        const long step = static_cast<long>(speed);
        for (long frame = 1; frame <= 40; ++frame) {
            updateMotion(nullptr, &view, &settings);
            // The remainder of a negative number is negative in C++, hence the added turn and
            // second remainder: -361 gives -1, then 359.
            long expected = ((frame * step) % 360 + 360) % 360;
            ASSERT_EQ(beatState.spinAngle, static_cast<float>(expected)) << "frame " << frame;
        }
    }
}

}  // namespace
