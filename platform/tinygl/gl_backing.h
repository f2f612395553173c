// Which of the GL component's two backings a context draws with, and what the component
// tells tests and benchmarks beyond tinygl.h: the counters of our own rasteriser and the
// pending GL error.
//
// A context draws with Mesa through EGL (GPUs, and the reference) or with our own
// rasteriser, straight into the bound bitmap. CreateGLContext chooses: HOSTED_GL=native or
// HOSTED_GL=mesa forces one; otherwise ours when EGL offers only a software renderer (or no
// EGL at all), Mesa when a GPU driver is there.
#pragma once
#include <cstdint>

struct GLContext;

enum class GLBacking { Mesa, Native };

struct GLContextCounters {
    uint64_t triangles = 0;       // assembled from glBegin/glEnd (quads count as two)
    uint64_t trianglesDrawn = 0;  // left after culling and clipping, rasterised
    uint64_t pixelsCovered = 0;   // inside a drawn triangle, line or point
    uint64_t pixelsWritten = 0;   // past the depth test, written into the bitmap
    uint64_t texelLookups = 0;    // filtered texture samples taken
    uint64_t cellsInOnePass = 0;  // strips of four corners whose two triangles were filled at once
};

GLBacking glContextBacking(const GLContext* context);
// Our rasteriser's counts since the context was made or last reset; zeros with Mesa.
GLContextCounters glContextCounters(const GLContext* context);
void resetGLContextCounters(GLContext* context);
// The first error recorded on the current context since the last call, 0 for none.
unsigned takeGLContextError();
