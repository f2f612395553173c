/*
 * Turns decibels into a linear gain and applies it to sample blocks through one static buffer.
 */
#include "visual/sensitivity.h"

#include <algorithm>
#include <cmath>

#include "hostlink/sample_block.h"

namespace {

WORD scaledBlock[SAMPLE_BLOCK_VALUES];

}  // namespace

LONG stepSensitivity(LONG decibels, LONG steps) {
    return std::clamp(decibels + steps * SENSITIVITY_STEP_DB, SENSITIVITY_MIN_DB,
                      SENSITIVITY_MAX_DB);
}

const WORD* sensitiveBlock(const WORD* block, LONG decibels) {
    if (!block || decibels == 0) return block;
    const double factor = std::pow(10.0, decibels / 20.0);
    for (int i = 0; i < SAMPLE_BLOCK_VALUES; ++i) {
        // At 6 dB the factor is about 1.995: 20000 becomes 39905, which the clamp holds at 32767
        // before the narrowing cast.
        const double v = std::nearbyint(block[i] * factor);
        scaledBlock[i] = static_cast<WORD>(std::clamp(v, -32768.0, 32767.0));
    }
    return scaledBlock;
}
