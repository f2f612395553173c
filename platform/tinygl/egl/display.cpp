// The process's one EGL display: Mesa's surfaceless platform, which needs no window system,
// so the component works headless. Initialised on first use and kept for the whole run
// (terminating it while other threads or exit handlers might still draw gains nothing).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/tinygl/egl/backing.h"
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

// llvmpipe starts one rasteriser thread per core of the machine by default, even when the
// process may run on fewer; beyond a few, the frames this system draws get no faster and the
// threads only cost memory and scheduling. It reads the number when the display opens.
void limitSoftwareRasteriserThreads() {
    if (getenv("LP_NUM_THREADS")) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    std::string n = std::to_string(std::clamp(cores, 1, 4));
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

// Mesa's software drivers all load as "swrast" ("kms_swrast" on a render node without a GPU
// driver). A display that cannot say counts as a GPU: Mesa stays the choice there.
bool askSoftwareOnly(EGLDisplay d) {
    if (d == EGL_NO_DISPLAY ||
        !hasExtension(eglQueryString(d, EGL_EXTENSIONS), "EGL_MESA_query_driver"))
        return false;
    using DriverName = const char* (*)(EGLDisplay);
    auto driverName = reinterpret_cast<DriverName>(eglGetProcAddress("eglGetDisplayDriverName"));
    const char* name = driverName ? driverName(d) : nullptr;
    return name && (!strcmp(name, "swrast") || !strcmp(name, "kms_swrast"));
}

}  // namespace

EGLDisplay display() {
    static std::once_flag once;
    static EGLDisplay d = EGL_NO_DISPLAY;
    std::call_once(once, [] { d = openDisplay(); });
    return d;
}

bool softwareOnly() {
    static std::once_flag once;
    static bool software = false;
    std::call_once(once, [] { software = askSoftwareOnly(display()); });
    return software;
}

}  // namespace tinygl::egl
