// The sensitivity of what is lent, against synthetic tones: loud and quiet tones end at the
// same level, the gain moves at the stated pace within its limits, silence stays silence, and
// a fixed gain of 0 dB changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/block_feeder.h"
#include "player/level_gain.h"

namespace {

constexpr int RATE = 44100;
constexpr double BLOCK_S = double(BLOCK_FRAMES) / RATE;

// Blocks of a 440 Hz sine at `dbfs` (0 dBFS: peaks at 32767) for `seconds`, run through the
// gain; returns the lent peak of the last block, in dBFS.
struct ToneRun {
    LevelGain gain;
    uint64_t frame = 0;
    double lastPeakDbfs = -200;
    void tone(double dbfs, double seconds) {
        const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
        for (double t = 0; t < seconds; t += BLOCK_S) {
            int16_t block[BLOCK_VALUES];
            for (uint32_t i = 0; i < BLOCK_FRAMES; ++i, ++frame) {
                auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 440.0 * frame / RATE)));
                block[2 * i] = block[2 * i + 1] = v;
            }
            applyLevelGain(gain, block, BLOCK_FRAMES, RATE);
            int peak = 0;
            for (int16_t v : block) peak = std::max(peak, std::abs(int(v)));
            lastPeakDbfs = peak ? 20 * std::log10(peak / 32767.0) : -200;
        }
    }
};

TEST(AutoGain, LoudAndQuietTonesEndAtTheSameLevel) {
    // Within 1.5 dB of each other and of the -1 dBFS target: a full-scale tone is never
    // turned down (0 dB at least), so it stays 1 dB above the target.
    const struct {
        double toneDbfs;
        double lentDbfs;
    } cases[] = {{-30.0, -1.0}, {-12.0, -1.0}, {0.0, 0.0}};
    std::vector<double> ends;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toneDbfs);
        ToneRun r;
        r.gain.mode = GAIN_AUTO;
        r.tone(c.toneDbfs, 5.0);
        EXPECT_NEAR(r.lastPeakDbfs, c.lentDbfs, 0.1);
        ends.push_back(r.lastPeakDbfs);
    }
    EXPECT_NEAR(ends.front(), ends.back(), 1.5);
}

TEST(AutoGain, FallsAtOnceRisesAfterTheHoldAtTenDecibelsASecondWithinItsLimits) {
    ToneRun r;
    r.gain.mode = GAIN_AUTO;
    r.tone(-6.0, 2.0);
    EXPECT_NEAR(lastGainDb(r.gain), 5.0, 0.1);
    // Louder: down within the block, never clipping.
    r.tone(0.0, BLOCK_S);
    EXPECT_NEAR(lastGainDb(r.gain), 0.0, 0.01);
    EXPECT_LE(r.lastPeakDbfs, 0.0);
    // Quieter by 20 dB: held for a second, then up by 10 dB a second (from the 0 dB floor
    // first, as the envelope falls from full scale to the target) towards +19 dB.
    r.tone(-20.0, 0.9);
    EXPECT_NEAR(lastGainDb(r.gain), 0.0, 0.01);
    r.tone(-20.0, 0.1 + 1.0);
    EXPECT_NEAR(lastGainDb(r.gain), 9.0, 0.2);
    r.tone(-20.0, 2.0);
    EXPECT_NEAR(lastGainDb(r.gain), 19.0, 0.1);
    // Very quiet: lifted by 30 dB at most.
    r.tone(-45.0, 6.0);
    EXPECT_NEAR(lastGainDb(r.gain), 30.0, 0.01);
    EXPECT_NEAR(r.lastPeakDbfs, -15.0, 0.1);
}

TEST(AutoGain, SilenceStaysSilence) {
    ToneRun r;
    r.gain.mode = GAIN_AUTO;
    // From the start: digital silence and noise below the floor are not lifted.
    r.tone(-200.0, 2.0);
    EXPECT_EQ(r.lastPeakDbfs, -200);
    r.tone(-60.0, 5.0);
    EXPECT_NEAR(lastGainDb(r.gain), 0.0, 0.01);
    EXPECT_NEAR(r.lastPeakDbfs, -60.0, 0.5);
    // After music the gain stays where the music left it, however long the pause.
    r.tone(-10.0, 2.0);
    EXPECT_NEAR(lastGainDb(r.gain), 9.0, 0.1);
    r.tone(-60.0, 10.0);
    EXPECT_NEAR(lastGainDb(r.gain), 9.0, 0.1);
}

TEST(FixedGain, ZeroLeavesTheSamplesAloneOthersScaleAndClip) {
    int16_t original[BLOCK_VALUES];
    for (uint32_t i = 0; i < BLOCK_VALUES; ++i) original[i] = static_cast<int16_t>((i * 7919u) % 65536u - 32768);
    original[0] = -32768;
    original[1] = 32767;
    for (GainMode mode : {GAIN_NONE, GAIN_FIXED}) {
        LevelGain g;
        g.mode = mode;
        int16_t block[BLOCK_VALUES];
        std::copy(original, original + BLOCK_VALUES, block);
        applyLevelGain(g, block, BLOCK_FRAMES, RATE);
        for (uint32_t i = 0; i < BLOCK_VALUES; ++i) ASSERT_EQ(block[i], original[i]) << "value " << i;
    }
    // +6.02 dB doubles, clipping at both ends; -6.02 dB halves.
    const struct {
        double db;
        int16_t in, out;
    } cases[] = {{6.0206, 1000, 2000}, {6.0206, 20000, 32767}, {6.0206, -20000, -32768}, {-6.0206, -1000, -500}};
    for (const auto& c : cases) {
        LevelGain g;
        g.mode = GAIN_FIXED;
        g.fixedDb = c.db;
        int16_t block[BLOCK_VALUES];
        std::fill(block, block + BLOCK_VALUES, c.in);
        applyLevelGain(g, block, BLOCK_FRAMES, RATE);
        EXPECT_EQ(block[0], c.out) << c.db << " dB of " << c.in;
    }
}

}  // namespace
