// A bitmap blitted into a window is what the screen shows, read back from the X server: one
// to one on the desktop, scaled with its aspect kept in a custom screen's window, whichever
// size. Built twice: against a server with MIT-SHM (displayable bitmaps shown in place) and
// against one without (as across the network), where SDL's window surface carries the
// pixels; both must show the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/cybergraphics/cybergraphics.h"
#include "platform/graphics/graphics.h"
#include "platform/host_display/letterbox.h"
#include "platform/host_display/ui_thread.h"
#include "platform/host_display/window_present.h"
#include "platform/intuition/intuition.h"
#include "tests/intuition/filtered_reference.h"
#include "tests/intuition/on_screen.h"
#include "tests/support/virtual_display.h"

namespace {

#ifdef BLIT_WITHOUT_SHARED_MEMORY
constexpr bool kShared = false;
#else
constexpr bool kShared = true;
#endif
constexpr int kMonitorW = 1280, kMonitorH = 1024;

class Blit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(useOwnVirtualDisplay("1280x1024x24", kShared).empty()) << "Xvfb did not start";
        ASSERT_TRUE(setUpOnScreen(kShared ? "intuition-blit" : "intuition-blit-noshm"));
    }
};

// 0xRRGGBB of a pixel, different for neighbours in both directions.
unsigned patternAt(int x, int y) {
    return ((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF);
}

BitMap* filledBitMap(ULONG w, ULONG h, ULONG flags = BMF_CLEAR | BMF_DISPLAYABLE | BMF_MINPLANES) {
    Screen* pub = LockPubScreen(nullptr);
    if (!pub) return nullptr;
    BitMap* bm = AllocBitMap(w, h, pub->BitMap.Depth, flags, pub->RastPort.BitMap);
    UnlockPubScreen(nullptr, pub);
    if (!bm) return nullptr;
    for (ULONG y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<ULONG*>(bm->Planes[0] + y * bm->BytesPerRow);
        for (ULONG x = 0; x < w; ++x)
            row[x] = 0xFF000000u | patternAt(static_cast<int>(x), static_cast<int>(y));
    }
    return bm;
}

// Counts the pixels of the monitor's rectangle that differ from expected(x, y) (by more than
// `tolerance` in a channel) and reports the first (unless told to keep quiet).
template <typename Expected>
int wrongPixels(int x0, int y0, int w, int h, Expected expected, bool report = true,
                int tolerance = 0) {
    std::vector<unsigned> shown = rootPixels(x0, y0, w, h);
    if (shown.size() != static_cast<size_t>(w) * h) return w * h;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned want = expected(x0 + x, y0 + y), got = shown[static_cast<size_t>(y) * w + x];
            if (!channelsClose(got, want, tolerance) && wrong++ == 0 && report)
                ADD_FAILURE() << "at " << x0 + x << "," << y0 + y << ": " << std::hex << got
                              << " not " << want;
        }
    return wrong;
}

ShownThrough sharedOr(ShownThrough shared) {
    return kShared ? shared : ShownThrough::windowSurface;
}

// What the monitor shows of the part (px, py, pw, ph) of a screen of sw x sh pixels fitted
// into f, placed there from (bx, by) of the pattern: the part filtered where it stands (one to
// one where f is the screen's own size), black bars around, and `outside` elsewhere.
auto partPattern(int sw, int sh, FitRect f, int px, int py, int pw, int ph, int bx, int by,
                 unsigned outside = 0u) {
    return [=](int x, int y) {
        if (x < f.x || x >= f.x + f.w || y < f.y || y >= f.y + f.h) return 0u;
        int ax = fitScaleIn(x, sw, f.x, f.w), ay = fitScaleIn(y, sh, f.y, f.h);
        if (ax < px || ax >= px + pw || ay < py || ay >= py + ph) return outside;
        return filteredReference(filterAxis(x, sw, f.x, f.w, px, pw),
                                 filterAxis(y, sh, f.y, f.h, py, ph),
                                 [&](int u, int v) { return patternAt(u - px + bx, v - py + by); });
    };
}

// A whole screen of sw x sh pixels fitted into f.
auto fittedPattern(int sw, int sh, FitRect f) { return partPattern(sw, sh, f, 0, 0, sw, sh, 0, 0); }

TEST_F(Blit, DesktopWindowShowsTheBitmapPixelForPixelAtEverySize) {
    struct Case {
        LONG left, top, w, h;
    };
    for (const Case& c : {Case{0, 0, 1, 1}, Case{5, 3, 3, 2}, Case{40, 30, 317, 211},
                          Case{100, 20, 640, 480}, Case{0, 0, kMonitorW, kMonitorH}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Window* w = openTestWindow(c.left, c.top, c.w, c.h, IDCMP_VANILLAKEY);
        ASSERT_NE(w, nullptr);
        BitMap* bm = filledBitMap(static_cast<ULONG>(c.w), static_cast<ULONG>(c.h));
        ASSERT_NE(bm, nullptr);
        BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, c.w, c.h, 0xC0);
        WaitBlit();
        EXPECT_EQ(lastShownThrough(w->RPort->hostedPicture), sharedOr(ShownThrough::sharedBitmap));
        EXPECT_EQ(wrongPixels(c.left, c.top, c.w, c.h,
                              [&](int x, int y) { return patternAt(x - c.left, y - c.top); }),
                  0);
        FreeBitMap(bm);
        CloseWindow(w);
    }
}

TEST_F(Blit, PartsLandWhereTheyArePutAndOrdinaryMemoryShowsTheSame) {
    Window* w = openTestWindow(40, 30, 320, 200, IDCMP_VANILLAKEY);
    ASSERT_NE(w, nullptr);
    BitMap* bm = filledBitMap(320, 200);
    // Not displayable: its pixels are on the heap, and go the copying way.
    BitMap* plain = filledBitMap(100, 100, BMF_CLEAR);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(plain, nullptr);
    BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 320, 200, 0xC0);
    // A part lands where it is put and nowhere else; the copy is clipped at the window's edge.
    BltBitMapRastPort(plain, 10, 10, w->RPort, 300, 150, 50, 40, 0xC0);
    WaitBlit();
    EXPECT_EQ(lastShownThrough(w->RPort->hostedPicture), ShownThrough::windowSurface);
    EXPECT_EQ(wrongPixels(40, 30, 320, 200,
                          [](int x, int y) {
                              x -= 40;
                              y -= 30;
                              bool inside = x >= 300 && y >= 150 && y < 190;
                              return inside ? patternAt(x - 300 + 10, y - 150 + 10)
                                            : patternAt(x, y);
                          }),
              0);
    // And a part of the displayable one, from a negative source corner: clipped to the bitmap.
    BltBitMapRastPort(bm, -20, 0, w->RPort, 0, 0, 60, 10, 0xC0);
    WaitBlit();
    EXPECT_EQ(lastShownThrough(w->RPort->hostedPicture), sharedOr(ShownThrough::sharedBitmap));
    EXPECT_EQ(wrongPixels(40, 30, 60, 10,
                          [](int x, int y) {
                              x -= 40;
                              y -= 30;
                              return x < 20 ? patternAt(x, y) : patternAt(x - 20, y);
                          }),
              0);
    // Outside the window the desktop is untouched.
    EXPECT_EQ(rootPixels(360, 100, 1, 1), std::vector<unsigned>{0u});
    FreeBitMap(plain);
    FreeBitMap(bm);
    CloseWindow(w);
}

Window* screenWindow(Screen* screen, LONG left, LONG top, LONG w, LONG h) {
    const TagItem tags[] = {{WA_Left, static_cast<ULONG>(left)},
                            {WA_Top, static_cast<ULONG>(top)},
                            {WA_Width, static_cast<ULONG>(w)},
                            {WA_Height, static_cast<ULONG>(h)},
                            {WA_IDCMP, IDCMP_VANILLAKEY},
                            {WA_Borderless, TRUE},
                            {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)},
                            {TAG_DONE, 0}};
    return OpenWindowTagList(nullptr, tags);
}

// A custom screen, a window on it and a patterned displayable bitmap of the window's size,
// let go of in the reverse order.
struct ScreenAndBitMap {
    Screen* screen = nullptr;
    Window* window = nullptr;
    BitMap* bitmap = nullptr;
    ~ScreenAndBitMap() {
        FreeBitMap(bitmap);
        if (window) CloseWindow(window);
        if (screen) {
            EXPECT_TRUE(CloseScreen(screen));
        }
    }
};

// A screen of sw x sh with a window of w x h at (left, top); false when one of the three cannot
// be had.
bool openScreenAndBitMap(ScreenAndBitMap& s, LONG sw, LONG sh, LONG left, LONG top, LONG w,
                         LONG h) {
    s.screen = openTestScreen(sw, sh);
    if (s.screen) s.window = screenWindow(s.screen, left, top, w, h);
    if (s.window) s.bitmap = filledBitMap(static_cast<ULONG>(w), static_cast<ULONG>(h));
    return s.bitmap != nullptr;
}

// The fitted picture is the screen filtered to the monitor's pixels; the bars around it are
// black.
TEST_F(Blit, CustomScreenFillsTheMonitorWithItsAspectKeptAtEverySize) {
    struct Case {
        LONG w, h;
        ShownThrough way;
    };
    const Case cases[] = {
        {640, 480, ShownThrough::sharedScaled},   // twice, bars above and below
        {320, 240, ShownThrough::sharedScaled},   // four times
        {800, 600, ShownThrough::sharedScaled},   // 1.6 times: rows and columns shown once or twice
        {1280, 720, ShownThrough::sharedBitmap},  // the monitor's width: one to one, bars only
        {1280, 1024, ShownThrough::sharedBitmap},  // the monitor's own size
        {320, 1080, ShownThrough::sharedScaled},   // taller than the monitor: scaled down
        {1920, 1080, ShownThrough::sharedScaled},  // larger: scaled down
        {333, 199, ShownThrough::sharedScaled},    // odd sizes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ScreenAndBitMap s;
        ASSERT_TRUE(openScreenAndBitMap(s, c.w, c.h, 0, 0, c.w, c.h));
        Window* w = s.window;
        BitMap* bm = s.bitmap;
        BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, c.w, c.h, 0xC0);
        WaitBlit();
        EXPECT_EQ(lastShownThrough(w->RPort->hostedPicture), sharedOr(c.way));
        EXPECT_EQ(wrongPixels(0, 0, kMonitorW, kMonitorH,
                              fittedPattern(c.w, c.h,
                                            fitWithAspect(c.w, c.h, kMonitorW, kMonitorH)),
                              true, kFilterTolerance),
                  0);
    }
}

// A custom screen's frame is scaled and goes out from the thread that drew it, as a desktop
// window's does: the UI thread may be busy meanwhile.
TEST_F(Blit, ScreenFramesGoOutWhileTheUiThreadIsBusy) {
    if (!kShared) GTEST_SKIP() << "without MIT-SHM the frames go through SDL, on the UI thread";
    ScreenAndBitMap s;
    ASSERT_TRUE(openScreenAndBitMap(s, 640, 480, 0, 0, 640, 480));
    Window* w = s.window;
    BitMap* bm = s.bitmap;
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, drawn = false, released = false, timedOut = false;
    std::thread busy([&] {
        hostedui::call([&] {
            std::unique_lock<std::mutex> l(lock);
            held = true;
            changed.notify_all();
            changed.wait(l, [&] { return released; });
        });
    });
    // Lets the UI thread go after a while, so that a frame waiting for it cannot hang the test.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> l(lock);
        timedOut = !changed.wait_for(l, std::chrono::seconds(5), [&] { return drawn; });
        released = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return held; });
    }
    BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 640, 480, 0xC0);
    WaitBlit();
    {
        std::lock_guard<std::mutex> l(lock);
        drawn = true;
    }
    changed.notify_all();
    watchdog.join();
    busy.join();
    EXPECT_FALSE(timedOut) << "the frame waited for the UI thread";
    EXPECT_EQ(lastShownThrough(w->RPort->hostedPicture), ShownThrough::sharedScaled);
    const auto expected = fittedPattern(640, 480, fitWithAspect(640, 480, kMonitorW, kMonitorH));
    EXPECT_EQ(wrongPixels(0, 0, kMonitorW, kMonitorH, expected, true, kFilterTolerance), 0);
}

// Resized from outside, as a window manager may resize a full-screen window, the window
// shows the frames drawn after that fitted to its new size, with black bars around them also
// where only one side changed.
TEST_F(Blit, ScreenFramesFitTheWindowsNewSize) {
    struct Case {
        int w, h;
    };
    for (const Case& c : {Case{800, 500}, Case{1280, 700}, Case{1000, kMonitorH}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ScreenAndBitMap s;
        ASSERT_TRUE(openScreenAndBitMap(s, 640, 480, 0, 0, 640, 480));
        Window* w = s.window;
        BitMap* bm = s.bitmap;
        // The first frame fills the monitor's width: the new size has bars where it was.
        BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 640, 480, 0xC0);
        WaitBlit();
        const unsigned long id = onlyWindowId();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(
            xdotool({"windowsize", std::to_string(id), std::to_string(c.w), std::to_string(c.h)}));
        const auto expected = fittedPattern(640, 480, fitWithAspect(640, 480, c.w, c.h));
        // The new size arrives with the window system's next events: frames fit it from then on.
        int wrong = -1;
        for (int i = 0; i < 100 && wrong != 0; ++i) {
            BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 640, 480, 0xC0);
            WaitBlit();
            wrong = wrongPixels(0, 0, c.w, c.h, expected, false, kFilterTolerance);
            if (wrong != 0) usleep(20000);
        }
        EXPECT_EQ(wrongPixels(0, 0, c.w, c.h, expected, true, kFilterTolerance), 0);
        EXPECT_EQ(lastShownThrough(w->RPort->hostedPicture), sharedOr(ShownThrough::sharedScaled));
    }
}

// A window that reaches past its screen's right or bottom edge: a blit of all of it changes
// only the screen's pixels under the window, never the bars or what lies beyond the edge.
TEST_F(Blit, AWindowPastTheScreensEdgeChangesOnlyWhatIsOnTheScreen) {
    struct Case {
        LONG sw, sh, left, top, w, h;
        ShownThrough way;
    };
    const Case cases[] = {
        {640, 480, 500, 100, 200, 100, ShownThrough::sharedScaled},  // past the right edge, scaled
        {640, 480, 100, 430, 200, 100, ShownThrough::sharedScaled},  // past the bottom edge, scaled
        {1280, 720, 1200, 600, 200, 200, ShownThrough::sharedBitmap},  // past both, one to one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " at " +
                     std::to_string(c.left) + "," + std::to_string(c.top));
        ScreenAndBitMap s;
        ASSERT_TRUE(openScreenAndBitMap(s, c.sw, c.sh, c.left, c.top, c.w, c.h));
        BltBitMapRastPort(s.bitmap, 0, 0, s.window->RPort, 0, 0, c.w, c.h, 0xC0);
        WaitBlit();
        // The server took the picture as it was put: nothing was sent past the image's edge.
        EXPECT_EQ(lastShownThrough(s.window->RPort->hostedPicture), sharedOr(c.way));
        FitRect f = fitWithAspect(c.sw, c.sh, kMonitorW, kMonitorH);
        // The part on the screen: the window clipped at the screen's edge.
        const int pw = std::min<int>(c.w, c.sw - c.left), ph = std::min<int>(c.h, c.sh - c.top);
        EXPECT_EQ(wrongPixels(0, 0, kMonitorW, kMonitorH,
                              partPattern(c.sw, c.sh, f, c.left, c.top, pw, ph, 0, 0), true,
                              kFilterTolerance),
                  0);
    }
}

// A window placed on the screen, and a part of a bitmap put into it: only the monitor pixels
// that show that part change.
TEST_F(Blit, PartOfAScreenWindowLandsOnItsScaledPlace) {
    ScreenAndBitMap s;
    ASSERT_TRUE(openScreenAndBitMap(s, 640, 480, 100, 50, 200, 100));
    Window* w = s.window;
    BitMap* bm = s.bitmap;
    // Put at (20, 30) of the window, that is (120, 80) of the screen; 50 x 40 of it.
    BltBitMapRastPort(bm, 10, 10, w->RPort, 20, 30, 50, 40, 0xC0);
    WaitBlit();
    EXPECT_EQ(lastShownThrough(w->RPort->hostedPicture), sharedOr(ShownThrough::sharedScaled));
    FitRect f = fitWithAspect(640, 480, kMonitorW, kMonitorH);
    EXPECT_EQ(wrongPixels(0, 0, kMonitorW, kMonitorH,
                          partPattern(640, 480, f, 120, 80, 50, 40, 10, 10), true,
                          kFilterTolerance),
              0);
}

// Covered and uncovered again, a window shows its last picture anew (the X server keeps no
// copy of it on Xvfb).
TEST_F(Blit, UncoveredWindowShowsItsPictureAgain) {
    for (bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "desktop");
        Screen* screen = fullScreen ? openTestScreen(640, 480) : nullptr;
        Window* w = fullScreen ? screenWindow(screen, 0, 0, 640, 480)
                               : openTestWindow(0, 0, 640, 480, IDCMP_VANILLAKEY);
        ASSERT_NE(w, nullptr);
        BitMap* bm = filledBitMap(640, 480);
        ASSERT_NE(bm, nullptr);
        BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 640, 480, 0xC0);
        WaitBlit();
        FitRect f = fullScreen ? fitWithAspect(640, 480, kMonitorW, kMonitorH)
                               : FitRect{0, 0, 640, 480};
        ASSERT_TRUE(coverBriefly(f.x + 50, f.y + 50, 300, 200));
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) {
            std::vector<unsigned> p = rootPixels(f.x + 100, f.y + 100, 1, 1);
            shown = p.size() == 1 &&
                    channelsClose(p[0],
                                  fullScreen ? fittedPattern(640, 480, f)(f.x + 100, f.y + 100)
                                             : patternAt(100, 100),
                                  fullScreen ? kFilterTolerance : 0);
            if (!shown) usleep(20000);
        }
        EXPECT_TRUE(shown);
        FreeBitMap(bm);
        CloseWindow(w);
        if (screen) {
            EXPECT_TRUE(CloseScreen(screen));
        }
    }
}

// With HOSTED_FRAME_LOG the platform notes every picture shown, for benchmarks to read.
TEST_F(Blit, FrameLogHasALineForEveryPictureShown) {
    std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                       "/glowfield-frame-log-" + std::to_string(getpid());
    unlink(path.c_str());
    setenv("HOSTED_FRAME_LOG", path.c_str(), 1);  // before the first picture of this process
    Window* w = openTestWindow(0, 0, 64, 48, IDCMP_VANILLAKEY);
    ASSERT_NE(w, nullptr);
    BitMap* bm = filledBitMap(64, 48);
    ASSERT_NE(bm, nullptr);
    for (int i = 0; i < 5; ++i) BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 64, 48, 0xC0);
    BltBitMapRastPort(bm, 0, 0, w->RPort, 64, 48, 10, 10, 0xC0);  // outside the window: nothing
                                                                  // shown
    FreeBitMap(bm);
    CloseWindow(w);
    std::ifstream log(path);
    std::string kind;
    unsigned long long start, end;
    int shown = 0;
    while (log >> kind >> start >> end) {
        EXPECT_EQ(kind, "shown");
        EXPECT_LE(start, end);
        ++shown;
    }
    EXPECT_EQ(shown, 5);
    unlink(path.c_str());
}

}  // namespace
