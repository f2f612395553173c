// The picture layer's textured spans: which textures the kernels of several pixels at a time
// take, their set-up, and a span filled by the level's kernel. Each lane does the float
// operations of the one-pixel path (generalSpan and sampleLinearLanes) in their order, so all
// give the same bits, and a span may be split between them anywhere.
#pragma once
#include <cstdint>

#include "platform/tinygl/soft/kernels/kernel_table.h"
#include "platform/tinygl/soft/kernels/textured_span.h"
#include "platform/tinygl/soft/state.h"

namespace tinygl::soft {

// Whether these kernels take a texture drawn with this filter.
bool texturedSpanTakes(const Texture& t, GLenum filter, bool filterPerQuad);

// A span of this texture, blended so or not; its planes still to be filled in.
TexturedSpan texturedSpanOf(const Texture& t, bool blend, GLenum blendSrc, GLenum blendDst);

// Fills the pixels [first, last] (first >= 0) of row j (the planes' row) by the table's
// kernel, adding the pixels written and the texels looked up.
void fillTexturedSpan(const Kernels& k, const TexturedSpan& t, int j, int first, int last,
                      uint32_t* pixels, uint64_t& written, uint64_t& lookups);

}  // namespace tinygl::soft
