// The automatic spin: the loudness of each block drives a beat level that jumps up at once and
// falls back slowly, the beat level sets the spin step, and the spin angle advances by it (or
// by the configured fixed speed).
#pragma once
#include "config/settings.h"
#include "platform/exec/types.h"
#include "visual/view_state.h"

struct BeatState {
    LONG beatLevel;      // held loudness: raised to a higher level at once, else lowered by 2
    float rotationStep;  // degrees per frame, a whole number from 1 to 33
    float spinAngle;     // degrees, 0 up to (not including) 360
};

// Starts at {0, 1.0, 0.0} and is never reset, not even when the display is reopened.
extern BeatState beatState;

// One frame's step, after the frame is drawn: measures `block` (1024 interleaved values; null
// counts as silence), moves the beat level and step, and, when view->autoRotate is nonzero,
// turns the spin angle by settings->rotateSpeed or, when that is 0, by the step.
void updateMotion(const WORD* block, const ViewState* view, const PluginSettings* settings);

// The turn a step gives the spin when it advances: the configured fixed speed, or when that is
// 0 the current rotation step.
float spinIncrementOf(const PluginSettings* settings);
