// How long BltBitMapRastPort takes to put a frame on screen (copy into the window and present,
// on a virtual X display of its own): a 640 x 480 and a 1920 x 1080 bitmap into a window of
// their size, and a 640 x 480 custom screen scaled onto the whole monitor.
// Prints the median and the 99th percentile in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/cybergraphics/cybergraphics.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

BitMap* frameBitMap(ULONG w, ULONG h) {
    Screen* pub = LockPubScreen(nullptr);
    if (!pub) return nullptr;
    BitMap* bm = AllocBitMap(w, h, pub->BitMap.Depth, BMF_CLEAR | BMF_DISPLAYABLE | BMF_MINPLANES, pub->RastPort.BitMap);
    UnlockPubScreen(nullptr, pub);
    return bm;
}

void paint(BitMap* bm, ULONG frame) {
    for (ULONG y = 0; y < bm->Rows; ++y) {
        auto* row = reinterpret_cast<ULONG*>(bm->Planes[0] + y * bm->BytesPerRow);
        for (ULONG x = 0; x < bm->Width; ++x) row[x] = 0xFF000000u | ((x + frame) & 0xFF) << 16 | (y & 0xFF) << 8 | frame;
    }
}

void measure(const char* name, Window* w, BitMap* bm, int frames) {
    std::vector<double> ms;
    for (int i = -10; i < frames; ++i) {
        paint(bm, static_cast<ULONG>(i + 10));
        auto start = std::chrono::steady_clock::now();
        BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, static_cast<LONG>(bm->Width), bm->Rows, 0xC0);
        WaitBlit();
        auto end = std::chrono::steady_clock::now();
        if (i >= 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    printf("%-44s median %7.3f ms   p99 %7.3f ms   (%d frames)\n", name, ms[ms.size() / 2],
           ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], frames);
}

Window* desktopWindow(LONG w, LONG h) {
    const TagItem tags[] = {{WA_Left, 0}, {WA_Top, 0}, {WA_Width, static_cast<ULONG>(w)}, {WA_Height, static_cast<ULONG>(h)},
                            {WA_IDCMP, IDCMP_VANILLAKEY}, {WA_Borderless, TRUE}, {TAG_DONE, 0}};
    return OpenWindowTagList(nullptr, tags);
}

}  // namespace

int main() {
    const char* geometry = "2560x1440x24";
    if (useOwnVirtualDisplay(geometry).empty()) {
        fprintf(stderr, "blit_bench: Xvfb did not start\n");
        return 1;
    }
    useOwnArena("display-blit-bench");
    printf("BltBitMapRastPort into a window on Xvfb %s\n", geometry);

    struct Size {
        LONG w, h;
        int frames;
        const char* name;
    };
    for (const Size& s : {Size{640, 480, 300, "640 x 480 window"}, Size{1920, 1080, 150, "1920 x 1080 window"}}) {
        Window* w = desktopWindow(s.w, s.h);
        BitMap* bm = frameBitMap(static_cast<ULONG>(s.w), static_cast<ULONG>(s.h));
        if (!w || !bm) {
            fprintf(stderr, "blit_bench: cannot open a %dx%d window\n", static_cast<int>(s.w), static_cast<int>(s.h));
            return 1;
        }
        measure(s.name, w, bm, s.frames);
        FreeBitMap(bm);
        CloseWindow(w);
    }

    const TagItem modeTags[] = {{CYBRBIDTG_NominalWidth, 640}, {CYBRBIDTG_NominalHeight, 480}, {CYBRBIDTG_Depth, 24}, {TAG_DONE, 0}};
    const TagItem screenTags[] = {{SA_Width, 640}, {SA_Height, 480}, {SA_Depth, 24}, {SA_Type, CUSTOMSCREEN},
                                  {SA_DisplayID, BestCModeIDTagList(modeTags)}, {TAG_DONE, 0}};
    Screen* screen = OpenScreenTagList(nullptr, screenTags);
    const TagItem tags[] = {{WA_Width, 640}, {WA_Height, 480}, {WA_IDCMP, IDCMP_VANILLAKEY}, {WA_Borderless, TRUE},
                            {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)}, {TAG_DONE, 0}};
    Window* w = screen ? OpenWindowTagList(nullptr, tags) : nullptr;
    BitMap* bm = frameBitMap(640, 480);
    if (!w || !bm) {
        fprintf(stderr, "blit_bench: cannot open the full-screen window\n");
        return 1;
    }
    measure("640 x 480 screen scaled onto 2560 x 1440", w, bm, 150);
    FreeBitMap(bm);
    CloseWindow(w);
    CloseScreen(screen);
    return 0;
}
