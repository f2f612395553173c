#include "platform/intuition/ui_thread.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
    std::thread thread;
    std::thread::id threadId;
};

UiState* state;
std::once_flag startOnce;
std::mutex stopLock;

// How long the loop sleeps when nothing is queued: the latency of input delivery.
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
    bool up = desktopThere() && SDL_Init(SDL_INIT_VIDEO) == 0;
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

    std::unique_lock<std::mutex> held(s->lock);
    while (!s->stop) {
        runJobs(s, held);
        held.unlock();
        pumpInput();
        held.lock();
        if (s->jobs.empty() && !s->stop) s->wake.wait_for(held, kPumpInterval);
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
    s->wake.notify_all();
    s->finished.wait(held, [&job] { return job.done; });
    return true;
}

}  // namespace hostedui

// Called by Exit before exec's teardown: the UI thread stops touching the arena, SDL ends.
void intuitionHostedTeardown() { hostedui::stopUiThread(); }
