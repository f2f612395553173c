// The inner parts of our rasteriser between the vertex stage and the pixels.
#pragma once
#include "platform/tinygl/soft_state.h"

namespace tinygl::soft {

// Window coordinates of a clip-space vertex; the rows count down from the bitmap's top.
ScreenVertex project(const Batch& b, const Framebuffer& fb, const Vertex& v);

// Clipping in homogeneous space against the near and far planes and the guard band (never
// against the view's sides: triangles reaching past them are cut off at the pixels).
// Clips the polygon in[0..n) into out (room for n + 6 vertices); returns the vertex count.
int clipPolygon(const Batch& b, const Vertex* in, int n, Vertex* out);
// Bit per plane the vertex lies outside of (0: inside all): near, far, then the guard band's
// left, right, bottom, top, as clipPolygon takes them. Inline: every vertex asks.
inline unsigned outcode(const Batch& b, const Vertex& v) {
    return unsigned(v.z + v.w < 0) | unsigned(v.w - v.z < 0) << 1 |
           unsigned(v.x - b.guard[0] * v.w < 0) << 2 | unsigned(b.guard[1] * v.w - v.x < 0) << 3 |
           unsigned(v.y - b.guard[2] * v.w < 0) << 4 | unsigned(b.guard[3] * v.w - v.y < 0) << 5;
}
// A line against the whole view volume; false when nothing is left.
bool clipLine(Vertex& a, Vertex& p);

// Fills the rows [rowBegin, rowEnd) of a triangle whose vertices are already projected (the
// facing was decided by the caller), with the state its batch was drawn with.
void fillTriangle(Framebuffer& fb, const DrawState& d, GLContextCounters& n, const ScreenVertex& v0,
                  const ScreenVertex& v1, const ScreenVertex& v2, int rowBegin, int rowEnd);
void drawLine(Context& c, const Batch& b, const ScreenVertex& v0, const ScreenVertex& v1);
void drawPoint(Context& c, const Batch& b, const ScreenVertex& v);

}  // namespace tinygl::soft
