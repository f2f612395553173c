// The visualiser's own sensitivity: a gain on the samples it reads, in whole steps of 2 dB,
// applied before the landscape's and the motion's arithmetic. At 0 dB the samples are read
// as they are, so every value stays exactly what it was without it.
#pragma once
#include "platform/exec/types.h"

constexpr LONG SENSITIVITY_STEP_DB = 2;
constexpr LONG SENSITIVITY_MIN_DB = -30;
constexpr LONG SENSITIVITY_MAX_DB = 30;

// One step up (steps > 0) or down, within the limits; returns the new value in dB.
LONG stepSensitivity(LONG decibels, LONG steps);

// The block as the visualiser reads it at `decibels`: `block` itself at 0 dB (and null, which
// is silence, at any level); otherwise a scaled copy, rounded and clipped to 16 bits, that
// stays valid until the next call.
const WORD* sensitiveBlock(const WORD* block, LONG decibels);
