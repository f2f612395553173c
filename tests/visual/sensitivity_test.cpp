// The visualiser's own sensitivity: 0 dB reads the lent block itself, other levels a copy
// scaled, rounded and clipped to 16 bits, in steps of 2 dB within -30 and +30 dB.
#include <gtest/gtest.h>

#include <array>

#include "hostlink/sample_block.h"
#include "visual/sensitivity.h"

namespace {

TEST(Sensitivity, NoughtDecibelsReadsTheBlockItselfAndSilenceStaysNull) {
    std::array<WORD, SAMPLE_BLOCK_VALUES> block{};
    block[7] = -32768;
    EXPECT_EQ(sensitiveBlock(block.data(), 0), block.data());
    EXPECT_EQ(sensitiveBlock(nullptr, 6), nullptr);
}

TEST(Sensitivity, OtherLevelsScaleRoundAndClip) {
    const struct {
        LONG db;
        WORD in, out;
    } cases[] = {{6, 1000, 1995},     {6, -1000, -1995}, {-6, 1001, 502}, {6, 20000, 32767},
                 {6, -20000, -32768}, {30, 1, 32},       {-30, 15, 0}};
    for (const auto& c : cases) {
        std::array<WORD, SAMPLE_BLOCK_VALUES> block;
        block.fill(c.in);
        const WORD* read = sensitiveBlock(block.data(), c.db);
        ASSERT_NE(read, block.data()) << "the lent block is never written";
        EXPECT_EQ(block[0], c.in);
        EXPECT_EQ(read[0], c.out) << c.in << " at " << c.db << " dB";
        EXPECT_EQ(read[SAMPLE_BLOCK_VALUES - 1], c.out) << "every value";
    }
}

TEST(Sensitivity, StepsOfTwoDecibelsWithinTheLimits) {
    EXPECT_EQ(stepSensitivity(0, 1), 2);
    EXPECT_EQ(stepSensitivity(0, -1), -2);
    EXPECT_EQ(stepSensitivity(28, 1), 30);
    EXPECT_EQ(stepSensitivity(30, 1), 30);
    EXPECT_EQ(stepSensitivity(-30, -1), -30);
}

}  // namespace
