// A sleep that another thread may cut short: the feeding thread sleeps until its next block is
// due, unless it is told to stop or a capture has recorded another block's worth of frames.
#pragma once
#include <condition_variable>
#include <mutex>

struct WakeUp {
    std::mutex lock;  // never held while anything else is taken
    std::condition_variable changed;
    bool stop = false;
    bool woken = false;
};

// Ends the current (or next) sleep early.
inline void wakeUp(WakeUp& w) {
    {
        std::lock_guard<std::mutex> g(w.lock);
        w.woken = true;
    }
    w.changed.notify_one();
}
