// The background picture behind the landscape. The frame renderer clears to the clear
// colour and draws the picture layer and the landscape over it; what is still the clear
// colour once the frame is drawn is where the background shows.
#pragma once
#include <cstdint>

// Puts `background` (width x height words 0xAARRGGBB, rows packed) wherever the frame's
// pixels (32-bit words 0xAARRGGBB, `stride` bytes a row) show the clear colour `clear`
// (0xRRGGBB).
void placeBehind(uint8_t* pixels, int stride, int width, int height, uint32_t clear,
                 const uint32_t* background);
