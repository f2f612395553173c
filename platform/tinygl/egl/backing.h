// The Mesa backing's inner parts: the process's one EGL display and a context's EGL record.
#pragma once
#include <EGL/egl.h>
#include <GL/gl.h>
#include <vector>

#include "platform/exec/types.h"

struct BitMap;

struct EglContext {
    EGLContext egl = EGL_NO_CONTEXT;
    bool everBound = false;    // GL sets the first viewport to the drawable; we do it on first bind
    BitMap* bitmap = nullptr;  // the bound bitmap, null when unbound
    GLuint framebuffer = 0;    // off-screen framebuffer of the bitmap's size, 0 when none
    GLuint colour = 0;         // its RGBA8 renderbuffer
    GLuint depth = 0;          // its 24-bit depth renderbuffer
    GLsizei width = 0, height = 0;
    // Samples a pixel, asked for at creation. With more than one, the framebuffer above is
    // multisampled and FinishGLFrame resolves it into this one's single-sampled colour first.
    GLsizei samples = 1;
    GLuint resolveFramebuffer = 0, resolveColour = 0;
    std::vector<UBYTE> rowBuffer;  // one row, for turning GL's bottom-up rows top row first
};

namespace tinygl::egl {

// The surfaceless Mesa display, initialised once per process; EGL_NO_DISPLAY when unusable.
EGLDisplay display();
// Whether the display's driver renders in software (llvmpipe, softpipe), asked of the driver
// without making a context, so that no rasteriser threads start for the answer.
bool softwareOnly();

// The context operations on one EGL context; false where the tinygl.h operation fails.
bool create(EglContext& c);
bool bind(EglContext& c, BitMap* bm);
void release(EglContext& c);
void destroy(EglContext& c);
void finish(EglContext& c);

}  // namespace tinygl::egl
