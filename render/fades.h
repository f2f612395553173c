// Fades from black and silence at the start of a render and to them at its end, on the
// picture and the sound together.
#pragma once
#include <cstdint>

#include "audio/frame_ring.h"

struct Fades {
    double in = 0.0;       // seconds; 0: none
    double out = 0.0;      // seconds; 0: none
    double length = -1.0;  // the render's length in seconds (needed for a fade out)
};

// The sound's gain `t` seconds into the render: 0 where a fade in starts and where a fade
// out ends, 1 outside the fades.
float soundFadeGain(const Fades& fades, double t);
// The gain of the picture shown from `t` for `seconds`: the fade in's at its start and the
// fade out's at its end, so that the first picture of a fade in and the last of a fade out
// are black.
float pictureFadeGain(const Fades& fades, double t, double seconds);
// Scales the colours of 32-bit words 0xAARRGGBB by `gain` (0 to 1), alpha as it is.
void fadePicture(uint8_t* pixels, int stride, int width, int height, float gain);
// Scales `count` frames of sound that start `t` seconds into the render, at `rate` a second.
void fadeSound(const Fades& fades, double t, int rate, StereoFrame* frames, int count);
