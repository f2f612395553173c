#include "visual/frame_moment.h"

#include "visual/sensitivity.h"

#include "config/settings.h"
#include "visual/frame_renderer.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

StepMotion stepMotion = {-1, 0.0f, 0.0f};

FrameMoment frameMomentAt(int64_t time, int64_t perSecond) {
    const int64_t steps = time * STEPS_PER_SECOND;
    const int64_t rest = steps % perSecond;
    return {steps / perSecond,
            static_cast<float>(static_cast<double>(rest) / static_cast<double>(perSecond))};
}

namespace {

// Notes what a step leaves to the pictures after it, around the motion's own update.
void noteStep(int64_t step, float angleBefore) {
    stepMotion.step = step;
    stepMotion.stepAngle = angleBefore;
    stepMotion.spinIncrement = viewState.autoRotate != 0 ? spinIncrementOf(&pluginSettings) : 0.0f;
}

}  // namespace

void takeStep(int64_t step, const WORD* lent) {
    // As renderFrame does: the step moves on by the samples at the view's sensitivity.
    const WORD* block = sensitiveBlock(lent, viewState.sensitivityDb);
    const float angle = beatState.spinAngle;
    advanceWaveGrid(block, &pluginSettings);
    updateMotion(block, &viewState, &pluginSettings);
    noteStep(step, angle);
}

void renderFrameAt(const FrameMoment& moment, const WORD* stepBlock, const WORD* momentBlock) {
    if (moment.step > stepMotion.step && moment.fraction == 0.0f) {
        // The step's own picture: drawn, and the step taken, exactly as at 15 frames a second.
        const float angle = beatState.spinAngle;
        renderFrame(stepBlock);
        noteStep(moment.step, angle);
        return;
    }
    if (moment.step > stepMotion.step) takeStep(moment.step, stepBlock);
    const float angle = stepMotion.stepAngle + moment.fraction * stepMotion.spinIncrement;
    renderBetweenFrame(angle, moment.fraction, momentBlock);
}
