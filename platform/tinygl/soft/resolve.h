// Smooth edges in our rasteriser: a context that asks for more than one sample a pixel draws
// into a colour buffer that many times the bitmap's size (2: two samples side by side in
// each pixel, 4: two by two), and FinishGLFrame averages each pixel's samples into the bitmap. With
// one sample a pixel none of this runs: the rasteriser draws straight into the bitmap.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/tinygl/soft/huge_pages.h"

struct BitMap;

namespace tinygl::soft {

struct SampleBuffer {
    int across = 1, down = 1;  // samples per pixel in a row and in a column
    std::vector<uint32_t, HugePageAllocator<uint32_t>> colour;  // the samples, top row first
    BitMap* target = nullptr;  // the bound bitmap the samples resolve into, null when unbound
};

// The sample grid of a sample count: false for a count other than 1, 2 or 4.
bool sampleGrid(int samples, int& across, int& down);

// Each pixel of the target, its samples' mean (per channel, rounded to nearest) from the
// sample rows [rowBegin, rowEnd) on: whole pixel rows (multiples of `down`) of a buffer
// `width` samples wide.
void resolveRows(const SampleBuffer& s, int width, int rowBegin, int rowEnd);

}  // namespace tinygl::soft
