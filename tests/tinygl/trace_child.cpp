// Child program for the trace and failure tests, built once against each GL component.
//   calls:    one context on a 16x8 bitmap issues every standard call; prints the texture names
//   contexts: twice creates a context and binds it; prints each result
// Runs with whatever HOSTED_TRACE/HOSTED_FAIL its parent sets. The bitmap is made by hand so
// that graphics.library adds no trace lines of its own.
#include <cstdio>
#include <cstring>

#include "platform/graphics/graphics.h"
#include "platform/tinygl/tinygl.h"
#include "tests/tinygl/every_call.h"

namespace {

ULONG pixels[16 * 8];

BitMap handMadeBitMap() {
    BitMap bm{};
    bm.BytesPerRow = 16 * 4;
    bm.Rows = 8;
    bm.Depth = 32;
    bm.Planes[0] = reinterpret_cast<UBYTE*>(pixels);
    bm.Width = 16;
    bm.BytesPerPixel = 4;
    return bm;
}

int issueEveryCall(BitMap* bm) {
    GLContext* c = CreateGLContext();
    if (!c) return 2;
    if (!BindGLContextToBitMap(c, bm)) return 3;
    for (const GLCallCase& call : everyStandardCall()) call.issue();
    FinishGLFrame(c);
    EndGLFrame(c);
    ReleaseGLContextBitMap(c);
    DestroyGLContext(c);
    printf("textures %u %u\n", everyCallTextures()[0], everyCallTextures()[1]);
    return 0;
}

int bindTwoContexts(BitMap* bm) {
    for (int round = 0; round < 2; ++round) {
        GLContext* c = CreateGLContext();
        printf("create %d\n", c ? 1 : 0);
        if (!c) continue;
        LONG bound = BindGLContextToBitMap(c, bm);
        printf("bind %d\n", bound ? 1 : 0);
        if (bound) ReleaseGLContextBitMap(c);
        DestroyGLContext(c);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    BitMap bm = handMadeBitMap();
    if (argc == 2 && strcmp(argv[1], "calls") == 0) return issueEveryCall(&bm);
    if (argc == 2 && strcmp(argv[1], "contexts") == 0) return bindTwoContexts(&bm);
    fprintf(stderr, "usage: %s calls|contexts\n", argv[0]);
    return 64;
}
