// Which backing a new context draws with.
#include <glob.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/tinygl/gl_context.h"

namespace tinygl {
namespace {

// A GPU that EGL could drive shows as a render node. Without one Mesa has only its software
// renderers, so there is nothing to ask it: initialising EGL just to hear that would map its
// driver and LLVM (some 50 MB) for the rest of the run. HOSTED_DRI_NODES moves the look-up
// elsewhere, for tests.
bool renderNodeExists() {
    const char* pattern = getenv("HOSTED_DRI_NODES");
    glob_t found;
    bool any = glob(pattern && *pattern ? pattern : "/dev/dri/renderD*", 0, nullptr, &found) == 0 &&
               found.gl_pathc > 0;
    globfree(&found);
    return any;
}

}  // namespace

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
    bool gpu = renderNodeExists() && egl::display() != EGL_NO_DISPLAY && !egl::softwareOnly();
    *backing = gpu ? GLBacking::Mesa : GLBacking::Native;
    return true;
}

}  // namespace tinygl
