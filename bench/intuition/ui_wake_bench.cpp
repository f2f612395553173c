// The UI thread at rest and woken, with a window open as the visualiser's (keys, pointer,
// ticks; active) on a virtual X display of its own:
//   - at rest: the UI thread's CPU share and how often it wakes (voluntary context switches)
//     over a few seconds in which nothing happens but the ticks, which this task replies to;
//     and again with a window that wants no ticks, where nothing at all should wake it;
//   - a key press, sent with XTest, to its IDCMP_VANILLAKEY at the window's port;
//   - a job handed to the resting UI thread from this task (the way every blit goes).
// Presses and jobs come 20 ms apart, so that each finds the thread at rest.
// Usage: ui_wake_bench [--seconds N] [--count N]   (defaults 5 s, 100 presses and jobs)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/intuition/xtest_key.h"
#include "platform/exec/exec.h"
#include "platform/host_display/ui_thread.h"
#include "platform/intuition/intuition.h"
#include "tests/support/test_arena.h"
#include "tests/support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* why) {
    fprintf(stderr, "ui_wake_bench: %s\n", why);
    exit(1);
}

struct ThreadUse {
    double cpuSeconds;
    long sleeps;  // voluntary context switches
};

ThreadUse useOf(pid_t tid) {
    std::string dir = "/proc/self/task/" + std::to_string(tid);
    ThreadUse u{-1, -1};
    std::ifstream sched(dir + "/schedstat");
    unsigned long long ns;
    if (sched >> ns) u.cpuSeconds = static_cast<double>(ns) / 1e9;
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            u.sleeps = std::stol(line.substr(line.find(':') + 1));
    if (u.cpuSeconds < 0 || u.sleeps < 0)
        fail("cannot read the UI thread's figures in /proc/self/task");
    return u;
}

// Replies to everything at the port; the class of the last message taken (0 when none).
ULONG drain(Window* w) {
    ULONG last = 0;
    while (auto* m = reinterpret_cast<IntuiMessage*>(GetMsg(w->UserPort))) {
        last = m->Class;
        ReplyMsg(&m->ExecMessage);
    }
    return last;
}

void report(const char* what, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    printf("%-44s median %7.1f us  p99 %7.1f us  max %7.1f us  (%zu)\n", what, us[us.size() / 2],
           us[std::min(us.size() - 1, us.size() * 99 / 100)], us.back(), us.size());
}

void atRest(Window* w, pid_t ui, int seconds, const char* what) {
    ThreadUse a = useOf(ui);
    auto from = Clock::now(), end = from + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        drain(w);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ThreadUse b = useOf(ui);
    double elapsed = std::chrono::duration<double>(Clock::now() - from).count();
    printf("UI thread at rest %s over %.0f s: CPU %.3f %% of one core, %.1f wake-ups a second\n",
           what, elapsed, 100 * (b.cpuSeconds - a.cpuSeconds) / elapsed,
           static_cast<double>(b.sleeps - a.sleeps) / elapsed);
}

void keyPresses(Window* w, int count) {
    if (!openXTestKey()) fail("cannot send keys through XTest on the virtual display");
    std::vector<double> us;
    // The first press also makes SDL read the keyboard map: not counted.
    for (int i = -1; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        drain(w);
        auto pressed = Clock::now();
        sendXTestKey(true);
        for (bool seen = false; !seen;) {
            WaitPort(w->UserPort);
            seen = drain(w) == IDCMP_VANILLAKEY;
        }
        if (i >= 0)
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - pressed).count());
        sendXTestKey(false);
    }
    closeXTestKey();
    report("key press to its message at the port:", us);
}

void jobs(int count) {
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto handed = Clock::now();
        hostedui::call([] {});
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - handed).count());
    }
    report("an empty job on the resting UI thread:", us);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 5, count = 100;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && strcmp(argv[i], "--seconds") == 0) seconds = atoi(argv[++i]);
        else if (i + 1 < argc && strcmp(argv[i], "--count") == 0) count = atoi(argv[++i]);
        else fail("usage: ui_wake_bench [--seconds N] [--count N]");
    }
    if (seconds <= 0 || count <= 0) fail("--seconds and --count must be positive");
    if (useOwnVirtualDisplay().empty()) fail("Xvfb did not start");
    useOwnArena("ui-wake-bench");
    const TagItem tags[] = {{WA_Left, 0},
                            {WA_Top, 0},
                            {WA_Width, 640},
                            {WA_Height, 480},
                            {WA_IDCMP, IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE | IDCMP_CLOSEWINDOW |
                                           IDCMP_RAWKEY | IDCMP_VANILLAKEY | IDCMP_INTUITICKS},
                            {WA_ReportMouse, TRUE},
                            {WA_Activate, TRUE},
                            {TAG_DONE, 0}};
    Window* w = OpenWindowTagList(nullptr, tags);
    if (!w) fail("the window did not open");
    if (waitForViewableWindows(1).size() != 1) fail("the window never showed");
    pid_t ui = 0;
    hostedui::call([&] { ui = gettid(); });
    // The window's mapping and focus events come and go first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    drain(w);
    atRest(w, ui, seconds, "with ticks");
    keyPresses(w, count);
    jobs(count);
    CloseWindow(w);

    const TagItem quiet[] = {{WA_Width, 640},
                             {WA_Height, 480},
                             {WA_IDCMP, IDCMP_VANILLAKEY},
                             {WA_Activate, TRUE},
                             {TAG_DONE, 0}};
    w = OpenWindowTagList(nullptr, quiet);
    if (!w) fail("the window without ticks did not open");
    if (waitForViewableWindows(1).size() != 1) fail("the window without ticks never showed");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    drain(w);
    atRest(w, ui, seconds, "without ticks");
    CloseWindow(w);
    return 0;
}
