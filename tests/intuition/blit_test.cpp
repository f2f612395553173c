// A bitmap blitted into a window is what the screen shows, read back from the X server: one
// to one on the desktop, scaled with its aspect kept in a custom screen's window.
#include <gtest/gtest.h>

#include "platform/cybergraphics/cybergraphics.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "tests/intuition/on_screen.h"
#include "tests/support/virtual_display.h"

namespace {

class Blit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setUpOnScreen("intuition-blit")) << "Xvfb did not start"; }
};

// 0xRRGGBB of a pixel, different for every (x, y) of a small bitmap.
unsigned patternAt(int x, int y) { return ((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF); }

// Blocks of 80 x 60 pixels, each of its own colour: survives scaling whatever the rounding.
unsigned blockColour(int x, int y) {
    int bx = x / 80, by = y / 60;
    return static_cast<unsigned>((bx * 37 + 20) & 0xFF) << 16 | static_cast<unsigned>((by * 53 + 10) & 0xFF) << 8 |
           static_cast<unsigned>((bx * by * 11 + 90) & 0xFF);
}

BitMap* filledBitMap(ULONG w, ULONG h, unsigned (*colour)(int, int)) {
    Screen* pub = LockPubScreen(nullptr);
    if (!pub) return nullptr;
    BitMap* bm = AllocBitMap(w, h, pub->BitMap.Depth, BMF_CLEAR | BMF_DISPLAYABLE | BMF_MINPLANES, pub->RastPort.BitMap);
    UnlockPubScreen(nullptr, pub);
    if (!bm) return nullptr;
    for (ULONG y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<ULONG*>(bm->Planes[0] + y * bm->BytesPerRow);
        for (ULONG x = 0; x < w; ++x) row[x] = 0xFF000000u | colour(static_cast<int>(x), static_cast<int>(y));
    }
    return bm;
}

TEST_F(Blit, DesktopWindowShowsTheBitmapPixelForPixel) {
    Window* w = openTestWindow(40, 30, 320, 200, IDCMP_VANILLAKEY);
    ASSERT_NE(w, nullptr);
    BitMap* bm = filledBitMap(320, 200, patternAt);
    ASSERT_NE(bm, nullptr);
    BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 320, 200, 0xC0);
    WaitBlit();
    std::vector<unsigned> shown = rootPixels(40, 30, 320, 200);
    ASSERT_EQ(shown.size(), 320u * 200u);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (shown[static_cast<size_t>(y) * 320 + x] != patternAt(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);

    // A part of another bitmap lands where it is put and nowhere else; the copy is clipped
    // at the window's edge.
    BitMap* white = filledBitMap(100, 100, [](int, int) { return 0xFFFFFFu; });
    ASSERT_NE(white, nullptr);
    BltBitMapRastPort(white, 10, 10, w->RPort, 300, 150, 50, 40, 0xC0);
    WaitBlit();
    shown = rootPixels(40, 30, 320, 200);
    ASSERT_EQ(shown.size(), 320u * 200u);
    wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            bool inside = x >= 300 && y >= 150 && y < 190;
            if (shown[static_cast<size_t>(y) * 320 + x] != (inside ? 0xFFFFFFu : patternAt(x, y))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Outside the window the desktop is untouched.
    EXPECT_EQ(rootPixels(360, 100, 1, 1), std::vector<unsigned>{0u});
    FreeBitMap(white);
    FreeBitMap(bm);
    CloseWindow(w);
}

TEST_F(Blit, CustomScreenWindowScalesWithAspectKept) {
    Screen* pub = LockPubScreen(nullptr);
    ASSERT_NE(pub, nullptr);
    const TagItem modeTags[] = {{CYBRBIDTG_NominalWidth, 640}, {CYBRBIDTG_NominalHeight, 480},
                                {CYBRBIDTG_Depth, 24}, {TAG_DONE, 0}};
    const TagItem screenTags[] = {{SA_Width, 640}, {SA_Height, 480}, {SA_Depth, 24}, {SA_Type, CUSTOMSCREEN},
                                  {SA_DisplayID, BestCModeIDTagList(modeTags)}, {TAG_DONE, 0}};
    Screen* screen = OpenScreenTagList(nullptr, screenTags);
    UnlockPubScreen(nullptr, pub);
    ASSERT_NE(screen, nullptr);
    const TagItem tags[] = {{WA_Width, 640}, {WA_Height, 480}, {WA_IDCMP, IDCMP_VANILLAKEY}, {WA_Borderless, TRUE},
                            {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)}, {TAG_DONE, 0}};
    Window* w = OpenWindowTagList(nullptr, tags);
    ASSERT_NE(w, nullptr);
    BitMap* bm = filledBitMap(640, 480, blockColour);
    ASSERT_NE(bm, nullptr);
    BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 640, 480, 0xC0);
    WaitBlit();

    // 640 x 480 on 1280 x 1024: twice the size, 1280 x 960, centred with 32 black rows above
    // and below.
    std::vector<unsigned> shown = rootPixels(0, 0, 1280, 1024);
    ASSERT_EQ(shown.size(), 1280u * 1024u);
    auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * 1280 + x]; };
    for (int x : {0, 640, 1279}) {
        EXPECT_EQ(at(x, 0), 0u);
        EXPECT_EQ(at(x, 31), 0u);
        EXPECT_EQ(at(x, 992), 0u);
        EXPECT_EQ(at(x, 1023), 0u);
    }
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            int sx = bx * 80 + 40, sy = by * 60 + 30;  // the block's centre in the bitmap
            EXPECT_EQ(at(sx * 2, 32 + sy * 2), blockColour(sx, sy)) << "block " << bx << "," << by;
        }
    // The block edges sit where twice the bitmap's edges are.
    EXPECT_EQ(at(159, 100), blockColour(79, 34));
    EXPECT_EQ(at(160, 100), blockColour(80, 34));
    EXPECT_EQ(at(100, 32 + 119), blockColour(50, 59));
    EXPECT_EQ(at(100, 32 + 120), blockColour(50, 60));
    FreeBitMap(bm);
    CloseWindow(w);
    EXPECT_TRUE(CloseScreen(screen));
}

}  // namespace
