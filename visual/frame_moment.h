// What the picture at a moment shows. The music moves the landscape on 15 steps a second: a
// new front row and a spin step every fifteenth of a second, whatever the frame rate. The
// picture at time t is the state of step floor(15 t) carried forward by the fraction
// 15 t - floor(15 t): scrolled and turned that part of the way, the newest row coming in with
// the samples of that moment. A picture at a fraction of 0 is exactly the one the step draws
// at 15 frames a second. The live loop and glowfield-render both draw through here.
#pragma once
#include <cstdint>

#include "platform/exec/types.h"

constexpr int STEPS_PER_SECOND = 15;

struct FrameMoment {
    int64_t step;    // floor(15 t)
    float fraction;  // 15 t - floor(15 t): 0 up to (not including) 1
};

// The moment at t = `time` / `perSecond` seconds (time >= 0, perSecond > 0), in whole numbers
// so that a moment on a step has the fraction 0 exactly.
FrameMoment frameMomentAt(int64_t time, int64_t perSecond);

// The steps taken so far, and what the last one carries forward.
struct StepMotion {
    int64_t step;         // the last step taken; -1 before the first
    float stepAngle;      // the spin angle that step's own picture is drawn with
    float spinIncrement;  // the turn that step's motion gave the spin (0 with it off)
};

// Starts at {-1, 0, 0}; never reset, as the landscape and the motion are not.
extern StepMotion stepMotion;

// Takes step `step` without drawing it: the landscape's new front row and the motion, both
// from `block` (1024 interleaved values; null is silence).
void takeStep(int64_t step, const WORD* block);

// Draws and presents the picture at `moment`. When its step is later than the last one taken
// it is taken first, from `stepBlock` (only that one: steps a late picture jumped over are
// not made up); the front row coming in is computed from `momentBlock`.
void renderFrameAt(const FrameMoment& moment, const WORD* stepBlock, const WORD* momentBlock);
