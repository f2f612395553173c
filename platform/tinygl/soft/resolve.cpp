#include "platform/tinygl/soft/resolve.h"

#include "platform/graphics/graphics.h"

namespace tinygl::soft {
namespace {

// Two channels in each half of the word, summed side by side: up to four samples of 255 fit
// the 16 bits between them. `bias` is half the count in each lane, so the shift rounds.
template <int Across, int Down>
void resolvePixels(const uint32_t* samples, int width, uint32_t* out, int pixels) {
    constexpr int kShift = Across * Down == 4 ? 2 : 1;
    constexpr uint32_t kMask = 0x00FF00FF, kBias = (1u << (kShift - 1)) * 0x00010001u;
    for (int x = 0; x < pixels; ++x) {
        uint32_t low = kBias, high = kBias;
        for (int j = 0; j < Down; ++j)
            for (int i = 0; i < Across; ++i) {
                const uint32_t p = samples[static_cast<size_t>(j) * width + x * Across + i];
                low += p & kMask;
                high += p >> 8 & kMask;
            }
        out[x] = (low >> kShift & kMask) | (high >> kShift & kMask) << 8;
    }
}

}  // namespace

bool sampleGrid(int samples, int& across, int& down) {
    // Two samples lie side by side: the landscape's peaks are tall and steep, and their
    // flanks are most of its edges (measured against the supersampled reference, side by
    // side comes a third closer to it than one above the other).
    switch (samples) {
    case 1: across = 1, down = 1; return true;
    case 2: across = 2, down = 1; return true;
    case 4: across = 2, down = 2; return true;
    default: return false;
    }
}

void resolveRows(const SampleBuffer& s, int width, int rowBegin, int rowEnd) {
    const BitMap* bm = s.target;
    if (!bm) return;
    const int pixels = static_cast<int>(bm->Width);
    for (int row = rowBegin; row + s.down <= rowEnd; row += s.down) {
        const uint32_t* samples = s.colour.data() + static_cast<size_t>(row) * width;
        uint32_t* out = reinterpret_cast<uint32_t*>(
            bm->Planes[0] + static_cast<size_t>(row / s.down) * bm->BytesPerRow);
        if (s.down == 2) resolvePixels<2, 2>(samples, width, out, pixels);
        else resolvePixels<2, 1>(samples, width, out, pixels);
    }
}

}  // namespace tinygl::soft
