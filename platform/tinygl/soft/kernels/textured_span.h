// A textured span as its set-up hands it to the kernels that fill it several pixels at a time
// (textured_spans.h): linear filtering, repeating both ways, blended or not, without the depth
// test (the picture layer). Plain values only, so that kernels built for different instruction
// sets share it and include no inline function that another file also compiles.
#pragma once
#include <cstdint>

namespace tinygl::soft {

// A blend factor as (alpha & mask) ^ flip for the source alpha 0..255: GL_ZERO (0, 0),
// GL_SRC_ALPHA (255, 0), GL_ONE_MINUS_SRC_ALPHA (255, 255), GL_ONE (0, 255).
struct BlendFactor {
    uint16_t mask, flip;
};

struct TexturedSpan {
    // Planes side by side: red, green, blue, alpha (0..255, over w in perspective), and the
    // texture's s/w, t/w, q/w with 1/w.
    float colourBase[4], colourDx[4], colourDy[4];
    float coordBase[4], coordDx[4], coordDy[4];
    const uint32_t* texels;  // 0xAARRGGBB, width * height of them
    int32_t width, height;   // 1..32767
    bool perspective, blend;
    BlendFactor source, destination;
};

}  // namespace tinygl::soft
