// Times renderFrame into an off-screen bitmap with each backing of the GL component (ours and
// Mesa's), at 640x480, 1280x720 and 1920x1080, on one core, two cores and all the process may
// use: median and p99 per frame, with our rasteriser's counters and the process's threads.
// Each core count runs in a child process of its own, since Mesa sizes its thread pool once.
//
//   bench_render_frame [--frames N] [--backing native|mesa] [--size WxH] [--cores N]
//                      [--music demo|tones] [--checksum] [--pace] [--simd LEVEL]
//                      [--antialias N]
//
// The music is the player's demo tune by default: the frames cycle through 150 blocks spread
// evenly over the whole tune (its quiet opening, beat, break, loud section and fade), frame n
// drawing block n mod 150, so that runs of any --frames draw the same blocks and runs of a
// multiple of 150 frames the same mix of them. "tones" is a harder case: two loud tones under a
// beat, the landscape's triangles several times taller than music makes them.
//
// The picture layer shows the visualiser's own picture, as it does live by default
// (--no-picture leaves the texture out).
//
// --pace waits a frame's slot (1/15 s) between frames, as the program does live: the caches
// are then as cold as they are for a live frame, which costs more than a back-to-back one
// (a quarter more at 640x480 on a shared host; how much depends on what else runs there).
//
// --simd sse2|avx2|avx512 holds our rasteriser's kernels to that level (as HOSTED_SIMD does),
// to compare the levels this CPU runs in one build; the level in use is printed first.
//
// --antialias 2|4 draws with that many samples a pixel (smooth edges), resolved in each frame's
// finish, as -aa does live; the default is 1, the hard edges of the live default.
//
// --checksum also prints a hash of every frame's pixels (taken outside the timing), to show
// that a change to a backing left its pictures bit for bit the same.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "audio/block_feeder.h"
#include "audio/demo_tune.h"
#include "config/settings.h"
#include "display/display_surface.h"
#include "display/texture.h"
#include "hostlink/host_link.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/graphics/graphics.h"
#include "platform/host/cpu_features.h"
#include "platform/host/shared_memory.h"
#include "platform/tinygl/gl_backing.h"
#include "platform/tinygl/tinygl.h"
#include "tests/support/process_threads.h"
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
    if (taken < cores || sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
        std::fprintf(stderr, "bench: cannot keep the process on %d cores\n", cores);
        std::exit(1);
    }
}

int allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    return CPU_COUNT(&allowed);
}

// CPU time of the whole process (every thread, Mesa's rasteriser threads too).
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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

bool printChecksum = false;
bool demoMusic = true;
bool withPicture = true;
bool paced = false;
int samples = 1;  // GL samples a pixel
std::vector<StereoFrame> demoTune;

// The blocks a run cycles through, spread evenly over the tune.
constexpr uint64_t kDemoBlocksDrawn = 150;

// The demo tune's block drawn at frame n, whatever the length of the run.
void fillDemoBlock(WORD* block, int frame) {
    const uint64_t blocks = DEMO_FRAMES / BLOCK_FRAMES;
    const uint64_t k = static_cast<uint64_t>(frame) % kDemoBlocksDrawn * blocks / kDemoBlocksDrawn;
    const StereoFrame* from = demoTune.data() + k * BLOCK_FRAMES;
    for (uint32_t i = 0; i < BLOCK_FRAMES; ++i) {
        block[2 * i] = from[i].left;
        block[2 * i + 1] = from[i].right;
    }
}

// FNV-1a over the bitmap's pixels, row by row (the padding at the end of a row left out).
uint64_t hashPixels(const BitMap* bitmap, uint64_t h) {
    for (UWORD y = 0; y < bitmap->Rows; ++y) {
        const UBYTE* row = bitmap->Planes[0] + static_cast<size_t>(y) * bitmap->BytesPerRow;
        for (size_t i = 0; i < static_cast<size_t>(bitmap->Width) * bitmap->BytesPerPixel; ++i) {
            h ^= row[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::ceil(p * v.size())) - 1;
    return v[std::min(i, v.size() - 1)];
}

void runSize(const char* backing, LONG width, LONG height, int frames, WORD* block,
             const char* coresLabel) {
    setenv("HOSTED_GL", backing, 1);
    BitMap* bitmap = AllocBitMap(width, height, 32, BMF_CLEAR, nullptr);
    const TagItem tags[] = {{GLCTX_Samples, static_cast<ULONG>(samples)}, {TAG_DONE, 0}};
    GLContext* context = CreateGLContextTagList(tags);
    if (!bitmap || !context || !BindGLContextToBitMap(context, bitmap)) {
        std::fprintf(stderr, "bench: no GL surface of %dx%d with %s\n", width, height, backing);
        std::exit(1);
    }
    glViewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    displaySurface = DisplaySurface{nullptr, nullptr, bitmap, context, 0};
    if (withPicture && loadTexture("PROGDIR:../GlowfieldData/TEXAL.png", &backgroundTexture) != 1) {
        std::fprintf(
            stderr,
            "bench: cannot read the picture GlowfieldData/TEXAL.png beside the build's programs\n");
        std::exit(1);
    }
    pluginSettings.width = width;
    pluginSettings.height = height;

    std::vector<double> ms, cpuMs;
    const int warmUp = 20;
    GLContextCounters counted{};
    uint64_t checksum = 14695981039346656037ull;
    for (int frame = 0; frame < warmUp + frames; ++frame) {
        if (demoMusic) fillDemoBlock(block, frame);
        else fillBlock(block, frame);
        resetGLContextCounters(context);
        double cpuStart = processCpuMs();
        auto start = std::chrono::steady_clock::now();
        renderFrame(currentSampleBlock());
        auto end = std::chrono::steady_clock::now();
        double cpuEnd = processCpuMs();
        if (printChecksum) checksum = hashPixels(bitmap, checksum);
        if (paced) {
            timespec rest{0,
                          1000000000L / 15 -
                              static_cast<long>(
                                  std::chrono::duration<double, std::nano>(end - start).count())};
            if (rest.tv_nsec > 0) nanosleep(&rest, nullptr);
        }
        if (frame < warmUp) continue;
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpuMs.push_back(cpuEnd - cpuStart);
        GLContextCounters n = glContextCounters(context);
        counted.triangles += n.triangles;
        counted.trianglesDrawn += n.trianglesDrawn;
        counted.pixelsCovered += n.pixelsCovered;
        counted.pixelsWritten += n.pixelsWritten;
        counted.texelLookups += n.texelLookups;
        counted.cellsInOnePass += n.cellsInOnePass;
    }
    // The tenth percentile as well: on a shared machine the quiet frames show the code's own cost.
    if (samples > 1) std::printf("%d samples a pixel: ", samples);
    std::printf("%-6s %4dx%-4d cores=%-3s frames=%d  median %6.2f ms  p10 %6.2f ms  p99 %6.2f ms  "
                "max %6.2f ms"
                "  cpu median %6.2f ms  threads %d\n",
                backing, width, height, coresLabel, frames, percentile(ms, 0.5),
                percentile(ms, 0.1), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
                percentile(cpuMs, 0.5), threadsOfProcess());
    if (glContextBacking(context) == GLBacking::Native) {
        auto perFrame = [&](uint64_t v) { return static_cast<unsigned long long>(v / frames); };
        std::printf(
            "       per frame: %llu triangles, %llu drawn, %llu pixels covered, %llu written,"
            " %llu texel lookups, %llu cells in one pass\n",
            perFrame(counted.triangles), perFrame(counted.trianglesDrawn),
            perFrame(counted.pixelsCovered), perFrame(counted.pixelsWritten),
            perFrame(counted.texelLookups), perFrame(counted.cellsInOnePass));
    }
    if (printChecksum)
        std::printf("       checksum of every frame's pixels: %016llx\n",
                    static_cast<unsigned long long>(checksum));
    if (withPicture) glDeleteTextures(1, &backgroundTexture);
    ReleaseGLContextBitMap(context);
    DestroyGLContext(context);
    FreeBitMap(bitmap);
    displaySurface = DisplaySurface{};
}

struct Size {
    LONG width, height;
};

// One core count, in this process.
int runHere(int cores, int frames, const std::vector<std::string>& backings,
            const std::vector<Size>& sizes) {
    if (cores > 0) restrictToCores(cores);
    if (demoMusic) demoTune = renderDemoTune();
    // An arena of its own, removed at the end.
    std::string arena = "glowfield-bench-visual-" + std::to_string(getpid());
    setenv("HOSTED_ARENA", arena.c_str(), 1);
    hostedExecStartup();

    resetPluginSettings(&pluginSettings);
    resetViewState(&viewState);
    initWaveGrid();
    hostLinkShared = static_cast<HostLinkShared*>(
        AllocVec(sizeof(HostLinkShared), MEMF_PUBLIC | MEMF_CLEAR));
    WORD* block = static_cast<WORD*>(
        AllocVec(SAMPLE_BLOCK_VALUES * sizeof(WORD), MEMF_PUBLIC | MEMF_CLEAR));
    if (!hostLinkShared || !block) {
        std::fprintf(stderr, "bench: no public memory\n");
        return 1;
    }
    hostLinkShared->samplePointer = addressOf(block);

    std::string label = std::to_string(allowedCores());
    // Our backing first: it must not start Mesa's threads (the count printed shows it).
    for (const std::string& backing : backings)
        for (const Size& size : sizes)
            runSize(backing.c_str(), size.width, size.height, frames, block, label.c_str());

    FreeVec(block);
    FreeVec(hostLinkShared);
    hostLinkShared = nullptr;
    hostedExecTeardown();
    unlink(arenaPath(getenv("XDG_RUNTIME_DIR"), arena.c_str(), getuid()).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int cores = 0;
    int frames = 300;
    std::vector<std::string> backings = {"native", "mesa"};
    std::vector<Size> sizes = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-picture")) {
            withPicture = false;
            continue;
        }
        if (!std::strcmp(argv[i], "--checksum")) {
            printChecksum = true;
            continue;
        }
        if (!std::strcmp(argv[i], "--pace")) {
            paced = true;
            continue;
        }
        if (i + 1 >= argc) break;
        const char* value = argv[++i];
        if (!std::strcmp(argv[i - 1], "--cores")) cores = std::atoi(value);
        else if (!std::strcmp(argv[i - 1], "--frames")) frames = std::max(1, std::atoi(value));
        else if (!std::strcmp(argv[i - 1], "--backing")) backings = {value};
        else if (!std::strcmp(argv[i - 1], "--music")) {
            if (std::strcmp(value, "demo") && std::strcmp(value, "tones")) {
                std::fprintf(stderr, "bench: --music takes demo or tones\n");
                return 2;
            }
            demoMusic = !std::strcmp(value, "demo");
        } else if (!std::strcmp(argv[i - 1], "--simd")) {
            SimdLevel cap;
            if (!parseSimdLevel(value, &cap)) {
                std::fprintf(stderr, "bench: --simd takes a level of this CPU family (portable, "
                                     "sse2, avx2, avx512; portable, neon)\n");
                return 2;
            }
            limitSimdLevel(cap);
        } else if (!std::strcmp(argv[i - 1], "--antialias")) {
            samples = std::atoi(value);
            if (samples != 1 && samples != 2 && samples != 4) {
                std::fprintf(stderr, "bench: --antialias takes 1, 2 or 4\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i - 1], "--size")) {
            Size size{};
            if (std::sscanf(value, "%dx%d", &size.width, &size.height) != 2) return 2;
            sizes = {size};
        }
    }
    std::printf("our rasteriser's kernels: %s\n", simdLevelName(simdLevel()));
    if (cores > 0) return runHere(cores, frames, backings, sizes);
    int all = allowedCores();
    std::printf("cores the process may use: %d (the machine has %ld)\n", all,
                sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);
    std::vector<int> counts = {1};
    if (all >= 2) counts.push_back(2);
    if (all > 2) counts.push_back(all);
    for (int n : counts) {
        pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            int status = runHere(n, frames, backings, sizes);
            std::fflush(stdout);
            _exit(status);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench: the run on %d cores failed\n", n);
            return 1;
        }
    }
    return 0;
}
