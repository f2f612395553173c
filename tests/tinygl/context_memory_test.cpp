// Contexts give back everything they took: framebuffers, textures, the driver's own state.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/tinygl/real_gl_fixture.h"

#ifdef GLOWFIELD_SANITIZED
// The sanitizer runtime's count of heap bytes in use (GCC ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Under AddressSanitizer freed memory sits in quarantine and the resident size only grows, so
// there the heap in use is measured instead; elsewhere the resident size.
long long memoryInUse() {
#ifdef GLOWFIELD_SANITIZED
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long long kib = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) kib = atoll(line + 6);
    fclose(f);
    return kib * 1024;
#endif
}

// One cycle as a display switch makes it, with a texture the context never deletes itself:
// about 2 MiB of texture and 0.4 MiB of framebuffer that must go with the context.
void createDrawDestroy(const std::vector<unsigned char>& texels) {
    BitMap* bm = AllocBitMap(256, 192, 32, BMF_CLEAR, nullptr);
    ASSERT_NE(bm, nullptr);
    GLContext* c = CreateGLContext();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(BindGLContextToBitMap(c, bm), 0);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 1000, 524, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glClearColor(0, 0, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    identityMatrices();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    rectangle(-0.8f, -0.8f, 0.8f, 0.8f, 0);
    FinishGLFrame(c);
    EndGLFrame(c);
    ReleaseGLContextBitMap(c);
    DestroyGLContext(c);
    FreeBitMap(bm);
}

// Every other cycle runs on a thread of its own, which ends with it: a context current on a
// thread that ends without releasing it would never be freed.
void cycle(int i, const std::vector<unsigned char>& texels) {
    if (i % 2 == 0) return createDrawDestroy(texels);
    std::thread own([&] { createDrawDestroy(texels); });
    own.join();
}

TEST_F(RealGL, FiftyContextCyclesDoNotGrowTheProcess) {
    std::vector<unsigned char> texels(1000 * 524 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<unsigned char>(i * 7);
    // The first cycles load the driver and fill its caches for good.
    for (int i = 0; i < 6; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i, texels));
    long long before = memoryInUse();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 50; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i, texels));
    long long after = memoryInUse();
    // A leak of the texture or the framebuffer alone would be over 100 MiB.
    EXPECT_LT(after - before, 16ll << 20) << "before " << before << ", after " << after;
}

}  // namespace
