// Requesters: a real message box that returns when its button is pressed, and the one-line
// form on standard error for tests and for a machine without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/exec/exec.h"
#include "platform/host_display/ui_thread.h"
#include "platform/intuition/intuition.h"
#include "tests/intuition/on_screen.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_display.h"

namespace {

const std::string probe = std::string(GLOWFIELD_BUILD_DIR) + "/tests/intuition_probe";

struct LineCase {
    const char* name;
    std::vector<std::string> env;
};

TEST(Requester, OneLineOnStandardErrorWhenAskedOrWithoutDisplay) {
    const LineCase cases[] = {
        {"HOSTED_REQUESTER=stderr", {"HOSTED_REQUESTER=stderr"}},
        {"no display at all", {"HOSTED_REQUESTER", "DISPLAY=", "WAYLAND_DISPLAY="}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child = startChild(
            {probe, "request", "AmigaAMP Plugin", "Cannot open\n%s!", "Ok", "the timer"}, c.env);
        ASSERT_EQ(waitChild(child, 20000), 0);
        EXPECT_EQ(child.err, "Requester: AmigaAMP Plugin: Cannot open\\nthe timer! [Ok]\n");
        EXPECT_EQ(child.out, "result 0\n");
    }
}

pid_t uiThreadId() {
    pid_t tid = 0;
    hostedui::call([&] { tid = gettid(); });
    return tid;
}

// Waits (up to 10 s) until the UI thread has started the box's own process (SDL forks it to
// show the box); true once it has. Only then may this thread use Xlib: a fork while it is
// inside Xlib would leave the child stuck on Xlib's lock.
bool waitForBoxProcess(pid_t uiThread) {
    const std::string children = "/proc/self/task/" + std::to_string(uiThread) + "/children";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream list(children);
        long child;
        if (list >> child) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Finds the message box by its title and presses a key in it; true once the key went out.
bool pressInRequester(const char* title, const char* key) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (unsigned long id = findWindowByTitle(title))
            return xdotool({"windowfocus", std::to_string(id), "key", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The suite asks every test for the one-line form; these want the real box.
void wantRealBoxes() { unsetenv("HOSTED_REQUESTER"); }

TEST(Requester, MessageBoxReturnsWhenItsButtonIsChosen) {
    wantRealBoxes();
    ASSERT_TRUE(setUpOnScreen("intuition-requester"));
    struct Case {
        const char* gadgets;
        const char* key;
        LONG result;
    };
    // Gadgets count 1, 2, ... from the left and the rightmost is 0; Return picks the first,
    // Escape the last.
    const Case cases[] = {{"Ok", "Return", 0},
                          {"Retry|Cancel", "Return", 1},
                          {"Retry|Cancel", "Escape", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gadgets << " " << c.key);
        EasyStruct es = {sizeof(EasyStruct), 0, "Glowfield question", "Go on?", c.gadgets};
        const pid_t uiThread = uiThreadId();
        auto answer = std::async(std::launch::async,
                                 [&] { return EasyRequestArgs(nullptr, &es, nullptr, nullptr); });
        ASSERT_TRUE(waitForBoxProcess(uiThread)) << "no box was shown";
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the requester returned before anyone answered it";
        ASSERT_TRUE(pressInRequester("Glowfield question", c.key));
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.result);
    }
}

// Waits for the box with that title. Under a sanitizer the box's process, a fork of a
// program with many threads, may hang in the sanitizer's allocator before it shows, so there
// only the break's effect is checked.
void expectBoxUp(const char* title) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!findWindowByTitle(title) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
#ifndef GLOWFIELD_SANITIZED
    EXPECT_NE(findWindowByTitle(title), 0u) << "the box is up";
#endif
}

// A break that reaches the asking task closes the box as if its first gadget had been chosen,
// and stays set for the task to see afterwards.
TEST(Requester, ABreakClosesTheMessageBox) {
    wantRealBoxes();
    ASSERT_TRUE(setUpOnScreen("intuition-requester-break"));
    EasyStruct es = {sizeof(EasyStruct), 0, "Glowfield break", "Go on?", "Retry|Cancel"};
    const pid_t uiThread = uiThreadId();
    std::promise<Task*> asking;
    auto answer = std::async(std::launch::async, [&] {
        asking.set_value(FindTask(nullptr));
        LONG result = EasyRequestArgs(nullptr, &es, nullptr, nullptr);
        bool breakKept = (SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) != 0;
        return std::make_pair(result, breakKept);
    });
    Task* task = asking.get_future().get();
    ASSERT_TRUE(waitForBoxProcess(uiThread)) << "no box was shown";
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it waits";
    expectBoxUp("Glowfield break");
    Signal(task, SIGBREAKF_CTRL_C);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto [result, breakKept] = answer.get();
    EXPECT_EQ(result, 1) << "the first gadget's answer";
    EXPECT_TRUE(breakKept);
    EXPECT_EQ(findWindowByTitle("Glowfield break"), 0u) << "the box has gone";
}

TEST(Requester, PublicScreenFollowsTheDisplaysDepth) {
    VirtualDisplay other = startVirtualDisplay("800x600x16");
    ASSERT_FALSE(other.name.empty());
    ChildProcess child = startChild({probe, "screen"}, {"DISPLAY=" + other.name});
    EXPECT_EQ(waitChild(child, 20000), 0);
    stopVirtualDisplay(other);
    EXPECT_EQ(child.out, "screen 800x600 depth 16 bpp 4 mode-depth 16\n");
}

}  // namespace
