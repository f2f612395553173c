#include "platform/intuition/ui_thread.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/intuition/display_modes.h"
#include "platform/intuition/input_delivery.h"

namespace hostedui {
namespace {

struct Job {
    const std::function<void()>* work;
    bool done = false;
};

// Heap-held and never destroyed: the thread may still run while static destructors do.
struct UiState {
    std::mutex lock;
    std::condition_variable wake;      // the UI thread: a job is queued or stop asked
    std::condition_variable finished;  // callers: a job has run
    std::deque<Job*> jobs;
    bool ready = false;
    std::atomic<bool> up{false};  // SDL video initialised
    bool stop = false;
    // The UI thread waits inside SDL for the window system; a job or the stop request
    // then wakes it with an event of its own.
    bool waitsInSdl = false;
    std::thread thread;
    std::thread::id threadId;
};

UiState* state;
std::once_flag startOnce;
std::mutex stopLock;

// Where SDL cannot wait for the window system (a video driver without it), the loop looks
// for events this often: the latency of input delivery there.
constexpr auto kPumpInterval = std::chrono::milliseconds(4);

void runJobs(UiState* s, std::unique_lock<std::mutex>& held) {
    while (!s->jobs.empty()) {
        Job* job = s->jobs.front();
        s->jobs.pop_front();
        held.unlock();
        (*job->work)();
        held.lock();
        job->done = true;
        s->finished.notify_all();
    }
}

// Ends the UI thread's wait inside SDL, if it waits there. With `s->lock` held, so that SDL
// is still up.
void wakeFromSdl(UiState* s) {
    if (!s->waitsInSdl) return;
    s->waitsInSdl = false;  // one event wakes it; later callers need none
    SDL_Event e{};
    e.type = SDL_USEREVENT;  // input delivery passes it by
    SDL_PushEvent(&e);
}

// Drivers whose event wait sleeps on the window system's connection and that an event pushed
// from another thread wakes. SDL's wait on others polls every millisecond.
bool driverWaits() {
    const char* d = SDL_GetCurrentVideoDriver();
    return d && (strcmp(d, "x11") == 0 || strcmp(d, "wayland") == 0);
}

// Sleeps until there is something to do: an event, a job, the stop request or a tick due.
// Called and returns with `s->lock` held.
void sleepUntilNeeded(UiState* s, std::unique_lock<std::mutex>& held, bool sdlWaits) {
    int tickIn = millisToNextTick();
    if (tickIn == 0) return;
    if (!windowsOpen()) {
        // SDL waits on a window of its own; without one its wait would poll. Nothing but a
        // job comes then (no window, no input, no tick).
        s->wake.wait(held);
    } else if (sdlWaits) {
        s->waitsInSdl = true;
        held.unlock();
        SDL_WaitEventTimeout(nullptr, tickIn);  // the event stays queued for pumpInput
        held.lock();
        s->waitsInSdl = false;
    } else {
        auto interval = tickIn < 0 ? kPumpInterval : std::min(kPumpInterval, std::chrono::milliseconds(tickIn));
        s->wake.wait_for(held, interval);
    }
}

bool named(const char* variable) {
    const char* v = getenv(variable);
    return v && *v;
}

// A desktop to show windows on: an X or Wayland display, or a video driver chosen by hand.
bool desktopThere() { return named("DISPLAY") || named("WAYLAND_DISPLAY") || named("SDL_VIDEODRIVER"); }

void uiMain(UiState* s) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The desktop keeps running its screen saver and compositor as it likes.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Ctrl-C and SIGTERM stay with the start-up code, which turns them into SIGBREAKF_CTRL_C.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The click that activates a window reaches it, as intuition delivers it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The desktop named, and no other: never a silent fall-back to an invisible driver.
    if (!named("SDL_VIDEODRIVER")) {
        if (named("DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (named("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    bool up = desktopThere() && SDL_Init(SDL_INIT_VIDEO) == 0;
    if (desktopThere() && !up) fprintf(stderr, "intuition: cannot reach the desktop: %s\n", SDL_GetError());
    if (up) loadDisplayModes();
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->up = up;
        s->ready = true;
    }
    s->finished.notify_all();
    if (!up) return;
    // Characters come from the keys themselves; no input method may swallow a key press.
    SDL_StopTextInput();
    bool sdlWaits = driverWaits();

    std::unique_lock<std::mutex> held(s->lock);
    while (!s->stop) {
        runJobs(s, held);
        held.unlock();
        pumpInput();
        held.lock();
        if (s->jobs.empty() && !s->stop) sleepUntilNeeded(s, held, sdlWaits);
    }
    runJobs(s, held);
    held.unlock();
    SDL_Quit();
}

UiState* started() {
    std::call_once(startOnce, [] {
        UiState* s = new UiState;
        s->thread = std::thread(uiMain, s);
        s->threadId = s->thread.get_id();
        {
            std::unique_lock<std::mutex> held(s->lock);
            s->finished.wait(held, [s] { return s->ready; });
        }
        if (!s->up) {
            s->thread.join();
        } else {
            atexit(hostedui::stopUiThread);
        }
        state = s;
    });
    return state;
}

}  // namespace

void stopUiThread() {
    std::lock_guard<std::mutex> once(stopLock);
    UiState* s = state;
    if (!s || !s->thread.joinable()) return;
    if (std::this_thread::get_id() == s->threadId) return;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->stop = true;
        wakeFromSdl(s);
    }
    s->wake.notify_all();
    s->thread.join();
    s->up = false;
}

bool available() { return started()->up; }

bool onUiThread() {
    UiState* s = state;
    return s && s->up && std::this_thread::get_id() == s->threadId;
}

bool call(const std::function<void()>& work) {
    UiState* s = started();
    if (!s->up) return false;
    if (std::this_thread::get_id() == s->threadId) {
        work();
        return true;
    }
    Job job{&work};
    std::unique_lock<std::mutex> held(s->lock);
    if (s->stop) return false;
    s->jobs.push_back(&job);
    wakeFromSdl(s);
    s->wake.notify_all();
    s->finished.wait(held, [&job] { return job.done; });
    return true;
}

}  // namespace hostedui

// Called by Exit before exec's teardown: the UI thread stops touching the arena, SDL ends.
void intuitionHostedTeardown() { hostedui::stopUiThread(); }
