/*
 * Turns a time in the render into a gain and applies it to picture words or sound frames. Both
 * kinds share soundFadeGain, so they follow one linear ramp. The picture is scaled by one gain
 * throughout, the sound by a new one at each frame.
 */
#include "render/fades.h"

#include <algorithm>
#include <cmath>

float soundFadeGain(const Fades& f, double t) {
    double gain = 1.0;
    // Where the fades overlap the lower ramp wins. A negative length leaves the fade out off.
    if (f.in > 0) gain = std::min(gain, t / f.in);
    if (f.out > 0 && f.length >= 0) gain = std::min(gain, (f.length - t) / f.out);
    return static_cast<float>(std::clamp(gain, 0.0, 1.0));
}

float pictureFadeGain(const Fades& f, double t, double seconds) {
    Fades in = f, out = f;
    in.out = 0;
    out.in = 0;
    return std::min(soundFadeGain(in, t), soundFadeGain(out, t + seconds));
}

void fadePicture(uint8_t* pixels, int stride, int width, int height, float gain) {
    if (gain >= 1.0f) return;
    // In 256ths, so full gain shifts back exactly; 0.5 gives 128 and turns 255 into 127.
    const uint32_t g = static_cast<uint32_t>(std::lround(std::clamp(gain, 0.0f, 1.0f) * 256.0f));
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            // Red and blue in one multiply, green in another: each stays within its byte.
            const uint32_t redBlue = ((p & 0x00FF00FFu) * g >> 8) & 0x00FF00FFu;
            const uint32_t green = ((p & 0x0000FF00u) * g >> 8) & 0x0000FF00u;
            row[x] = (p & 0xFF000000u) | redBlue | green;
        }
    }
}

void fadeSound(const Fades& f, double t, int rate, StereoFrame* frames, int count) {
    if (f.in <= 0 && f.out <= 0) return;
    for (int i = 0; i < count; ++i) {
        const float gain = soundFadeGain(f, t + double(i) / rate);
        if (gain >= 1.0f) continue;
        frames[i].left = static_cast<int16_t>(std::lround(frames[i].left * gain));
        frames[i].right = static_cast<int16_t>(std::lround(frames[i].right * gain));
    }
}
