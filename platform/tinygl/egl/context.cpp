// The context operations on EGL: a desktop OpenGL compatibility context (the fixed-function
// pipeline stays available), made current without any surface, drawing into a framebuffer
// object of the bound bitmap's size that FinishGLFrame reads back into the bitmap.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/graphics/graphics.h"
#include "platform/host_display/shown_pixels.h"
#include "platform/tinygl/bitmap_target.h"
#include "platform/tinygl/egl/backing.h"

namespace {

// EGL keeps the current context per thread and per client API, and a thread starts with
// OpenGL ES as its API: name desktop GL first, or the query and the release miss our context.
bool currentHere(const EglContext* c) {
    eglBindAPI(EGL_OPENGL_API);
    return eglGetCurrentContext() == c->egl;
}

bool makeCurrent(EglContext* c) {
    if (currentHere(c)) return true;
    return eglMakeCurrent(tinygl::egl::display(), EGL_NO_SURFACE, EGL_NO_SURFACE, c->egl) ==
           EGL_TRUE;
}

void clearGLErrors() {
    for (int i = 0; i < 16 && ::glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Deletes the framebuffer and its renderbuffers; the context must be current.
void dropFramebuffer(EglContext* c) {
    ::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (c->framebuffer) ::glDeleteFramebuffers(1, &c->framebuffer);
    if (c->colour) ::glDeleteRenderbuffers(1, &c->colour);
    if (c->depth) ::glDeleteRenderbuffers(1, &c->depth);
    if (c->resolveFramebuffer) ::glDeleteFramebuffers(1, &c->resolveFramebuffer);
    if (c->resolveColour) ::glDeleteRenderbuffers(1, &c->resolveColour);
    c->framebuffer = c->colour = c->depth = c->resolveFramebuffer = c->resolveColour = 0;
    c->width = c->height = 0;
}

// Storage for the bound renderbuffer: `samples` a pixel, or plain with one.
void storage(GLsizei samples, GLenum format, GLsizei width, GLsizei height) {
    if (samples > 1)
        ::glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else ::glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}

// A complete framebuffer with an RGBA8 colour and a 24-bit depth renderbuffer, of c->samples
// samples a pixel (then with a plain colour one beside it to resolve into); the context
// must be current. False (and nothing left behind) when GL cannot make it.
bool makeFramebuffer(EglContext* c, GLsizei width, GLsizei height) {
    GLint maxSize = 0, maxSamples = 0;
    ::glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) return false;
    if (c->samples > 1) {
        ::glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        if (c->samples > maxSamples) {
            fprintf(stderr, "tinygl: this OpenGL draws at most %d samples a pixel, not %d\n",
                    maxSamples, c->samples);
            return false;
        }
    }
    clearGLErrors();
    ::glGenFramebuffers(1, &c->framebuffer);
    ::glGenRenderbuffers(1, &c->colour);
    ::glGenRenderbuffers(1, &c->depth);
    ::glBindRenderbuffer(GL_RENDERBUFFER, c->colour);
    storage(c->samples, GL_RGBA8, width, height);
    ::glBindRenderbuffer(GL_RENDERBUFFER, c->depth);
    storage(c->samples, GL_DEPTH_COMPONENT24, width, height);
    c->width = width;
    c->height = height;
    if (c->samples > 1) {
        ::glGenFramebuffers(1, &c->resolveFramebuffer);
        ::glGenRenderbuffers(1, &c->resolveColour);
        ::glBindRenderbuffer(GL_RENDERBUFFER, c->resolveColour);
        ::glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        ::glBindFramebuffer(GL_FRAMEBUFFER, c->resolveFramebuffer);
        ::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                    c->resolveColour);
        if (::glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            dropFramebuffer(c);
            return false;
        }
        ::glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    ::glBindRenderbuffer(GL_RENDERBUFFER, 0);
    ::glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    ::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->colour);
    ::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->depth);
    if (::glGetError() != GL_NO_ERROR ||
        ::glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        dropFramebuffer(c);
        return false;
    }
    ::glDrawBuffer(GL_COLOR_ATTACHMENT0);
    ::glReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

// GL's rows run bottom-up; the bitmap's top-down.
void flipRows(EglContext* c, BitMap* bm) {
    size_t rowBytes = static_cast<size_t>(c->width) * 4;
    UBYTE* tmp = c->rowBuffer.data();
    for (GLsizei top = 0, bottom = c->height - 1; top < bottom; ++top, --bottom) {
        UBYTE* a = bm->Planes[0] + static_cast<size_t>(top) * bm->BytesPerRow;
        UBYTE* b = bm->Planes[0] + static_cast<size_t>(bottom) * bm->BytesPerRow;
        memcpy(tmp, a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, tmp, rowBytes);
    }
}

}  // namespace

namespace tinygl::egl {

bool create(EglContext& c) {
    EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    c.egl = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, compatibility);
    return c.egl != EGL_NO_CONTEXT;
}

bool bind(EglContext& ec, BitMap* bm) {
    EglContext* c = &ec;
    if (!makeCurrent(c)) return false;
    GLsizei width = static_cast<GLsizei>(bm->Width), height = bm->Rows;
    if (c->framebuffer && (c->width != width || c->height != height)) dropFramebuffer(c);
    if (!c->framebuffer && !makeFramebuffer(c, width, height)) {
        c->bitmap = nullptr;
        return false;
    }
    try {
        c->rowBuffer.resize(static_cast<size_t>(width) * 4);
    } catch (const std::bad_alloc&) {
        dropFramebuffer(c);
        c->bitmap = nullptr;
        return false;
    }
    ::glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ::glPixelStorei(GL_PACK_ROW_LENGTH, bm->BytesPerRow / 4);
    // Texture rows of any byte length (three components, odd widths) arrive unpadded.
    ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (c->samples > 1) {
        // Every sample shaded and textured on its own, not once a pixel: the edges inside the
        // landscape (its colour bands, the picture's) are smoothed too, as ours smooths them.
        ::glEnable(GL_SAMPLE_SHADING);
        ::glMinSampleShading(1.0f);
    }
    if (!c->everBound) ::glViewport(0, 0, width, height);
    c->everBound = true;
    c->bitmap = bm;
    return true;
}

void release(EglContext& c) {
    // The context stays current, so its textures can still be deleted; it draws nowhere now.
    if (makeCurrent(&c)) dropFramebuffer(&c);
    c.bitmap = nullptr;
}

void destroy(EglContext& c) {
    EGLDisplay d = display();
    if (currentHere(&c)) {
        dropFramebuffer(&c);
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // Its framebuffer (if still bound elsewhere) and its textures go with it.
    eglDestroyContext(d, c.egl);
    c.egl = EGL_NO_CONTEXT;
}

void finish(EglContext& c) {
    if (!c.bitmap || !makeCurrent(&c)) return;
    BitMap* bm = c.bitmap;
    if (c.resolveFramebuffer) {
        // Each pixel's samples averaged into the plain framebuffer, which is read instead.
        ::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.resolveFramebuffer);
        ::glBlitFramebuffer(0, 0, c.width, c.height, 0, 0, c.width, c.height, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
        ::glBindFramebuffer(GL_READ_FRAMEBUFFER, c.resolveFramebuffer);
    }
    ::glFinish();
    awaitShownPixels(bm);  // the X server may still read the last frame shown from it
    ::glReadPixels(0, 0, c.width, c.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bm->Planes[0]);
    if (c.resolveFramebuffer) ::glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
    flipRows(&c, bm);
}

}  // namespace tinygl::egl
