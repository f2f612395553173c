// Which frame of the stream the listener hears at a given moment. Two clocks: one driven by
// the sound card's callback, one that paces by the monotonic clock alone (no device, or muted).
#pragma once
#include <cstdint>

// Time is the platform's monotonic clock (never the wall clock: pacing must not jump); the
// clocks here take it as signed nanoseconds, for a frame may be heard before a mark.
#include "platform/host/monotonic_clock.h"

// What the audio callback last did: at `timeNs` it handed frames [start, start + frames) to
// the device.
struct CallbackMark {
    uint64_t start;
    uint32_t frames;
    int64_t timeNs;
};

// The frame heard at `nowNs`: the frames handed over at the callback start sounding after the
// `latencyFrames` already buffered in the device have played, and the position then advances
// at `rate`, no further than what was handed over. May be negative before anything sounds.
int64_t heardFromMark(const CallbackMark& mark, int64_t nowNs, int rate, int64_t latencyFrames);
// The moment at which `frame` is heard, by the same model.
int64_t timeFromMark(const CallbackMark& mark, int64_t frame, int rate, int64_t latencyFrames);

// Pacing without a device: frames are consumed at `rate` from the anchor on, but never more
// than there are; when the stream runs dry the clock waits for it (re-anchors).
struct PaceClock {
    uint64_t anchorFrame;
    int64_t anchorNs;
    int rate;
};
// Advances the clock to `nowNs` with `available` frames in the stream; returns the frame heard.
uint64_t paceAdvance(PaceClock& clock, int64_t nowNs, uint64_t available);
int64_t paceTimeOf(const PaceClock& clock, uint64_t frame);
