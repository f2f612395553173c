// Times renderFrame into an off-screen bitmap: median and p99 per frame, for 640 x 480 and
// 1920 x 1080. `--cores N` keeps the process (and the software rasteriser's threads) on N cores.
//
//   bench_render_frame [--cores N] [--frames N]
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "display/display_surface.h"
#include "hostlink/host_link.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/graphics/graphics.h"
#include "platform/host/shared_memory.h"
#include "platform/tinygl/tinygl.h"
#include "visual/frame_renderer.h"
#include "visual/motion.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

void restrictToCores(int cores) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
        std::perror("sched_setaffinity");
        std::exit(1);
    }
    // The rasteriser sizes its thread pool when the first context is made.
    setenv("LP_NUM_THREADS", std::to_string(cores).c_str(), 1);
}

// Music-like samples: two tones under a beat envelope that changes from frame to frame.
void fillBlock(WORD* block, int frame) {
    double envelope = 0.25 + 0.75 * std::fabs(std::sin(frame * 0.37));
    for (int i = 0; i < SAMPLE_BLOCK_VALUES / 2; ++i) {
        double t = (frame * 512 + i) / 44100.0;
        double left = std::sin(2 * M_PI * 220 * t) * 0.6 + std::sin(2 * M_PI * 1375 * t) * 0.3;
        double right = std::sin(2 * M_PI * 330 * t) * 0.6 + std::sin(2 * M_PI * 90 * t) * 0.3;
        block[2 * i] = static_cast<WORD>(left * envelope * 32000);
        block[2 * i + 1] = static_cast<WORD>(right * envelope * 32000);
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::ceil(p * v.size())) - 1;
    return v[std::min(i, v.size() - 1)];
}

void runSize(LONG width, LONG height, int frames, WORD* block, const char* coresLabel) {
    BitMap* bitmap = AllocBitMap(width, height, 32, BMF_CLEAR, nullptr);
    GLContext* context = CreateGLContext();
    if (!bitmap || !context || !BindGLContextToBitMap(context, bitmap)) {
        std::fprintf(stderr, "bench: no GL surface of %dx%d\n", width, height);
        std::exit(1);
    }
    glViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    displaySurface = DisplaySurface{nullptr, nullptr, bitmap, context, 0};
    pluginSettings.width = width;
    pluginSettings.height = height;

    std::vector<double> ms;
    const int warmUp = 20;
    for (int frame = 0; frame < warmUp + frames; ++frame) {
        fillBlock(block, frame);
        auto start = std::chrono::steady_clock::now();
        renderFrame(currentSampleBlock());
        auto end = std::chrono::steady_clock::now();
        if (frame >= warmUp) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // The share of a frame that is only clearing and reading the pixels back into the bitmap.
    std::vector<double> finishMs;
    for (int frame = 0; frame < frames; ++frame) {
        auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        FinishGLFrame(context);
        EndGLFrame(context);
        auto end = std::chrono::steady_clock::now();
        finishMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::printf("renderFrame %4dx%-4d cores=%-4s frames=%d  median %.2f ms  p99 %.2f ms  max %.2f ms"
                "  (clear + read-back alone: median %.2f ms)\n",
                width, height, coresLabel, frames, percentile(ms, 0.5), percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()), percentile(finishMs, 0.5));
    ReleaseGLContextBitMap(context);
    DestroyGLContext(context);
    FreeBitMap(bitmap);
    displaySurface = DisplaySurface{};
}

}  // namespace

int main(int argc, char** argv) {
    int cores = 0;
    int frames = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cores")) cores = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    }
    if (cores > 0) restrictToCores(cores);
    // An arena of its own, removed at the end.
    std::string arena = "glowfield-bench-visual-" + std::to_string(getpid());
    setenv("HOSTED_ARENA", arena.c_str(), 1);
    hostedExecStartup();

    resetPluginSettings(&pluginSettings);
    resetViewState(&viewState);
    initWaveGrid();
    hostLinkShared = static_cast<HostLinkShared*>(AllocVec(sizeof(HostLinkShared), MEMF_PUBLIC | MEMF_CLEAR));
    WORD* block = static_cast<WORD*>(AllocVec(SAMPLE_BLOCK_VALUES * sizeof(WORD), MEMF_PUBLIC | MEMF_CLEAR));
    if (!hostLinkShared || !block) {
        std::fprintf(stderr, "bench: no public memory\n");
        return 1;
    }
    hostLinkShared->samplePointer = addressOf(block);

    const char* threads = std::getenv("LP_NUM_THREADS");
    std::string label = cores > 0 ? std::to_string(cores) : "all";
    std::printf("cores available: %ld, rasteriser threads: %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                threads ? threads : "the GL component's choice");
    runSize(640, 480, frames, block, label.c_str());
    runSize(1920, 1080, frames, block, label.c_str());

    FreeVec(block);
    FreeVec(hostLinkShared);
    hostLinkShared = nullptr;
    hostedExecTeardown();
    unlink(arenaPath(getenv("XDG_RUNTIME_DIR"), arena.c_str(), getuid()).c_str());
    return 0;
}
