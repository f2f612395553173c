// The UI thread: the one thread that owns SDL. It initialises SDL video, runs the jobs that
// tasks hand to it and hands the window system's events to intuition, which makes its
// messages of them. Platform-only.
#pragma once
#include <functional>

struct SDL_Window;

namespace hostedui {

// What the events' taker says after a round: when it wants the next one and where events
// arrive from.
struct PumpOutcome {
    int millisToNextTurn;  // 0: at once; -1: only when an event or a job comes
    SDL_Window* watch;     // an open window whose connection brings the events; null: none open
};
// Sets the routine the UI thread calls after every round of jobs, on the UI thread, to take
// the pending events. Until it is set the thread only runs jobs. Any thread.
void takeEventsWith(PumpOutcome (*pump)());

// Starts the UI thread on first use. True when SDL video is up (a display is there).
bool available();

// Runs `job` on the UI thread and returns when it has run; on the UI thread itself it runs at
// once. False (job not run) when there is no display.
bool call(const std::function<void()>& job);

// True on the UI thread.
bool onUiThread();

// Stops the UI thread and SDL (windows still open vanish); later calls find no display.
// At the end of the program, before exec's teardown.
void stopUiThread();

}  // namespace hostedui
