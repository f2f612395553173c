#include "platform/host_display/ui_thread.h"

#include <SDL2/SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host_display/display_modes.h"
#include "platform/host_display/wayland_wait.h"
#include "platform/host_display/x11_image.h"
#include "platform/host_display/x11_wait.h"

namespace hostedui {
namespace {

// Where the UI thread sleeps until the window system has something for it: nowhere (it
// looks now and then), on the X or Wayland connection beside our descriptor, or in SDL's own
// wait.
enum class Sleep { none, onX, onWayland, inSdl };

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
    // Where the UI thread sleeps now, for a job or the stop request to wake it there.
    Sleep sleeping = Sleep::none;
    int wakeFd = -1;  // an eventfd: written to end a sleep on the X or Wayland connection
    std::thread thread;
    std::thread::id threadId;
};

UiState* state;
std::once_flag startOnce;
std::atomic<PumpOutcome (*)()> eventPump{nullptr};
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

// Ends the UI thread's sleep, wherever it sleeps. With `s->lock` held, so that SDL and the
// descriptor are still there.
void wakeUiThread(UiState* s) {
    Sleep was = s->sleeping;
    s->sleeping = Sleep::none;  // one wake-up is enough; later callers need none
    if (was == Sleep::onX || was == Sleep::onWayland) {
        uint64_t one = 1;
        if (write(s->wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
            fprintf(stderr, "intuition: cannot wake the UI thread: %s\n", strerror(errno));
    } else if (was == Sleep::inSdl) {
        SDL_Event e{};
        e.type = SDL_USEREVENT;  // input delivery passes it by
        SDL_PushEvent(&e);
    }
    s->wake.notify_all();
}

Sleep sleepPlace(int wakeFd) {
    const char* d = SDL_GetCurrentVideoDriver();
    if (d && strcmp(d, "x11") == 0 && wakeFd >= 0) return Sleep::onX;
    if (d && strcmp(d, "wayland") == 0 && wakeFd >= 0) return Sleep::onWayland;
    // SDL's wait sleeps on Wayland's connection too, woken from another thread through the
    // compositor; on other drivers it would look every millisecond.
    if (d && strcmp(d, "wayland") == 0) return Sleep::inSdl;
    return Sleep::none;
}

// The events taken, and what their taker wants next.
PumpOutcome pumpEvents() {
    PumpOutcome (*pump)() = eventPump.load();
    return pump ? pump() : PumpOutcome{-1, nullptr};
}

// Sleeps until there is something to do: an event, a job, the stop request or a tick due.
// Called and returns with `s->lock` held.
void sleepUntilNeeded(UiState* s, std::unique_lock<std::mutex>& held, Sleep place,
                      const PumpOutcome& next) {
    int tickIn = next.millisToNextTurn;
    if (tickIn == 0) return;
    SDL_Window* window = next.watch;
    if (!window) {
        // Without a window nothing comes but a job: no input, no tick (and SDL's wait
        // would look every millisecond).
        s->wake.wait(held);
        return;
    }
    bool slept = false;
    if (place != Sleep::none) {
        s->sleeping = place;
        held.unlock();
        if (place == Sleep::onX || place == Sleep::onWayland) {
            slept = place == Sleep::onX ? x11WaitForInput(window, s->wakeFd, tickIn)
                                        : waylandWaitForInput(window, s->wakeFd, tickIn);
            uint64_t count;
            if (read(s->wakeFd, &count, sizeof count) < 0 && errno != EAGAIN)
                fprintf(stderr, "intuition: the UI thread's wake-up cannot be read: %s\n",
                        strerror(errno));
        } else {
            SDL_WaitEventTimeout(nullptr, tickIn);  // the event stays queued for pumpInput
            slept = true;
        }
        held.lock();
        s->sleeping = Sleep::none;
    }
    if (!slept) {
        auto interval = tickIn < 0 ? kPumpInterval
                                   : std::min(kPumpInterval, std::chrono::milliseconds(tickIn));
        s->wake.wait_for(held, interval, [s] { return !s->jobs.empty() || s->stop; });
    }
}

bool named(const char* variable) {
    const char* v = getenv(variable);
    return v && *v;
}

// A desktop to show windows on: an X or Wayland display, or a video driver chosen by hand.
bool desktopThere() {
    return named("DISPLAY") || named("WAYLAND_DISPLAY") || named("SDL_VIDEODRIVER");
}

void uiMain(UiState* s) {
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
        if (named("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (named("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    // SDL's window surface is its own pixels, never a texture of a GL renderer: SDL loads no
    // GL of its own. Wayland's driver has no such surface; there our own buffers stand in.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    bool up = desktopThere() && SDL_Init(SDL_INIT_VIDEO) == 0;
    if (desktopThere() && !up)
        fprintf(stderr, "intuition: cannot reach the desktop: %s\n", SDL_GetError());
    if (up) loadDisplayModes();
    // SDL makes every Wayland window an EGL window, loading its GL with the first and
    // unloading it with the last. Held for the whole run, it is loaded once: a display switch,
    // which closes the only window before it opens the next, does not unload Mesa and start it
    // again.
    const char* current = up ? SDL_GetCurrentVideoDriver() : nullptr;
    bool holdsGl = current && strcmp(current, "wayland") == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    int wakeFd = up ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (up && wakeFd < 0)
        fprintf(stderr, "intuition: no eventfd (%s): looking for events every few ms\n",
                strerror(errno));
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->wakeFd = wakeFd;
        s->up = up;
        s->ready = true;
    }
    s->finished.notify_all();
    if (!up) return;
    // Characters come from the keys themselves; no input method may swallow a key press.
    SDL_StopTextInput();
    Sleep place = sleepPlace(s->wakeFd);

    std::unique_lock<std::mutex> held(s->lock);
    while (!s->stop) {
        runJobs(s, held);
        held.unlock();
        PumpOutcome next = pumpEvents();
        held.lock();
        if (s->jobs.empty() && !s->stop) sleepUntilNeeded(s, held, place, next);
    }
    runJobs(s, held);
    held.unlock();
    if (holdsGl) SDL_GL_UnloadLibrary();
    SDL_Quit();
    if (s->wakeFd >= 0) close(s->wakeFd);
    s->wakeFd = -1;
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

void takeEventsWith(PumpOutcome (*pump)()) { eventPump = pump; }

void stopUiThread() {
    std::lock_guard<std::mutex> once(stopLock);
    UiState* s = state;
    if (!s || !s->thread.joinable()) return;
    if (std::this_thread::get_id() == s->threadId) return;
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->stop = true;
        wakeUiThread(s);
    }
    s->thread.join();
    s->up = false;
    closePictureServers();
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
    wakeUiThread(s);
    s->finished.wait(held, [&job] { return job.done; });
    return true;
}

}  // namespace hostedui
