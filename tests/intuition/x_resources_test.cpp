// A display switch (the window closed, another opened on the desktop or a custom screen) leaves
// the X server as it found it: over many switches the resources that the X server holds for
// this process (windows, colormaps, pixmaps, shared segments...) do not grow. Counted with the
// X-Resource extension over every connection of this process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/cybergraphics/cybergraphics.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "tests/intuition/on_screen.h"
#include "tests/intuition/x_resource_count.h"

namespace {

// One switch: a window on the desktop or on a custom screen of 640x480, a frame shown in it
// through a displayable bitmap, and all of it let go of again.
bool showOnce(bool customScreen) {
    Screen* screen = nullptr;
    Window* w = nullptr;
    if (customScreen) {
        screen = openTestScreen(640, 480);
        if (!screen) return false;
        const TagItem tags[] = {{WA_Width, 640},
                                {WA_Height, 480},
                                {WA_IDCMP, IDCMP_VANILLAKEY},
                                {WA_Borderless, TRUE},
                                {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)},
                                {TAG_DONE, 0}};
        w = OpenWindowTagList(nullptr, tags);
    } else {
        w = openTestWindow(10, 10, 320, 240, IDCMP_VANILLAKEY);
    }
    bool shown = false;
    if (w) {
        BitMap* bm = AllocBitMap(static_cast<ULONG>(w->Width), static_cast<ULONG>(w->Height), 24,
                                 BMF_CLEAR | BMF_DISPLAYABLE, w->WScreen->RastPort.BitMap);
        if (bm) {
            BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, w->Width, w->Height, 0xC0);
            WaitBlit();
            FreeBitMap(bm);
            shown = true;
        }
        CloseWindow(w);
    }
    if (screen && !CloseScreen(screen)) return false;
    return shown;
}

TEST(XResources, DisplaySwitchesLeaveTheServerAsTheyFoundIt) {
    ASSERT_TRUE(setUpOnScreen("intuition-xres"));
    // The first of each kind sets up what lives as long as the program (SDL's own, our
    // connection for pictures).
    ASSERT_TRUE(showOnce(false));
    ASSERT_TRUE(showOnce(true));
    const XResourceCounts before = xResourcesOfThisProcess();
    ASSERT_FALSE(before.empty()) << "the X server tells nothing of its resources";
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(showOnce(i % 2 == 1)) << "switch " << i;
    // What a closed window gives back reaches the server with its connection's next flush.
    XResourceCounts after = xResourcesOfThisProcess();
    for (auto start = std::chrono::steady_clock::now();
         !xResourcesGrown(before, after).empty() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(2);
         after = xResourcesOfThisProcess())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(xResourcesGrown(before, after), "");
}

}  // namespace
