// The sensitivity of what is lent, against synthetic tones: a recording at any volume is
// brought back to its file's level, its quiet passages staying as much quieter as they are,
// the level follows the music over tens of seconds within its limits, silence stays silence,
// and a fixed gain of 0 dB changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/block_feeder.h"
#include "player/level_gain.h"

namespace {

constexpr int RATE = 44100;
constexpr double BLOCK_S = double(BLOCK_FRAMES) / RATE;

// Blocks of a 440 Hz sine at `dbfs` (0 dBFS: peaks at 32767) for `seconds`, run through the
// gain; keeps the lent peak of the last block, in dBFS.
struct ToneRun {
    LevelGain gain;
    uint64_t frame = 0;
    double lastPeakDbfs = -200;
    void tone(double dbfs, double seconds) {
        const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
        for (double t = 0; t < seconds; t += BLOCK_S) {
            int16_t block[BLOCK_VALUES];
            for (uint32_t i = 0; i < BLOCK_FRAMES; ++i, ++frame) {
                auto v = static_cast<int16_t>(
                    std::lround(amplitude * std::sin(2 * M_PI * 440.0 * frame / RATE)));
                block[2 * i] = block[2 * i + 1] = v;
            }
            applyLevelGain(gain, block, BLOCK_FRAMES, RATE);
            int peak = 0;
            for (int16_t v : block) peak = std::max(peak, std::abs(int(v)));
            lastPeakDbfs = peak ? 20 * std::log10(peak / 32767.0) : -200;
        }
    }
};

ToneRun autoRun() {
    ToneRun r;
    r.gain.mode = GAIN_AUTO;
    return r;
}

TEST(AutoGain, ASongAtAnyVolumeIsLentAsItsFileIs) {
    // A song mastered to full scale with a passage 18 dB quieter, recorded 0, 12 and 24 dB
    // down: every recording is lent as the file is, the quiet passage as quiet.
    for (double volume : {0.0, -12.0, -24.0}) {
        SCOPED_TRACE(volume);
        ToneRun r = autoRun();
        r.tone(volume, 5.0);
        EXPECT_NEAR(r.lastPeakDbfs, 0.0, 0.01);
        r.tone(volume - 18.0, 10.0);
        EXPECT_NEAR(r.lastPeakDbfs, -18.0, 0.1);
        r.tone(volume, 5.0);
        EXPECT_NEAR(r.lastPeakDbfs, 0.0, 0.01);
    }
}

TEST(AutoGain, FallsAtOnceRisesAfterTheHoldAtOneDecibelASecondWithinItsLimits) {
    ToneRun r = autoRun();
    r.tone(-6.0, 2.0);
    EXPECT_NEAR(lastGainDb(r.gain), 6.0, 0.1);
    // Louder: down within the block, never clipping.
    r.tone(0.0, BLOCK_S);
    EXPECT_NEAR(lastGainDb(r.gain), 0.0, 0.01);
    EXPECT_LE(r.lastPeakDbfs, 0.0);
    // Quieter by 20 dB: held for 20 s, then up by 1 dB a second towards +20 dB.
    r.tone(-20.0, 19.5);
    EXPECT_NEAR(lastGainDb(r.gain), 0.0, 0.01);
    r.tone(-20.0, 0.5 + 10.0);
    EXPECT_NEAR(lastGainDb(r.gain), 10.0, 0.2);
    r.tone(-20.0, 15.0);
    EXPECT_NEAR(lastGainDb(r.gain), 20.0, 0.1);
    // Very quiet: lifted by 30 dB at most.
    r.tone(-45.0, 40.0);
    EXPECT_NEAR(lastGainDb(r.gain), 30.0, 0.01);
    EXPECT_NEAR(r.lastPeakDbfs, -15.0, 0.1);
}

TEST(AutoGain, SilenceStaysSilence) {
    ToneRun r = autoRun();
    // From the start: digital silence and noise below the floor are not lifted.
    r.tone(-200.0, 2.0);
    EXPECT_EQ(r.lastPeakDbfs, -200);
    r.tone(-60.0, 5.0);
    EXPECT_NEAR(lastGainDb(r.gain), 0.0, 0.01);
    EXPECT_NEAR(r.lastPeakDbfs, -60.0, 0.5);
    // After music the gain stays where the music left it, however long the pause.
    r.tone(-10.0, 2.0);
    EXPECT_NEAR(lastGainDb(r.gain), 10.0, 0.1);
    r.tone(-60.0, 60.0);
    EXPECT_NEAR(lastGainDb(r.gain), 10.0, 0.1);
}

TEST(FixedGain, ZeroLeavesTheSamplesAloneOthersScaleAndClip) {
    int16_t original[BLOCK_VALUES];
    for (uint32_t i = 0; i < BLOCK_VALUES; ++i)
        original[i] = static_cast<int16_t>((i * 7919u) % 65536u - 32768);
    original[0] = -32768;
    original[1] = 32767;
    for (GainMode mode : {GAIN_NONE, GAIN_FIXED}) {
        LevelGain g;
        g.mode = mode;
        int16_t block[BLOCK_VALUES];
        std::copy(original, original + BLOCK_VALUES, block);
        applyLevelGain(g, block, BLOCK_FRAMES, RATE);
        for (uint32_t i = 0; i < BLOCK_VALUES; ++i)
            ASSERT_EQ(block[i], original[i]) << "value " << i;
    }
    // +6.02 dB doubles, clipping at both ends; -6.02 dB halves.
    const struct {
        double db;
        int16_t in, out;
    } cases[] = {{6.0206, 1000, 2000},
                 {6.0206, 20000, 32767},
                 {6.0206, -20000, -32768},
                 {-6.0206, -1000, -500}};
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
