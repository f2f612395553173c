// A textured span several pixels at a time: linear filtering, repeating both ways, blended or
// not, without the depth test (the picture layer). Each lane does the float operations of the
// one-pixel path (generalSpan and sampleLinearLanes) in their order, so all give the same
// bits, and a span may be split between them anywhere.
#pragma once
#include <cstdint>

#include "platform/tinygl/soft/state.h"
#include "platform/tinygl/soft/kernels/textured_rows_wide.h"

namespace tinygl::soft {

struct TexturedSpan {
    // Planes side by side: red, green, blue, alpha (0..255, over w in perspective), and the
    // texture's s/w, t/w, q/w with 1/w.
    float colourBase[4], colourDx[4], colourDy[4];
    float coordBase[4], coordDx[4], coordDy[4];
    bool perspective;
    const Texture* texture;
    bool blend;
    GLenum blendSrc, blendDst;
    bool wide;  // eight pixels at a time (as the level's table says), else four
};

// Whether these kernels take a texture drawn with this filter.
bool texturedSpanTakes(const Texture& t, GLenum filter, bool filterPerQuad);

// Fills the pixels [first, last] (first >= 0) of row j (the planes' row), adding the pixels
// written and the texels looked up.
void fillTexturedSpan(const TexturedSpan& t, int j, int first, int last, uint32_t* pixels, uint64_t& written,
                      uint64_t& lookups);

// The two kernels on their own.
void fillTexturedSpanFour(const TexturedSpan& t, int j, int first, int last, uint32_t* pixels);
WideTexturedSpan wideTexturedSpan(const TexturedSpan& t);

}  // namespace tinygl::soft
