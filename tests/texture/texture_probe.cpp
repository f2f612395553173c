// texture_probe load|decode <picture>...
//
// A child program for the loader's tests: HOSTED_FAIL and HOSTED_TRACE are read once per
// process, so each failure runs here with its own environment. Every picture is loaded (or
// only decoded) in turn, each load in a fresh recording GL context as after a display
// opening, with backgroundTexture starting at 7. Standard output carries only what the loader
// prints; the outcome goes to standard error as "probe: " lines:
//   probe: load <result> texture <backgroundTexture> image <width> <height> <bytesPerPixel>
//   probe: gl <call>                       (each GL call of that load)
//   probe: decode <result> image <width> <height> <bytesPerPixel> nonzero <bytes not zero>
// With TEXTURE_PROBE_ADDRESS_SPACE_MB set, the probe's address space is limited to that many
// MiB first, so that a decode that tries to take much memory fails instead of taking it.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/texture.h"
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"
#include "platform/tinygl/record/gl_record.h"

namespace {

void reportImage(const char* what, LONG result) {
    fprintf(stderr, "probe: %s %d", what, int(result));
    if (!strcmp(what, "load")) fprintf(stderr, " texture %u", backgroundTexture);
    fprintf(stderr, " image %d %d %d", int(textureImage.width), int(textureImage.height),
            int(textureImage.bytesPerPixel));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "load") && strcmp(argv[1], "decode"))) {
        fprintf(stderr, "usage: texture_probe load|decode <picture>...\n");
        return 2;
    }
    if (const char* limit = getenv("TEXTURE_PROBE_ADDRESS_SPACE_MB")) {
        const rlim_t bytes = static_cast<rlim_t>(strtoul(limit, nullptr, 10)) << 20;
        const rlimit address{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &address) != 0) {
            perror("probe: setrlimit");
            return 3;
        }
    }
    const bool load = !strcmp(argv[1], "load");
    backgroundTexture = 7;

    // The recording context never touches the bitmap's pixels; a small one of our own keeps
    // the loader's AllocBitMap calls the only ones counted.
    std::vector<UBYTE> pixels(4 * 4 * 4);
    BitMap bm{};
    bm.BytesPerRow = 16;
    bm.Rows = 4;
    bm.Depth = 32;
    bm.Planes[0] = pixels.data();
    bm.Width = 4;
    bm.BytesPerPixel = 4;

    for (int i = 2; i < argc; ++i) {
        if (!load) {
            const LONG result = decodePicture(argv[i]);
            reportImage("decode", result);
            size_t nonzero = 0;
            if (result == 0) {
                const size_t size = size_t(textureImage.width) * textureImage.height *
                                    textureImage.bytesPerPixel;
                for (size_t k = 0; k < size; ++k) nonzero += textureImage.pixels[k] != 0;
                FreeVec(textureImage.pixels);
                textureImage.pixels = nullptr;
            }
            fprintf(stderr, " nonzero %zu\n", nonzero);
            continue;
        }
        GLContext* context = CreateGLContext();
        if (!context || !BindGLContextToBitMap(context, &bm)) {
            fprintf(stderr, "probe: no recording context\n");
            return 3;
        }
        clearRecordedGLCalls();
        const LONG result = loadTexture(argv[i], &backgroundTexture);
        reportImage("load", result);
        fprintf(stderr, "\n");
        for (const std::string& call : recordedGLCalls())
            fprintf(stderr, "probe: gl %s\n", call.c_str());
        ReleaseGLContextBitMap(context);
        DestroyGLContext(context);
    }
    return 0;
}
