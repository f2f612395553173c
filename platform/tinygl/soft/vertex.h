// The calls made for every vertex and batch, inline so the entry points take them without a
// call of their own; what is rare goes out of line (soft/vertex.cpp, soft/state.cpp).
#pragma once
#include "platform/tinygl/soft/isa/sse2_intrinsics.h"

#include "platform/tinygl/soft/state.h"

namespace tinygl::soft {

// out of line
void refuseBegin(Context& c, GLenum mode);  // the error for a glBegin GL refuses
void deriveBatch(Context& c);               // the batch's state from the context's
void vertexTheLongWay(Context& c, float x, float y, float z);
void colourMaterialFollows(Context& c);  // the material takes the current colour
void refuseEnd(Context& c);              // the error for a glEnd without glBegin
void drawBatch(Context& c);              // onto a bound bitmap, in a viewport

inline void begin(Context& c, GLenum mode) {
    constexpr unsigned kModes = 1u << GL_POINTS | 1u << GL_LINES | 1u << GL_TRIANGLES |
                                1u << GL_TRIANGLE_STRIP | 1u << GL_TRIANGLE_FAN | 1u << GL_QUADS;
    if (c.inBegin || mode >= 32 || !(kModes >> mode & 1)) return refuseBegin(c, mode);
    c.inBegin = true;
    Batch& b = c.batch;
    b.mode = mode;
    if (c.batchStale) deriveBatch(c);
    b.next = b.corners.data();
    b.limit = b.quickLimit;
}

// A vertex keeps its object coordinates until glEnd, with the colour and the texture
// coordinate it takes now. Outside glBegin/glEnd, with the batch's storage full, lit or with
// a texture matrix, there is no room before the limit and it goes the long way.
inline void vertex(Context& c, float x, float y, float z) {
    Batch& b = c.batch;
    Corner* k = b.next;
    if (k >= b.limit) return vertexTheLongWay(c, x, y, z);
    b.next = k + 1;
    Vertex& v = k->clip;
    // One store for the position, as glEnd loads it: w is set there.
    _mm_storeu_ps(&v.x, _mm_setr_ps(x, y, z, z));
    _mm_storeu_ps(&v.r, _mm_load_ps(c.colour));
    _mm_storeu_ps(&v.s, _mm_load_ps(c.texCoordSTQ));  // s, t, q and the corner's code, set at glEnd
}

inline void end(Context& c) {
    if (!c.inBegin) return refuseEnd(c);
    c.inBegin = false;
    Batch& b = c.batch;
    Corner* first = b.corners.data();
    b.count = static_cast<size_t>(b.next - first);
    b.next = b.limit = first;          // no room: a vertex now goes the long way
    if (c.batchStale) deriveBatch(c);  // a bitmap bound, or let go, within glBegin/glEnd
    if (b.drawable && b.count) drawBatch(c);
}

inline void color(Context& c, float r, float g, float b, float a) {
    const __m128 rgba = _mm_setr_ps(r, g, b, a);
    _mm_store_ps(c.colour, rgba);
    if (c.colorMaterial) colourMaterialFollows(c);
}

}  // namespace tinygl::soft
