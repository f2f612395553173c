// The built-in demo tune: one minute of synthesised music at 44.1 kHz, made to show off a
// visualiser: a quiet opening, a steady beat, a near-silent break, a loud full section with
// peaks close to full scale, and a fade. It loops seamlessly (it starts and ends quietly).
#pragma once
#include <vector>

#include "audio/frame_ring.h"

constexpr int DEMO_RATE = 44100;
constexpr double DEMO_BPM = 120.0;
constexpr unsigned DEMO_BARS = 30;  // of four beats: 60 s at 120 beats a minute
constexpr unsigned DEMO_FRAMES = DEMO_RATE * 60;

// The sections, in bars from the start.
struct DemoSection {
    unsigned firstBar;
    unsigned bars;
    const char* name;
};
extern const DemoSection demoSections[5];

// Renders the whole loop (DEMO_FRAMES frames); deterministic.
std::vector<StereoFrame> renderDemoTune();
