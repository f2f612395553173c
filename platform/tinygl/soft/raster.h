// The inner parts of our rasteriser between the vertex stage and the pixels.
#pragma once
#include "platform/tinygl/soft/state.h"

namespace tinygl::soft {

// Window coordinates of a clip-space vertex; the rows count down from the bitmap's top.
ScreenVertex project(const Batch& b, const Framebuffer& fb, const Vertex& v);

// Clipping in homogeneous space against the near and far planes and the guard band (never
// against the view's sides: triangles reaching past them are cut off at the pixels).
// Clips the polygon in[0..n) into out (room for n + 6 vertices); returns the vertex count.
int clipPolygon(const Batch& b, const Vertex* in, int n, Vertex* out);
// A line against the whole view volume; false when nothing is left.
bool clipLine(Vertex& a, Vertex& p);

// Fills the rows [rowBegin, rowEnd) of a triangle whose vertices are already projected (the
// facing was decided by the caller), with the state its batch was drawn with.
void fillTriangle(Framebuffer& fb, const DrawState& d, GLContextCounters& n, const ScreenVertex& v0,
                  const ScreenVertex& v1, const ScreenVertex& v2, int rowBegin, int rowEnd);
// A strip of four corners, the landscape's cell: the rows [rowBegin, rowEnd) of its triangles
// (v0, v1, v2) and (v2, v1, v3), the same bits as filling them one after the other.
void fillCell(Framebuffer& fb, const DrawState& d, GLContextCounters& n, const ScreenVertex& v0,
              const ScreenVertex& v1, const ScreenVertex& v2, const ScreenVertex& v3, int rowBegin,
              int rowEnd);
// The same with every triangle through the span walker: what the small triangles' own path
// is held to, bit for bit.
void fillTriangleBySpans(Framebuffer& fb, const DrawState& d, GLContextCounters& n,
                         const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2);
// The rows [rowBegin, rowEnd) of the buffers in mask: colour to the word `colour`, depth to
// the far plane.
void clearRows(Framebuffer& fb, GLbitfield mask, uint32_t colour, int rowBegin, int rowEnd);
// The depth of columns [first, last] of rows [rowBegin, rowEnd) as a clear leaves it.
void clearDepthColumns(Framebuffer& fb, int first, int last, int rowBegin, int rowEnd);
void drawLine(Context& c, const Batch& b, const ScreenVertex& v0, const ScreenVertex& v1);
void drawPoint(Context& c, const Batch& b, const ScreenVertex& v);

}  // namespace tinygl::soft
