// The process's one EGL display: Mesa's surfaceless platform, which needs no window system,
// so the component works headless. Initialised on first use and kept for the whole run
// (terminating it while other threads or exit handlers might still draw gains nothing).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/tinygl/egl_backing.h"
#include "platform/tinygl/tinygl.h"

namespace tinygl::egl {
namespace {

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    size_t n = strlen(name);
    for (const char* p = strstr(list, name); p; p = strstr(p + 1, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// llvmpipe starts one rasteriser thread per core by default; beyond a few, the frames this
// system draws get no faster and the threads only cost memory and scheduling.
void limitSoftwareRasteriserThreads() {
    if (getenv("LP_NUM_THREADS")) return;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::string n = std::to_string(std::min(cores, 4u));
    setenv("LP_NUM_THREADS", n.c_str(), 0);
}

EGLDisplay openDisplay() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") ||
        !hasExtension(clientExtensions, "EGL_EXT_platform_base")) {
        fprintf(stderr, "tinygl: EGL offers no surfaceless platform\n");
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    limitSoftwareRasteriserThreads();
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) {
        fprintf(stderr, "tinygl: cannot initialise the surfaceless EGL display (0x%x)\n",
                eglGetError());
        return EGL_NO_DISPLAY;
    }
    // Contexts are made current without any surface and created without a config.
    const char* extensions = eglQueryString(d, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context") ||
        !hasExtension(extensions, "EGL_KHR_no_config_context")) {
        fprintf(stderr, "tinygl: the EGL display lacks surfaceless or configless contexts\n");
        eglTerminate(d);
        return EGL_NO_DISPLAY;
    }
    return d;
}

}  // namespace

EGLDisplay display() {
    static std::once_flag once;
    static EGLDisplay d = EGL_NO_DISPLAY;
    std::call_once(once, [] { d = openDisplay(); });
    return d;
}

}  // namespace tinygl::egl

bool tinyglBackingUsable() { return tinygl::egl::display() != EGL_NO_DISPLAY; }
