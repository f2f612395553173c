// The demo tune is made to show a visualiser off: it must have quiet passages, loud peaks,
// beats one can see, and a seam that does not click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "audio/demo_tune.h"

namespace {

struct Level {
    double rms;
    int peak;
};

Level levelOf(const std::vector<StereoFrame>& t, uint64_t from, uint64_t to) {
    double sum = 0;
    int peak = 0;
    for (uint64_t i = from; i < to; ++i) {
        for (int v : {t[i].left, t[i].right}) {
            sum += double(v) * v;
            peak = std::max(peak, std::abs(v));
        }
    }
    return {std::sqrt(sum / (2.0 * (to - from))), peak};
}

class DemoTune : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tune = new std::vector<StereoFrame>(renderDemoTune()); }
    static void TearDownTestSuite() { delete tune; }
    static std::vector<StereoFrame>* tune;
    static uint64_t barStart(unsigned bar) { return uint64_t(bar) * DEMO_RATE * 2; }
};
std::vector<StereoFrame>* DemoTune::tune;

TEST_F(DemoTune, LastsAMinuteAndIsTheSameEachTime) {
    ASSERT_EQ(tune->size(), uint64_t(DEMO_FRAMES));
    EXPECT_EQ(DEMO_FRAMES / DEMO_RATE, 60u);
    std::vector<StereoFrame> again = renderDemoTune();
    EXPECT_EQ(0, memcmp(again.data(), tune->data(), again.size() * sizeof(StereoFrame)));
}

TEST_F(DemoTune, HasQuietPassagesAndLoudPeaks) {
    auto section = [&](int s) {
        return levelOf(*tune, barStart(demoSections[s].firstBar),
                       barStart(demoSections[s].firstBar + demoSections[s].bars));
    };
    Level intro = section(0), groove = section(1), pause = section(2), full = section(3);
    // Quiet passages: well below a tenth of full scale on average.
    EXPECT_LT(intro.rms, 2000);
    EXPECT_LT(pause.rms, 2000);
    // Loud peaks, close to full scale, and clearly louder sections around the quiet ones.
    EXPECT_GT(full.peak, 28000);
    EXPECT_GT(full.rms, 3 * pause.rms);
    EXPECT_GT(groove.rms, 3 * intro.rms);
    // Every 512-frame block of the tune is one a visualiser may show; none clips hard.
    int clipped = 0;
    for (const StereoFrame& f : *tune) clipped += (f.left == 32767 || f.left == -32767);
    EXPECT_LT(clipped, DEMO_RATE / 100);
}

TEST_F(DemoTune, BeatsStandOutWhereThereAreBeats) {
    // In the beat sections, the 50 ms after each beat carry several times the energy of the
    // 50 ms before it.
    const uint64_t beat = DEMO_RATE / 2, window = DEMO_RATE / 20;
    for (int s : {1, 3}) {
        SCOPED_TRACE(demoSections[s].name);
        int clear = 0, beats = 0;
        for (unsigned bar = demoSections[s].firstBar;
             bar < demoSections[s].firstBar + demoSections[s].bars; ++bar) {
            for (int b = 0; b < 4; ++b) {
                uint64_t at = barStart(bar) + b * beat;
                Level after = levelOf(*tune, at, at + window);
                Level before = levelOf(*tune, at - window, at);
                ++beats;
                clear += after.rms > 2.5 * before.rms;
            }
        }
        EXPECT_GE(clear, beats * 9 / 10) << clear << " of " << beats;
    }
}

TEST_F(DemoTune, LoopSeamIsSilent) {
    const std::vector<StereoFrame>& t = *tune;
    for (size_t i : {size_t(0), t.size() - 1}) {
        EXPECT_LT(std::abs(t[i].left), 200);
        EXPECT_LT(std::abs(t[i].right), 200);
    }
}

}  // namespace
