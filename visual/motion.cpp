#include "visual/motion.h"

#include <cmath>

#include "visual/wave_grid.h"

BeatState beatState = {0, 1.0f, 0.0f};

namespace {

// 0 ... 160: each value's magnitude in thousands, summed per channel, averaged and combined,
// every division truncating.
LONG loudnessOf(const WORD* block) {
    if (!block) return 0;
    LONG sumEven = 0;
    LONG sumOdd = 0;
    for (int i = 0; i < SAMPLE_BLOCK_VALUES / 2; ++i) {
        LONG even = block[2 * i];
        LONG odd = block[2 * i + 1];
        sumEven += (even < 0 ? -even : even) / 1000;
        sumOdd += (odd < 0 ? -odd : odd) / 1000;
    }
    LONG averageEven = sumEven / 51;
    LONG averageOdd = sumOdd / 51;
    return (averageEven + averageOdd) / 4;
}

void advanceBeat(LONG level) {
    if (level > beatState.beatLevel) {
        beatState.beatLevel = level;
        beatState.rotationStep = static_cast<float>(level / 5) + 1.0f;
    } else {
        beatState.beatLevel -= 2;
        beatState.rotationStep = static_cast<float>(beatState.beatLevel / 25) + 1.0f;
    }
}

void advanceSpin(const PluginSettings* settings) {
    float angle = beatState.spinAngle + spinIncrementOf(settings);
    if (angle > 359.0f) angle -= 360.0f;
    if (angle < 0.0f) angle += 360.0f;
    // The two wraps suffice for any speed below a whole turn a frame; a configured speed of a
    // turn or more would otherwise carry the angle away from 0...360 without bound.
    if (angle < 0.0f || angle >= 360.0f) {
        angle = std::fmod(angle, 360.0f);
        if (angle < 0.0f) angle += 360.0f;
    }
    beatState.spinAngle = angle;
}

}  // namespace

float spinIncrementOf(const PluginSettings* settings) {
    return settings->rotateSpeed != 0.0f ? settings->rotateSpeed : beatState.rotationStep;
}

void updateMotion(const WORD* block, const ViewState* view, const PluginSettings* settings) {
    advanceBeat(loudnessOf(block));
    if (view->autoRotate != 0) advanceSpin(settings);
}
