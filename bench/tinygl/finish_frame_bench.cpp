// Times FinishGLFrame on the real component: once after drawing a simple frame (the wait for
// the rasteriser plus the read-back) and once with nothing left to draw (the read-back into
// the bitmap alone, rows turned top first). Prints median and 99th percentile in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/tinygl/tinygl.h"

namespace {

constexpr int kWarmUp = 20;
constexpr int kFrames = 300;

// Clear, then two turning quads with colour gradients at different depths, the depth test on.
void drawSimpleFrame(int frame) {
    // Every piece of GL state the quads depend on is set again here, so a frame does not rely on
    // what the one before it left.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    for (int q = 0; q < 2; ++q) {
        glPushMatrix();
        // Both quads turn by one degree a frame, in opposite directions; the push and pop keep the
        // first quad's turn out of the second's.
        glRotatef(static_cast<float>(frame * (q ? -1 : 1)), 0, 0, 1);
        // With both matrices at identity, smaller z is nearer: quad 0 at -0.5 lies in front, so
        // the later quad 1 fails the depth test where they overlap.
        float z = q ? 0.5f : -0.5f;
        glBegin(GL_QUADS);
        glColor3f(1, 0, 0);
        glVertex3f(-0.9f, -0.9f, z);
        glColor3f(0, 1, 0);
        glVertex3f(0.9f, -0.9f, z);
        glColor3f(0, 0, 1);
        glVertex3f(0.9f, 0.9f, z);
        glColor3f(1, 1, q);
        glVertex3f(-0.9f, 0.9f, z);
        glEnd();
        glPopMatrix();
    }
}

struct Figures {
    double median, p99;
};

// Sorts the caller's samples in place, so their frame order is lost. There must be at least one,
// as size() - 1 would wrap on an empty vector.
Figures summarise(std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    // For 300 samples this is index 297, with two slower ones above it; the median is index 150,
    // the upper of the middle pair.
    size_t p99 = std::min(ms.size() - 1,
                          static_cast<size_t>(static_cast<double>(ms.size()) * 0.99));
    return {ms[ms.size() / 2], ms[p99]};
}

double timeFinish(GLContext* c) {
    auto start = std::chrono::steady_clock::now();
    FinishGLFrame(c);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool benchSize(ULONG width, ULONG height) {
    BitMap* bm = AllocBitMap(width, height, 32, BMF_CLEAR, nullptr);
    // A failed bitmap leaves c null, so the one test below covers all three set-up steps.
    GLContext* c = bm ? CreateGLContext() : nullptr;
    if (!c || !BindGLContextToBitMap(c, bm)) {
        fprintf(stderr, "cannot set up a %ux%u context\n", width, height);
        DestroyGLContext(c);
        FreeBitMap(bm);
        return false;
    }
    std::vector<double> afterDrawing, readBackOnly;
    for (int frame = 0; frame < kWarmUp + kFrames; ++frame) {
        drawSimpleFrame(frame);
        double drawn = timeFinish(c);
        // Must follow the first call directly: drawing in between would add rasterising time to
        // this figure.
        double alone = timeFinish(c);
        EndGLFrame(c);
        // Frames 0 to 19 do the full work but are not recorded, leaving exactly kFrames samples.
        if (frame < kWarmUp) continue;
        afterDrawing.push_back(drawn);
        readBackOnly.push_back(alone);
    }
    Figures a = summarise(afterDrawing), r = summarise(readBackOnly);
    printf("%4ux%-4u  FinishGLFrame after drawing: median %7.3f ms  p99 %7.3f ms\n", width, height,
           a.median, a.p99);
    printf("%4ux%-4u  read-back only:              median %7.3f ms  p99 %7.3f ms\n", width, height,
           r.median, r.p99);
    // The bitmap is detached before the context and then the bitmap are freed.
    ReleaseGLContextBitMap(c);
    DestroyGLContext(c);
    FreeBitMap(bm);
    return true;
}

}  // namespace

int main() {
    if (!tinyglBackingUsable()) {
        fprintf(stderr, "no surfaceless EGL display\n");
        return 1;
    }
    const char* threads = getenv("LP_NUM_THREADS");
    printf("%d frames each, LP_NUM_THREADS=%s\n", kFrames, threads ? threads : "(unset)");
    // A failure at the small size skips the large one.
    bool ok = benchSize(640, 480) && benchSize(1920, 1080);
    return ok ? 0 : 1;
}
