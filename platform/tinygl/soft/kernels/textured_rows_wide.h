// A textured span eight pixels at a time with AVX2: what fillTexturedSpan hands the wide
// kernel, in plain values only, so that the kernel's file (built for AVX2) includes no inline
// function that another file also compiles.
#pragma once
#include <cstdint>

namespace tinygl::soft {

// A blend factor as (alpha & mask) ^ flip for the source alpha 0..255: GL_ZERO (0, 0),
// GL_SRC_ALPHA (255, 0), GL_ONE_MINUS_SRC_ALPHA (255, 255), GL_ONE (0, 255).
struct BlendFactor {
    uint16_t mask, flip;
};

struct WideTexturedSpan {
    // As in TexturedSpan: red, green, blue, alpha; then s/w, t/w, q/w, 1/w.
    float colourBase[4], colourDx[4], colourDy[4];
    float coordBase[4], coordDx[4], coordDy[4];
    const uint32_t* texels;  // 0xAARRGGBB, width * height of them
    int32_t width, height;   // 1..32767
    bool perspective, blend;
    BlendFactor source, destination;
};

// fillTexturedSpan's pixels [first, last] (first >= 0) of row j, lane for lane its operations.
void fillTexturedSpanWide(const WideTexturedSpan& t, int j, int first, int last, uint32_t* pixels);

}  // namespace tinygl::soft
