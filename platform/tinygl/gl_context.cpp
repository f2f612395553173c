// The six context operations: each context draws with the backing chosen when it was made.
#include <cstdio>
#include <new>

#include "platform/graphics/graphics.h"
#include "platform/host/hosted.h"
#include "platform/tinygl/bitmap_target.h"
#include "platform/tinygl/gl_context.h"
#include "platform/tinygl/soft/calls.h"
#include "platform/tinygl/tinygl.h"

namespace tinygl {

// Sets both thread-local pointers together, so the quick one never outlives or contradicts the
// current context. Null clears both. They belong to the calling thread; other threads keep theirs.
void makeCurrent(GLContext* c) {
    currentGLContext = c;
    quickSoftContext = c && c->soft && !hosted::tracingGL() ? c->soft.get() : nullptr;
}

}  // namespace tinygl

using tinygl::currentContext;
using tinygl::makeCurrent;

// Makes the same choice a new context would get and drops the result, so it creates no context,
// though the choice may open the EGL display.
bool tinyglBackingUsable() {
    GLBacking backing;
    return tinygl::chooseBacking(&backing);
}

GLContext* CreateGLContext() { return CreateGLContextTagList(nullptr); }

GLContext* CreateGLContextTagList(const TagItem* tags) {
    if (hosted::shouldFail("CreateGLContext")) return nullptr;
    const uintptr_t samples = GetTagData(GLCTX_Samples, 1, tags);
    int across = 1, down = 1;
    // The upper bound is tested on the full-width value before the cast: on a 64-bit machine
    // 4294967297 would narrow to 1 and pass. sampleGrid judges the rest and fills across and down.
    if (samples > 4 || !tinygl::soft::sampleGrid(static_cast<int>(samples), across, down)) {
        fprintf(stderr, "tinygl: %lu samples a pixel asked for; a context takes 1, 2 or 4\n",
                static_cast<unsigned long>(samples));
        return nullptr;
    }
    GLBacking backing;
    // Chosen before anything is allocated, so a refusal has nothing to free.
    if (!tinygl::chooseBacking(&backing)) return nullptr;
    GLContext* c = new (std::nothrow) GLContext;
    if (!c) return nullptr;
    c->backing = backing;
    bool made = false;
    if (backing == GLBacking::Mesa) {
        c->egl.samples = static_cast<GLsizei>(samples);
        made = tinygl::egl::create(c->egl);
    } else {
        c->soft.reset(new (std::nothrow) tinygl::soft::Context);
        made = c->soft != nullptr;
        if (made) c->soft->samples.across = across, c->soft->samples.down = down;
    }
    // Both backings report failure through made, so the half-built record is deleted in one place.
    if (!made) {
        delete c;
        return nullptr;
    }
    hosted::trace("CreateGLContext", samples == 2   ? "2 samples"
                                     : samples == 4 ? "4 samples"
                                                    : nullptr);
    return c;
}

LONG BindGLContextToBitMap(GLContext* c, BitMap* bm) {
    if (hosted::shouldFail("BindGLContextToBitMap")) return 0;
    if (!c || !tinygl::drawableBitMap(bm)) return 0;
    bool bound = c->soft ? tinygl::soft::bind(*c->soft, bm) : tinygl::egl::bind(c->egl, bm);
    if (!bound) return 0;
    // Made current only after the bind succeeded; a failed one leaves the thread's previous
    // context current.
    makeCurrent(c);
    hosted::trace("BindGLContextToBitMap");
    return 1;
}

void ReleaseGLContextBitMap(GLContext* c) {
    if (!c) return;
    hosted::trace("ReleaseGLContextBitMap");
    // The context stays current after this: neither thread-local pointer is touched.
    if (c->soft) tinygl::soft::release(*c->soft);
    else tinygl::egl::release(c->egl);
}

void DestroyGLContext(GLContext* c) {
    if (!c) return;
    hosted::trace("DestroyGLContext");
    // Must come before the delete, or the next GL call on this thread would follow a pointer to
    // freed memory.
    if (currentContext() == c) makeCurrent(nullptr);
    // EGL state needs an explicit destroy while the record holding it still exists.
    if (!c->soft) tinygl::egl::destroy(c->egl);
    delete c;  // our backing's textures and depth buffer go with it
}

void FinishGLFrame(GLContext* c) {
    if (hosted::tracingGL()) hosted::trace("FinishGLFrame");
    // Ours draws straight into the bitmap; only triangles left to its threads may remain.
    if (!c) return;
    if (c->soft) tinygl::soft::finish(*c->soft);
    else tinygl::egl::finish(c->egl);
}

void EndGLFrame(GLContext*) {
    // The frame already left the context in FinishGLFrame; nothing remains to hand over.
    if (hosted::tracingGL()) hosted::trace("EndGLFrame");
}

// The context must not be null here or in the two counter functions below.
GLBacking glContextBacking(const GLContext* c) { return c->backing; }

GLContextCounters glContextCounters(const GLContext* c) {
    return c->soft ? c->soft->counters : GLContextCounters{};
}

void resetGLContextCounters(GLContext* c) {
    if (c->soft) c->soft->counters = GLContextCounters{};
}
