// Which backing a new context draws with.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/tinygl/gl_context.h"

namespace tinygl {

bool chooseBacking(GLBacking* backing) {
    const char* forced = getenv("HOSTED_GL");
    if (forced && *forced) {
        if (!strcmp(forced, "native")) {
            *backing = GLBacking::Native;
            return true;
        }
        if (!strcmp(forced, "mesa")) {
            if (egl::display() == EGL_NO_DISPLAY) {
                fprintf(stderr, "tinygl: HOSTED_GL=mesa, but EGL cannot be used here\n");
                return false;
            }
            *backing = GLBacking::Mesa;
            return true;
        }
        fprintf(stderr, "tinygl: HOSTED_GL is \"%s\"; it takes native or mesa\n", forced);
        return false;
    }
    // Mesa's software renderers draw this system's frames far slower than ours; a GPU does not.
    bool gpu = egl::display() != EGL_NO_DISPLAY && !egl::softwareOnly();
    *backing = gpu ? GLBacking::Mesa : GLBacking::Native;
    return true;
}

}  // namespace tinygl
