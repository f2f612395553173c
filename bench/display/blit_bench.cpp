// What putting a frame on screen costs (BltBitMapRastPort into a window, on a virtual X
// display of its own at 1920 x 1080): windows of 640 x 480, 1280 x 720 and 1920 x 1080, and
// custom screens of those sizes filling the monitor (scaled 2.25 and 1.5 times, and one to
// one). For each: the wall time of the blit (median and 99th percentile), the CPU time it
// takes in this process and in the X server per frame, and the way the frame went.
// Usage: display_blit_bench [--no-shm]   (--no-shm: a server without MIT-SHM, as a remote one)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/process_cpu.h"
#include "platform/cybergraphics/cybergraphics.h"
#include "platform/graphics/graphics.h"
#include "platform/host_display/window_present.h"
#include "platform/intuition/intuition.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

// User and system time of the whole process, all threads together, in seconds.
double ownCpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The switch has no default; nothing, and a value outside the list, reach the return at the end.
const char* wayName(ShownThrough way) {
    switch (way) {
    case ShownThrough::sharedBitmap: return "in place (MIT-SHM)";
    case ShownThrough::sharedScaled: return "scaled, MIT-SHM";
    case ShownThrough::windowSurface: return "SDL window surface";
    case ShownThrough::nothing: break;
    }
    return "nothing shown";
}

// Takes the depth and the friend bitmap from the default public screen, so that the bitmap suits
// the display. The screen stays locked until the allocation is done. Null when there is no screen
// or no bitmap; main checks for it.
BitMap* frameBitMap(ULONG w, ULONG h) {
    Screen* pub = LockPubScreen(nullptr);
    if (!pub) return nullptr;
    BitMap* bm = AllocBitMap(w, h, pub->BitMap.Depth, BMF_CLEAR | BMF_DISPLAYABLE | BMF_MINPLANES,
                             pub->RastPort.BitMap);
    UnlockPubScreen(nullptr, pub);
    return bm;
}

// Writes the pixels directly as 32-bit words, so the bitmap must have four bytes a pixel. The
// frame number shifts the pattern, so successive frames differ: in frame 3 the pixel at x 2, y 1
// is 0xFF050103.
void paint(BitMap* bm, ULONG frame) {
    for (ULONG y = 0; y < bm->Rows; ++y) {
        // Rows are stepped by BytesPerRow, which may be more than the width in bytes.
        auto* row = reinterpret_cast<ULONG*>(bm->Planes[0] + y * bm->BytesPerRow);
        for (ULONG x = 0; x < bm->Width; ++x)
            row[x] = 0xFF000000u | ((x + frame) & 0xFF) << 16 | (y & 0xFF) << 8 | frame;
    }
}

// Blits the whole bitmap again and again and prints one line of results. It needs frames above 0,
// for the percentiles index the samples and the CPU sums are divided by the count.
void measure(const std::string& name, Window* w, BitMap* bm, int frames) {
    std::vector<double> ms;
    double ownCpu = 0, serverCpu = 0;
    // The ten rounds below zero warm up and are dropped, so first-time costs stay out of the
    // figures. With 300 frames the loop runs 310 times.
    for (int i = -10; i < frames; ++i) {
        paint(bm, static_cast<ULONG>(i + 10));  // outside the measurement
        // The CPU counters are read before the wall clock starts and again after it stops, so
        // reading them does not lengthen the measured blit.
        double own0 = ownCpuSeconds(), server0 = processCpuSeconds(ownVirtualDisplayPid());
        auto start = std::chrono::steady_clock::now();
        // 0xC0 is the minterm for a plain copy of the source.
        BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, static_cast<LONG>(bm->Width), bm->Rows, 0xC0);
        // Waits before the clock is stopped, so that a blit still under way is counted in full.
        WaitBlit();
        auto end = std::chrono::steady_clock::now();
        if (i < 0) continue;
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ownCpu += ownCpuSeconds() - own0;
        serverCpu += processCpuSeconds(ownVirtualDisplayPid()) - server0;
    }
    // Sorting lets the percentiles be picked by index: of 300 samples the median is number 150 and
    // the 99th percentile number 297, counted from 0.
    std::sort(ms.begin(), ms.end());
    // The CPU times are summed over the run before dividing, since one blit may be shorter than a
    // clock tick: 0.6 s over 300 frames prints as 2.000 ms. The way shown is that of the last
    // frame.
    printf("%-30s median %6.3f ms  p99 %6.3f ms  cpu/frame: ours %6.3f ms, X server %6.3f ms  %s\n",
           name.c_str(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)],
           1000 * ownCpu / frames, 1000 * serverCpu / frames,
           wayName(lastShownThrough(w->RPort->hostedPicture)));
}

// Without borders the drawing area starts at the window's corner, so a bitmap of the same size
// blitted to 0, 0 covers it exactly.
Window* desktopWindow(LONG w, LONG h) {
    const TagItem tags[] = {{WA_Left, 0},
                            {WA_Top, 0},
                            {WA_Width, static_cast<ULONG>(w)},
                            {WA_Height, static_cast<ULONG>(h)},
                            {WA_IDCMP, IDCMP_VANILLAKEY},
                            {WA_Borderless, TRUE},
                            {TAG_DONE, 0}};
    return OpenWindowTagList(nullptr, tags);
}

struct Size {
    LONG w, h;
};

}  // namespace

// The virtual display must be up before a screen or window is opened. The first failure ends the
// run with 1 and leaves what is open to the process exit.
int main(int argc, char** argv) {
    // Only the first argument is looked at; anything else there leaves shared memory on.
    bool sharedMemory = !(argc > 1 && strcmp(argv[1], "--no-shm") == 0);
    const char* geometry = "1920x1080x24";
    if (useOwnVirtualDisplay(geometry, sharedMemory).empty()) {
        fprintf(stderr, "blit_bench: Xvfb did not start\n");
        return 1;
    }
    useOwnArena("display-blit-bench");
    printf("BltBitMapRastPort on Xvfb %s%s; CPU times from 1/%ld s clock ticks, summed over the "
           "frames\n",
           geometry, sharedMemory ? "" : " without MIT-SHM", sysconf(_SC_CLK_TCK));
    // Enough samples that two slower frames lie above the 99th percentile, so a single outlier
    // does not set it.
    const int frames = 300;
    const Size sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const Size& s : sizes) {
        Window* w = desktopWindow(s.w, s.h);
        BitMap* bm = frameBitMap(static_cast<ULONG>(s.w), static_cast<ULONG>(s.h));
        if (!w || !bm) {
            fprintf(stderr, "blit_bench: cannot open a %dx%d window\n", static_cast<int>(s.w),
                    static_cast<int>(s.h));
            return 1;
        }
        measure(std::to_string(s.w) + " x " + std::to_string(s.h) + " window", w, bm, frames);
        // Each size is released before the next is opened, so that windows do not overlap or share
        // the load.
        FreeBitMap(bm);
        CloseWindow(w);
    }
    // The same sizes again, now each on a screen of its own, opened in a mode chosen for that
    // size.
    for (const Size& s : sizes) {
        const TagItem modeTags[] = {{CYBRBIDTG_NominalWidth, static_cast<ULONG>(s.w)},
                                    {CYBRBIDTG_NominalHeight, static_cast<ULONG>(s.h)},
                                    {CYBRBIDTG_Depth, 24},
                                    {TAG_DONE, 0}};
        const TagItem screenTags[] = {{SA_Width, static_cast<ULONG>(s.w)},
                                      {SA_Height, static_cast<ULONG>(s.h)},
                                      {SA_Depth, 24},
                                      {SA_Type, CUSTOMSCREEN},
                                      {SA_DisplayID, BestCModeIDTagList(modeTags)},
                                      {TAG_DONE, 0}};
        Screen* screen = OpenScreenTagList(nullptr, screenTags);
        const TagItem tags[] = {{WA_Width, static_cast<ULONG>(s.w)},
                                {WA_Height, static_cast<ULONG>(s.h)},
                                {WA_IDCMP, IDCMP_VANILLAKEY},
                                {WA_Borderless, TRUE},
                                {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)},
                                {TAG_DONE, 0}};
        // With no screen the window is not tried, so the one check below covers a failure of
        // either.
        Window* w = screen ? OpenWindowTagList(nullptr, tags) : nullptr;
        BitMap* bm = frameBitMap(static_cast<ULONG>(s.w), static_cast<ULONG>(s.h));
        if (!w || !bm) {
            fprintf(stderr, "blit_bench: cannot open a %dx%d full-screen window\n",
                    static_cast<int>(s.w), static_cast<int>(s.h));
            return 1;
        }
        measure(std::to_string(s.w) + " x " + std::to_string(s.h) + " full screen", w, bm, frames);
        FreeBitMap(bm);
        // The window goes before its screen, since a screen cannot be closed while windows are
        // open on it.
        CloseWindow(w);
        CloseScreen(screen);
    }
    return 0;
}
