// The picture layer's textured spans: their set-up, and the level's kernel for them.
#include "platform/tinygl/soft/kernels/textured_rows.h"

namespace tinygl::soft {

bool texturedSpanTakes(const Texture& t, GLenum filter, bool filterPerQuad) {
    // Texel indices are worked out with 16-bit multiplies.
    return filter == GL_LINEAR && !filterPerQuad && t.wrapS == GL_REPEAT && t.wrapT == GL_REPEAT &&
           t.width > 0 && t.height > 0 && t.width <= 32767 && t.height <= 32767;
}

namespace {

// blendFactor as (alpha & mask) ^ flip, which vectors work out without a branch.
BlendFactor factorOf(GLenum factor) {
    switch (factor) {
    case GL_ZERO: return {0, 0};
    case GL_SRC_ALPHA: return {0xFF, 0};
    case GL_ONE_MINUS_SRC_ALPHA: return {0xFF, 0xFF};
    default: return {0, 0xFF};
    }
}

}  // namespace

TexturedSpan texturedSpanOf(const Texture& t, bool blend, GLenum blendSrc, GLenum blendDst) {
    TexturedSpan q{};
    q.texels = t.texels.data();
    q.width = t.width;
    q.height = t.height;
    q.blend = blend;
    q.source = factorOf(blendSrc);
    q.destination = factorOf(blendDst);
    return q;
}

void fillTexturedSpan(const Kernels& k, const TexturedSpan& q, int j, int first, int last,
                      uint32_t* pixels, uint64_t& written, uint64_t& lookups) {
    written += static_cast<uint64_t>(last - first + 1);
    lookups += static_cast<uint64_t>(last - first + 1);
    k.texturedSpan(q, j, first, last, pixels);
}

}  // namespace tinygl::soft
