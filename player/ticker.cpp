/*
 * A thread sleeps on a condition variable until the armed deadline passes, then signals the task
 * once and disarms itself. armTicker and stopTicker change the shared state under the lock and
 * notify, which makes the loop in run look at it again. startTicker has to come first: it sets the
 * fields without the lock and clears any deadline.
 */
#include "player/ticker.h"

#include <chrono>

#include "player/playback_clock.h"

namespace {

// steady_clock is CLOCK_MONOTONIC here, the clock monotonicNs reads.
std::chrono::steady_clock::time_point toTimePoint(int64_t ns) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

void run(Ticker& t) {
    std::unique_lock<std::mutex> lock(t.lock);
    while (!t.stop) {
        if (t.deadlineNs == 0) {
            t.changed.wait(lock);
            continue;
        }
        int64_t deadline = t.deadlineNs;
        if (monotonicNs() < deadline) {
            t.changed.wait_until(lock, toTimePoint(deadline));
            continue;  // woken early or re-armed: look again
        }
        t.deadlineNs = 0;
        Signal(t.task, t.mask);
    }
}

}  // namespace

void startTicker(Ticker& t, Task* task, ULONG mask) {
    t.task = task;
    t.mask = mask;
    t.stop = false;
    t.deadlineNs = 0;
    t.thread = std::thread(run, std::ref(t));
}

void armTicker(Ticker& t, int64_t deadlineNs) {
    {
        std::lock_guard<std::mutex> lock(t.lock);
        if (t.deadlineNs == deadlineNs) return;
        // A stored 0 would mean that none is armed, so lower values are raised to 1.
        t.deadlineNs = deadlineNs < 1 ? 1 : deadlineNs;
    }
    t.changed.notify_one();
}

void stopTicker(Ticker& t) {
    {
        std::lock_guard<std::mutex> lock(t.lock);
        // Setting this under the lock keeps it from falling between run's test and its wait, where
        // the notification would be lost.
        t.stop = true;
    }
    t.changed.notify_one();
    if (t.thread.joinable()) t.thread.join();
}
