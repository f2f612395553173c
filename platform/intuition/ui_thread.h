// The UI thread: the one thread that owns SDL. It initialises SDL video, runs the jobs that
// tasks hand to it, pumps the window system's events and sends IntuiMessages. Platform-only.
#pragma once
#include <functional>

namespace hostedui {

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
