/*
 * Scales a block of interleaved samples in place, by a fixed factor or by one worked out from the
 * block's own peak. In automatic mode the peak is measured first, then the level and hold time
 * kept in LevelGain are updated, and only then are the samples scaled. Because that state carries
 * over, blocks must come in stream order, each once.
 */
#include "player/level_gain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double fromDb(double db) { return std::pow(10.0, db / 20.0); }

// Of the largest value that can be lent, so that a block lifted to its level is not clipped.
double blockPeak(const int16_t* values, uint32_t n) {
    int peak = 0;
    for (uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(values[i])));
    return peak / 32767.0;
}

void scale(int16_t* values, uint32_t n, double factor) {
    const float f = static_cast<float>(factor);
    for (uint32_t i = 0; i < n; ++i) {
        float v = std::nearbyint(values[i] * f);
        values[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
}

double autoFactor(LevelGain& g, double peak, double seconds) {
    if (peak < fromDb(AUTO_GAIN_FLOOR_DBFS)) return g.gain;  // silence: everything stays
    if (peak >= g.level) {
        g.level = peak;
        g.holdLeft = AUTO_GAIN_HOLD_S;
    } else if (g.holdLeft > 0) {
        g.holdLeft -= seconds;
    } else {
        g.level = std::max(peak, g.level * fromDb(-AUTO_GAIN_RELEASE_DB_PER_S * seconds));
    }
    // The level cannot be 0 here: it starts there, so the first block above the floor takes the
    // first branch and sets it. A level of 0.25 gives a factor of 4, about 12 dB.
    return std::clamp(1.0 / g.level, fromDb(AUTO_GAIN_MIN_DB), fromDb(AUTO_GAIN_MAX_DB));
}

}  // namespace

void applyLevelGain(LevelGain& g, int16_t* values, uint32_t frames, int rate) {
    const uint32_t n = frames * 2;
    switch (g.mode) {
    case GAIN_NONE: return;
    case GAIN_FIXED:
        g.gain = fromDb(g.fixedDb);
        if (g.fixedDb != 0.0) scale(values, n, g.gain);
        return;
    case GAIN_AUTO:
        g.gain = autoFactor(g, blockPeak(values, n), rate > 0 ? double(frames) / rate : 0.0);
        if (g.gain != 1.0) scale(values, n, g.gain);
        return;
    }
}

double lastGainDb(const LevelGain& g) { return 20.0 * std::log10(g.gain); }
