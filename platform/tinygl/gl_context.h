// The GL component's context record: which backing it draws with and that backing's state.
#pragma once
#include <memory>

#include "platform/tinygl/egl/backing.h"
#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/soft/state.h"

struct GLContext {
    GLBacking backing = GLBacking::Native;
    EglContext egl;                               // Mesa's
    std::unique_ptr<tinygl::soft::Context> soft;  // ours
};

namespace tinygl {

// The context the standard operations act on: the one last bound on this thread and not
// destroyed since, or null (the calls then do nothing). Every GL call asks, so both are
// inline; the component is linked into programs, never opened at run time, so the thread's
// own copies lie at a fixed offset, found with no call that would make the caller save its
// registers.
[[gnu::tls_model("initial-exec")]] inline thread_local GLContext* currentGLContext = nullptr;
// Its own rasteriser when it draws with ours and GL calls are not traced, else null: the
// calls made for every vertex and batch go straight to it.
[[gnu::tls_model("initial-exec")]] inline thread_local soft::Context* quickSoftContext = nullptr;

inline GLContext* currentContext() { return currentGLContext; }
void makeCurrent(GLContext* c);

// The backing a new context gets (see gl_backing.h); false, after saying why on standard
// error, when HOSTED_GL names none or names Mesa where EGL cannot work.
bool chooseBacking(GLBacking* backing);

}  // namespace tinygl
