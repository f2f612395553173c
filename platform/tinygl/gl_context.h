// The GL component's context record: which backing it draws with and that backing's state.
#pragma once
#include <memory>

#include "platform/tinygl/egl_backing.h"
#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/soft_state.h"

struct GLContext {
    GLBacking backing = GLBacking::Native;
    EglContext egl;                              // Mesa's
    std::unique_ptr<tinygl::soft::Context> soft;  // ours
};

namespace tinygl {

// The context the standard operations act on: the one last bound on this thread and not
// destroyed since, or null (the calls then do nothing). Inline, as every GL call asks.
inline thread_local GLContext* currentGLContext = nullptr;
inline GLContext*& currentContext() { return currentGLContext; }

// The backing a new context gets (see gl_backing.h); false, after saying why on standard
// error, when HOSTED_GL names none or names Mesa where EGL cannot work.
bool chooseBacking(GLBacking* backing);

}  // namespace tinygl
