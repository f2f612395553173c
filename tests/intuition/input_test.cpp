// Real input (xdotool on this test's own X display) arrives as IntuiMessages at the window's
// port: keys as characters or raw codes, buttons, the wheel, pointer moves, the close request
// and ticks; only classes the window asked for; what waits at the port goes with the window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/cybergraphics/cybergraphics.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/graphics/graphics.h"
#include "platform/host_display/ui_thread.h"
#include "platform/host_display/window_present.h"
#include "platform/intuition/input_delivery.h"
#include "platform/intuition/intuition.h"
#include "tests/intuition/on_screen.h"
#include "tests/support/virtual_display.h"

namespace {

constexpr ULONG kKeys = IDCMP_VANILLAKEY | IDCMP_RAWKEY;
constexpr ULONG kAll = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE | IDCMP_CLOSEWINDOW | IDCMP_RAWKEY |
                       IDCMP_VANILLAKEY;

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(setUpOnScreen("intuition-input")) << "Xvfb did not start";
        window = openTestWindow(100, 80, 400, 300, kAll, {{WA_ReportMouse, TRUE}});
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(waitForViewableWindows(1).size(), 1u);
        ASSERT_TRUE(xdotool({"mousemove", "300", "230"}));
        // The pointer's arrival is the last thing before the test's own input.
        std::vector<Received> moved = collectMessages(window, IDCMP_MOUSEMOVE, 1);
        ASSERT_EQ(moved.size(), 1u);
        drainPort(window);
    }
    void TearDown() override {
        if (window) CloseWindow(window);
    }
    Window* window = nullptr;
};

std::vector<std::pair<ULONG, UWORD>> classesAndCodes(const std::vector<Received>& got) {
    std::vector<std::pair<ULONG, UWORD>> out;
    for (const Received& r : got) out.emplace_back(r.cls, r.code);
    return out;
}

TEST_F(Input, KeysArriveAsCharactersOrRawCodesAndReleasesAsRawCodes) {
    struct Case {
        std::vector<std::string> keys;  // xdotool key arguments
        std::vector<UWORD> characters;  // VANILLAKEY codes, in order
        std::vector<UWORD> raw;         // RAWKEY codes, in any order
        UWORD qualifierOfCharacter;
    };
    const Case cases[] = {
        {{"Escape"}, {0x1B}, {0xC5}, 0},
        {{"b"}, {0x62}, {0xB5}, 0},
        {{"Tab"}, {0x09}, {0xC2}, 0},
        {{"Return"}, {0x0D}, {0xC4}, 0},
        {{"BackSpace"}, {0x08}, {0xC1}, 0},
        {{"shift+b"}, {0x42}, {0x60, 0xE0, 0xB5}, IEQUALIFIER_LSHIFT},
        {{"F1"}, {}, {0x50, 0xD0}, 0},
        {{"Up"}, {}, {0x4C, 0xCC}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[0]);
        std::vector<std::string> args{"xdotool", "key"};
        args.insert(args.end(), c.keys.begin(), c.keys.end());
        ASSERT_EQ(runTool(args), 0);
        std::vector<Received> got = collectMessages(window, kKeys,
                                                    c.characters.size() + c.raw.size());
        std::vector<UWORD> characters, raw;
        for (const Received& r : got) {
            if (r.cls == IDCMP_VANILLAKEY) {
                characters.push_back(r.code);
                EXPECT_EQ(r.qualifier & (IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT),
                          c.qualifierOfCharacter);
            } else {
                raw.push_back(r.code);
            }
        }
        EXPECT_EQ(characters, c.characters);
        std::vector<UWORD> expectedRaw = c.raw;
        std::sort(raw.begin(), raw.end());
        std::sort(expectedRaw.begin(), expectedRaw.end());
        EXPECT_EQ(raw, expectedRaw);
    }
}

TEST_F(Input, ButtonsAndWheelArriveWithThePointerRelativeToTheWindow) {
    struct Case {
        const char* button;
        std::vector<std::pair<ULONG, UWORD>> expected;
    };
    const Case cases[] = {
        {"1", {{IDCMP_MOUSEBUTTONS, SELECTDOWN}, {IDCMP_MOUSEBUTTONS, SELECTUP}}},
        {"3", {{IDCMP_MOUSEBUTTONS, MENUDOWN}, {IDCMP_MOUSEBUTTONS, MENUUP}}},
        {"4", {{IDCMP_RAWKEY, RAWKEY_NM_WHEEL_UP}}},
        {"5", {{IDCMP_RAWKEY, RAWKEY_NM_WHEEL_DOWN}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(xdotool({"click", c.button}));
        std::vector<Received> got = collectMessages(window, IDCMP_MOUSEBUTTONS | IDCMP_RAWKEY,
                                                    c.expected.size());
        EXPECT_EQ(classesAndCodes(got), c.expected);
        for (const Received& r : got) {
            EXPECT_EQ(r.mouseX, 200);
            EXPECT_EQ(r.mouseY, 150);
        }
    }
    EXPECT_EQ(window->MouseX, 200);
    EXPECT_EQ(window->MouseY, 150);
}

TEST_F(Input, PointerMovesKeepTheWindowsMousePositionCurrent) {
    ASSERT_TRUE(xdotool({"mousemove", "150", "100"}));
    // Only the last move's position counts; earlier moves may come first.
    std::vector<Received> got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<Received> more = collectMessages(window, IDCMP_MOUSEMOVE, 1, 200);
        got.insert(got.end(), more.begin(), more.end());
        if (!got.empty() && got.back().mouseX == 50 && got.back().mouseY == 20) break;
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().cls, IDCMP_MOUSEMOVE);
    EXPECT_EQ(got.back().mouseX, 50);
    EXPECT_EQ(got.back().mouseY, 20);
    EXPECT_EQ(window->MouseX, 50);
    EXPECT_EQ(window->MouseY, 20);
}

TEST_F(Input, CloseRequestArrivesAsCloseWindow) {
    unsigned long id = onlyWindowId();
    ASSERT_NE(id, 0u);
    requestClose(id);
    std::vector<Received> got = collectMessages(window, IDCMP_CLOSEWINDOW, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cls, IDCMP_CLOSEWINDOW);
}

TEST_F(Input, WindowPositionFollowsMoves) {
    unsigned long id = onlyWindowId();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(id), "321", "234"}));
    // The UI thread stores the edges while we read them.
    auto left = [&] { return __atomic_load_n(&window->LeftEdge, __ATOMIC_RELAXED); };
    auto top = [&] { return __atomic_load_n(&window->TopEdge, __ATOMIC_RELAXED); };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((left() != 321 || top() != 234) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(left(), 321);
    EXPECT_EQ(top(), 234);
}

// Input that a window did not ask for never arrives. Events come in order, so once a later
// key is there, anything the earlier input would have sent is there too.
TEST(InputClasses, OnlyTheClassesTheWindowAskedForArrive) {
    ASSERT_TRUE(setUpOnScreen("intuition-classes"));
    struct Case {
        ULONG idcmp;
        ULONG reportMouse;
        std::vector<std::pair<ULONG, UWORD>> expected;  // for: click 1, F1, b
    };
    const Case cases[] = {
        {IDCMP_VANILLAKEY, FALSE, {{IDCMP_VANILLAKEY, 0x62}}},
        {IDCMP_RAWKEY,
         FALSE,
         {{IDCMP_RAWKEY, 0x50}, {IDCMP_RAWKEY, 0xD0}, {IDCMP_RAWKEY, 0x35}, {IDCMP_RAWKEY, 0xB5}}},
        {IDCMP_MOUSEBUTTONS | IDCMP_VANILLAKEY | IDCMP_MOUSEMOVE,
         FALSE,
         {{IDCMP_MOUSEBUTTONS, SELECTDOWN},
          {IDCMP_MOUSEBUTTONS, SELECTUP},
          {IDCMP_VANILLAKEY, 0x62}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.idcmp);
        Window* w = openTestWindow(10, 10, 300, 200, c.idcmp, {{WA_ReportMouse, c.reportMouse}});
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(waitForViewableWindows(1).size(), 1u);
        ASSERT_TRUE(xdotool({"mousemove", "100", "100", "click", "1", "key", "F1", "b"}));
        std::vector<Received> got = collectMessages(w, ~0u & ~IDCMP_INTUITICKS, c.expected.size());
        // Wait for the last key's release too, then look at what else came.
        std::vector<Received> rest = collectMessages(w, ~0u & ~IDCMP_INTUITICKS, 100, 300);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(classesAndCodes(got), c.expected);
        CloseWindow(w);
    }
}

// Two jobs one after the other on the UI thread have a full pass of its loop between them,
// so replies sent before are collected.
void settleUiThread() {
    hostedui::call([] {});
    hostedui::call([] {});
}

// Intuition's ticks come ten times a second.
constexpr auto kTickInterval = std::chrono::milliseconds(100);

TEST(InputTicks, TicksComeToTheActiveWindowOneAtATime) {
    ASSERT_TRUE(setUpOnScreen("intuition-ticks"));
    Window* w = openTestWindow(10, 10, 200, 100, IDCMP_INTUITICKS);
    ASSERT_NE(w, nullptr);
    IntuiMessage* first = nullptr;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!first && std::chrono::steady_clock::now() < deadline) {
        first = reinterpret_cast<IntuiMessage*>(GetMsg(w->UserPort));
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Class, IDCMP_INTUITICKS);
    // Held unreplied until several more ticks fell due and the UI thread has been round its
    // loop since (so it did look at them): none follows it.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + 3 * kTickInterval);
    settleUiThread();
    EXPECT_EQ(GetMsg(w->UserPort), nullptr);
    ReplyMsg(&first->ExecMessage);
    std::vector<Received> next = collectMessages(w, IDCMP_INTUITICKS, 1);
    ASSERT_EQ(next.size(), 1u);
    CloseWindow(w);
}

// How often the thread has gone to sleep so far (its voluntary context switches); -1 unread.
long sleepsOfThread(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// Replies to what waits at the port; how many of it were ticks.
int replyCountingTicks(Window* w) {
    int ticks = 0;
    while (auto* m = reinterpret_cast<IntuiMessage*>(GetMsg(w->UserPort))) {
        if (m->Class == IDCMP_INTUITICKS) ++ticks;
        ReplyMsg(&m->ExecMessage);
    }
    return ticks;
}

// A task that blits frames into its window finds the window's ticks at its port right after
// its blits, and the UI thread is not woken for them; once the blits stop, the UI thread
// sends the ticks again.
TEST(InputTicks, BlitsBringTheTicksAndWithoutBlitsTheyStillCome) {
    ASSERT_TRUE(setUpOnScreen("intuition-blit-ticks"));
    Window* w = openTestWindow(10, 10, 200, 100, IDCMP_INTUITICKS);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(collectMessages(w, IDCMP_INTUITICKS, 1).size(), 1u);
    Screen* pub = LockPubScreen(nullptr);
    ASSERT_NE(pub, nullptr);
    BitMap* bm = AllocBitMap(200, 100, pub->BitMap.Depth, BMF_CLEAR | BMF_DISPLAYABLE,
                             pub->RastPort.BitMap);
    UnlockPubScreen(nullptr, pub);
    ASSERT_NE(bm, nullptr);
    pid_t uiThread = 0;
    hostedui::call([&] { uiThread = gettid(); });

    // Frames a little faster than ticks, as the visualiser draws them.
    const long sleepsBefore = sleepsOfThread(uiThread);
    int withBlits = 0, otherwise = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (withBlits + otherwise < 10 && std::chrono::steady_clock::now() < deadline) {
        BltBitMapRastPort(bm, 0, 0, w->RPort, 0, 0, 200, 100, 0xC0);
        WaitBlit();
        withBlits += replyCountingTicks(w);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        otherwise += replyCountingTicks(w);
    }
    const long uiSleeps = sleepsOfThread(uiThread) - sleepsBefore;
    // Through the UI thread (no shared memory) a blit would wake it anyway.
    ASSERT_EQ(lastShownThrough(w->RPort->hostedPicture), ShownThrough::sharedBitmap);
    EXPECT_EQ(withBlits, 10);
    EXPECT_EQ(otherwise, 0);
    // A wake-up a tick would be ten; the UI thread only looks in now and then.
    EXPECT_LT(uiSleeps, 5);

    EXPECT_EQ(collectMessages(w, IDCMP_INTUITICKS, 3, 3000).size(), 3u);
    CloseWindow(w);
    FreeBitMap(bm);
}

// The state letter of the thread in /proc ('S' sleeping, 'R' running...); 0 unread.
char stateOfThread(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t end = all.rfind(')');  // the name in parentheses may hold anything
    return end != std::string::npos && end + 2 < all.size() ? all[end + 2] : 0;
}

// Waits (up to 5 s) until the thread sleeps.
bool waitUntilAsleep(pid_t tid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stateOfThread(tid) != 'S' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return stateOfThread(tid) == 'S';
}

// With a window open that wants no ticks, the UI thread plans no wake-up of its own: it sleeps
// until the window system or a task has something for it (how often it wakes at rest is
// ui_wake_bench's to measure). An active window that wants ticks has its next one planned
// within a tick. From its sleep, a key press and a job from another task wake it.
TEST(InputIdle, TheUiThreadSleepsUntilSomethingHappens) {
    ASSERT_TRUE(setUpOnScreen("intuition-idle"));
    struct Case {
        ULONG idcmp;
        int earliest, latest;  // of the next planned turn, in ms; -1: none
    };
    for (const Case& c : {Case{kKeys, -1, -1}, Case{kKeys | IDCMP_INTUITICKS, 0, 100}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.idcmp);
        Window* w = openTestWindow(10, 10, 200, 100, c.idcmp | IDCMP_ACTIVEWINDOW);
        ASSERT_NE(w, nullptr);
        // Ticks go to the active window only.
        ASSERT_EQ(collectMessages(w, IDCMP_ACTIVEWINDOW, 1).size(), 1u);
        int next = -2;
        hostedui::call([&] { next = millisToNextTick(); });
        EXPECT_GE(next, c.earliest);
        EXPECT_LE(next, c.latest);
        CloseWindow(w);
    }

    Window* w = openTestWindow(10, 10, 200, 100, kKeys);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForViewableWindows(1).size(), 1u);
    pid_t uiThread = 0;
    hostedui::call([&] { uiThread = gettid(); });
    ASSERT_TRUE(waitUntilAsleep(uiThread));
    ASSERT_TRUE(xdotool({"key", "b"}));
    EXPECT_EQ(collectMessages(w, kKeys, 2).size(), 2u);
    ASSERT_TRUE(waitUntilAsleep(uiThread));
    bool ran = false;
    hostedui::call([&] { ran = true; });
    EXPECT_TRUE(ran);
    CloseWindow(w);
}

int queuedAt(MsgPort* port) {
    Forbid();
    int n = 0;
    for (Node* node = port->mp_MsgList.lh_Head; node->ln_Succ; node = node->ln_Succ) ++n;
    Permit();
    return n;
}

TEST(InputRelease, MessagesStillQueuedGoWithTheWindow) {
    ASSERT_TRUE(setUpOnScreen("intuition-release"));
    Window* w = openTestWindow(10, 10, 200, 100, kKeys);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(xdotool({"key", "b"}));
    ASSERT_EQ(collectMessages(w, kKeys, 2).size(), 2u);
    CloseWindow(w);
    settleUiThread();
    ULONG before = hostedArenaStats().usedBlocks;

    w = openTestWindow(10, 10, 200, 100, kKeys);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(xdotool({"key", "a", "b", "c"}));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (queuedAt(w->UserPort) < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(queuedAt(w->UserPort), 6);
    CloseWindow(w);
    EXPECT_EQ(hostedArenaStats().usedBlocks, before);
}

TEST(InputFullScreen, PointerIsInTheScreensCoordinates) {
    ASSERT_TRUE(setUpOnScreen("intuition-fullscreen-input"));
    Screen* screen = openTestScreen(640, 480);
    ASSERT_NE(screen, nullptr);
    const TagItem tags[] = {{WA_Width, 640},
                            {WA_Height, 480},
                            {WA_IDCMP, IDCMP_MOUSEBUTTONS},
                            {WA_Borderless, TRUE},
                            {WA_Activate, TRUE},
                            {WA_CustomScreen, reinterpret_cast<uintptr_t>(screen)},
                            {TAG_DONE, 0}};
    Window* w = OpenWindowTagList(nullptr, tags);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(waitForViewableWindows(1).size(), 1u);
    // The screen shows twice its size, 32 rows down from the monitor's top.
    ASSERT_TRUE(xdotool({"mousemove", "200", "232", "click", "1"}));
    std::vector<Received> got = collectMessages(w, IDCMP_MOUSEBUTTONS, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, SELECTDOWN);
    EXPECT_EQ(got[0].mouseX, 100);
    EXPECT_EQ(got[0].mouseY, 100);
    EXPECT_EQ(w->MouseX, 100);
    EXPECT_EQ(w->MouseY, 100);
    CloseWindow(w);
    EXPECT_TRUE(CloseScreen(screen));
}

}  // namespace
