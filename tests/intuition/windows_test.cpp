// Windows and screens on a virtual X display of this test's own: where windows appear, how a
// backdrop window stays behind, the full-screen window of a custom screen, the public screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/cybergraphics/cybergraphics.h"
#include "platform/exec/exec.h"
#include "platform/graphics/graphics.h"
#include "platform/intuition/intuition.h"
#include "tests/intuition/on_screen.h"
#include "tests/support/virtual_display.h"

namespace {

// A fatal failure in SetUp keeps gtest from running the test body, so the tests can count on the
// display being there. The default geometry of setUpOnScreen, 1280x1024x24, is where the monitor
// sizes and depths expected below come from.
class OnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(setUpOnScreen("intuition-windows")) << "Xvfb did not start";
    }
};

// A window without any state gives an empty list and so false. The answer is the state at the
// moment of the call, with no waiting for a change.
bool hasBelow(unsigned long id) {
    std::vector<std::string> s = netWmState(id);
    return std::find(s.begin(), s.end(), "_NET_WM_STATE_BELOW") != s.end();
}

// Takes its depth from the public screen, where openTestScreen fixes it at 24, so the mode lookup
// and the new screen both agree with the desktop. The lock is needed only while the depth is read
// and is given back before the screen opens. Returns null when there is no public screen or the
// open fails; otherwise the caller has to close the screen.
Screen* openCustomScreen(LONG width, LONG height) {
    Screen* pub = LockPubScreen(nullptr);
    if (!pub) return nullptr;
    ULONG depth = GetCyberIDAttr(CYBRIDATTR_DEPTH, GetVPModeID(&pub->ViewPort));
    UnlockPubScreen(nullptr, pub);
    const TagItem modeTags[] = {{CYBRBIDTG_NominalWidth, static_cast<ULONG>(width)},
                                {CYBRBIDTG_NominalHeight, static_cast<ULONG>(height)},
                                {CYBRBIDTG_Depth, depth},
                                {TAG_DONE, 0}};
    const TagItem tags[] = {{SA_Width, static_cast<ULONG>(width)},
                            {SA_Height, static_cast<ULONG>(height)},
                            {SA_Depth, depth},
                            {SA_Type, CUSTOMSCREEN},
                            {SA_Quiet, TRUE},
                            {SA_ShowTitle, FALSE},
                            {SA_DisplayID, BestCModeIDTagList(modeTags)},
                            {TAG_DONE, 0}};
    return OpenScreenTagList(nullptr, tags);
}

TEST_F(OnScreen, DesktopWindowAppearsAtItsPositionWithItsSize) {
    struct Case {
        LONG left, top, width, height;
    };
    // All three fit on the 1280x1024 display, so no window needs to be moved or cut: the last one
    // ends at 700 + 500 = 1200 across and 500 + 400 = 900 down.
    const Case cases[] = {{100, 60, 320, 200}, {0, 0, 640, 480}, {700, 500, 500, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << "+" << c.left << "+" << c.top);
        Window* w = openTestWindow(c.left, c.top, c.width, c.height, IDCMP_VANILLAKEY);
        ASSERT_NE(w, nullptr);
        std::vector<XWindowInfo> shown = waitForViewableWindows(1);
        ASSERT_EQ(shown.size(), 1u);
        // The position and size are checked twice, in what the X server reports and in the Window
        // structure, because a program relies on the two agreeing.
        EXPECT_EQ(shown[0].x, c.left);
        EXPECT_EQ(shown[0].y, c.top);
        EXPECT_EQ(shown[0].width, c.width);
        EXPECT_EQ(shown[0].height, c.height);
        EXPECT_EQ(w->LeftEdge, c.left);
        EXPECT_EQ(w->TopEdge, c.top);
        EXPECT_EQ(w->Width, c.width);
        EXPECT_EQ(w->Height, c.height);
        EXPECT_NE(w->RPort->hostedPicture, nullptr);
        CloseWindow(w);
        // The display has to be empty again before the next case, which expects to find exactly
        // one window.
        EXPECT_TRUE(waitForViewableWindows(0).empty());
    }
}

// A second thread opens the window and polls for its port's signal, while this one inspects the
// port and then sends a key. The atomics order the two: opened hands the window over, checked
// tells the opener that the inspection is finished, and done ends the wait when no window could be
// opened.
TEST_F(OnScreen, PortSignalBelongsToTheOpeningTaskAndWakesIt) {
    std::atomic<Window*> opened{nullptr};
    std::atomic<bool> woken{false}, done{false};
    std::atomic<bool> checked{false};  // the window stays open until the other thread has looked
    Task* opener = nullptr;
    ULONG sigAlloc = 0;
    std::thread task([&] {
        opener = FindTask(nullptr);
        Window* w = openTestWindow(50, 50, 200, 150, IDCMP_VANILLAKEY);
        if (w) sigAlloc = opener->tc_SigAlloc;
        // opener and sigAlloc are plain variables, written before this atomic store. A thread that
        // has read a non-null window from opened can therefore read both without a race.
        opened = w;
        if (w) {
            // mp_SigBit is a bit number while SetSignal works on masks, so bit 20, say, becomes
            // 0x100000.
            ULONG mask = 1u << w->UserPort->mp_SigBit;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Both flags are needed: a signal that came early would otherwise close the window
            // while the other thread is still reading its port. The deadline keeps a lost key from
            // hanging the test.
            while (!(woken && checked) && std::chrono::steady_clock::now() < deadline) {
                // SetSignal returns the signals as they were and clears those in the mask, so a
                // signal is seen once only and has to be remembered in woken.
                if (SetSignal(0, mask) & mask) woken = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The loop looked only at the signal, so the messages behind it are still queued and
            // are replied to before the window goes.
            drainPort(w);
            CloseWindow(w);
        }
        done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!opened && !done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Window* w = opened;
    if (w) {
        EXPECT_EQ(w->UserPort->mp_SigTask.get(), opener);
        EXPECT_NE(w->UserPort->mp_SigTask.get(), FindTask(nullptr));
        EXPECT_TRUE(sigAlloc & (1u << w->UserPort->mp_SigBit));
        checked = true;
        EXPECT_TRUE(xdotool({"key", "b"}));
    }
    // The join has to come before the fatal assertion: ASSERT_NE returns from the test, and
    // destroying a thread that is still joinable ends the program. From here on w is only compared
    // with null, as the opener may have closed the window.
    task.join();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(woken) << "a key in the window did not signal the task that opened it";
}

// The backdrop window is opened second of three, and the windows overlap. Opening order alone
// would put it at index 1 of the stack, so finding its x of 100 at index 0 shows that it was
// really put behind the window opened before it.
TEST_F(OnScreen, BackdropWindowStaysBehindTheOthers) {
    Window* before = openTestWindow(50, 50, 300, 200, IDCMP_VANILLAKEY);
    Window* backdrop = openTestWindow(100, 100, 300, 200, IDCMP_VANILLAKEY, {{WA_Backdrop, TRUE}});
    Window* after = openTestWindow(150, 150, 300, 200, IDCMP_VANILLAKEY);
    ASSERT_TRUE(before && backdrop && after);
    std::vector<XWindowInfo> shown = waitForViewableWindows(3);
    ASSERT_EQ(shown.size(), 3u);
    // Bottom of the stack first: the backdrop window, wherever it was opened in the order.
    EXPECT_EQ(shown[0].x, 100);
    EXPECT_TRUE(hasBelow(shown[0].id));
    EXPECT_FALSE(hasBelow(shown[1].id));
    EXPECT_FALSE(hasBelow(shown[2].id));
    CloseWindow(after);
    CloseWindow(backdrop);
    CloseWindow(before);
    EXPECT_TRUE(waitForViewableWindows(0).empty());
}

// Two sizes are in play here: the Screen and the Window keep the 640x480 that was asked for, while
// the X window that shows them covers the whole 1280x1024 monitor from its top left corner.
TEST_F(OnScreen, WindowOnCustomScreenFillsTheMonitorAndClosesCleanly) {
    Screen* screen = openCustomScreen(640, 480);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width, 640);
    EXPECT_EQ(screen->Height, 480);
    const TagItem tags[] = {{WA_Left, 0},
                            {WA_Top, 0},
                            {WA_Width, 640},
                            {WA_Height, 480},
                            {WA_IDCMP, IDCMP_VANILLAKEY},
                            {WA_Borderless, TRUE},
                            {WA_Activate, TRUE},
                            {WA_Backdrop, TRUE},
                            {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)},
                            {TAG_DONE, 0}};
    Window* w = OpenWindowTagList(nullptr, tags);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->WScreen, screen);
    EXPECT_EQ(w->Width, 640);
    EXPECT_EQ(w->Height, 480);
    std::vector<XWindowInfo> shown = waitForViewableWindows(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, 0);
    EXPECT_EQ(shown[0].y, 0);
    EXPECT_EQ(shown[0].width, 1280);
    EXPECT_EQ(shown[0].height, 1024);
    // The refused call must leave the screen intact, because the window is closed after it and the
    // same screen is then closed for good.
    EXPECT_FALSE(CloseScreen(screen)) << "a screen with a window on it must stay open";
    CloseWindow(w);
    EXPECT_TRUE(CloseScreen(screen));
    EXPECT_TRUE(waitForViewableWindows(0).empty());
}

// Size, depth and type stay the same throughout and only the mode id changes, so a null result
// comes down to the id. INVALID_ID is among them because a failed mode lookup yields it, and a
// caller may pass it straight on.
TEST_F(OnScreen, ScreenWithUnknownDisplayModeDoesNotOpen) {
    for (ULONG id : {INVALID_ID, 0u, 0x12345u}) {
        const TagItem tags[] = {{SA_Width, 640},         {SA_Height, 480},   {SA_Depth, 24},
                                {SA_Type, CUSTOMSCREEN}, {SA_DisplayID, id}, {TAG_DONE, 0}};
        EXPECT_EQ(OpenScreenTagList(nullptr, tags), nullptr) << std::hex << id;
    }
}

TEST_F(OnScreen, PublicScreenIsTheDesktop) {
    Screen* pub = LockPubScreen(nullptr);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->Width, 1280);
    EXPECT_EQ(pub->Height, 1024);
    EXPECT_EQ(pub->BitMap.Depth, 24);
    // The screen's RastPort must draw into the screen's own BitMap and not into a copy of it.
    EXPECT_EQ(pub->RastPort.BitMap, &pub->BitMap);
    ULONG mode = GetVPModeID(&pub->ViewPort);
    EXPECT_EQ(GetCyberIDAttr(CYBRIDATTR_DEPTH, mode), 24u);
    EXPECT_EQ(GetCyberIDAttr(CYBRIDATTR_WIDTH, mode), 1280u);
    EXPECT_EQ(GetCyberIDAttr(CYBRIDATTR_HEIGHT, mode), 1024u);
    // An attribute of an unknown mode reads as all ones, which cannot be mistaken for a real depth
    // or size.
    EXPECT_EQ(GetCyberIDAttr(CYBRIDATTR_DEPTH, INVALID_ID), 0xFFFFFFFFu);
    // The screen's bitmap is passed as the friend, so the new one should share its pixel layout.
    // Depth 24 is stored in 4 bytes a pixel, which makes a row of 64 pixels at least 256 bytes
    // long.
    BitMap* bm = AllocBitMap(64, 32, pub->BitMap.Depth, BMF_CLEAR | BMF_DISPLAYABLE | BMF_MINPLANES,
                             pub->RastPort.BitMap);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->BytesPerPixel, 4);
    EXPECT_EQ(bm->Depth, 24);
    FreeBitMap(bm);
    // A virtual display has one mode, which is the closest to every request.
    const TagItem small[] = {{CYBRBIDTG_NominalWidth, 320},
                             {CYBRBIDTG_NominalHeight, 240},
                             {CYBRBIDTG_Depth, 24},
                             {TAG_DONE, 0}};
    ULONG best = BestCModeIDTagList(small);
    EXPECT_NE(best, INVALID_ID);
    EXPECT_EQ(GetCyberIDAttr(CYBRIDATTR_WIDTH, best), 1280u);
    // A name that matches no screen gives null and takes no lock, so only the lock on pub is left
    // to give back.
    EXPECT_EQ(LockPubScreen("NoSuchScreen"), nullptr);
    UnlockPubScreen(nullptr, pub);
}

}  // namespace
