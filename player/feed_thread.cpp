#include "player/feed_thread.h"

#include <algorithm>
#include <chrono>

#include "audio/playback_clock.h"

namespace {

// steady_clock is CLOCK_MONOTONIC here, the clock monotonicNs reads.
std::chrono::steady_clock::time_point toTimePoint(int64_t ns) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// One pass: returns when to come again.
int64_t feedOnce(PlayerState& s, int64_t now, bool& finishedNow) {
    std::lock_guard<std::mutex> g(s.lock);
    Playback& p = *s.playback;
    bool wasFinished = p.finished;
    pumpPlayback(p, now);
    finishedNow = p.finished && !wasFinished;
    if (feedBlock(s.feeder, p.ring, heardPosition(p.output, now))) {
        applyLevelGain(s.gain, currentBlock(s.feeder), BLOCK_FRAMES, p.output.rate);
        publishBlock(s.server, currentBlock(s.feeder));
    }
    if (s.titlesShown != p.titleChanges) {
        s.titlesShown = p.titleChanges;
        publishTitle(s.server, p.title);
    }
    int64_t wake = now + EVENT_PERIOD_NS;
    uint64_t next = static_cast<uint64_t>(nextBlockStart(s.feeder));
    // A capture's next block not recorded to its end yet: its arrival wakes us.
    bool arrivalWakes = p.output.captured &&
                        next + BLOCK_FRAMES > p.ring.written.load(std::memory_order_relaxed) &&
                        sourceAwaits(p.source, next + BLOCK_FRAMES - p.sourceStart, now);
    if (!p.finished && !arrivalWakes)
        wake = std::min(wake, timeWhenHeard(p.output, static_cast<int64_t>(next), now));
    // Never spin: a moment already reached is looked at again half a millisecond on.
    return std::max(wake, now + 500000);
}

void run(FeedThread& t, PlayerState& s) {
    int64_t lastEvent = monotonicNs();
    for (;;) {
        {
            std::lock_guard<std::mutex> g(t.wake.lock);
            if (t.wake.stop) break;
        }
        // The wake lock is not held here: a capture's thread takes it to wake this one while
        // it holds its own lock, which feeding takes too.
        int64_t now = monotonicNs();
        bool finishedNow = false;
        int64_t wake = feedOnce(s, now, finishedNow);
        if (finishedNow || now - lastEvent >= EVENT_PERIOD_NS) {
            lastEvent = now;
            Signal(t.mainTask, t.eventMask);
        }
        std::unique_lock<std::mutex> lock(t.wake.lock);
        t.wake.changed.wait_until(lock, toTimePoint(wake),
                                  [&] { return t.wake.stop || t.wake.woken; });
        t.wake.woken = false;
    }
}

}  // namespace

void startFeedThread(FeedThread& t, PlayerState& s, Task* mainTask, ULONG eventMask) {
    t.mainTask = mainTask;
    t.eventMask = eventMask;
    {
        std::lock_guard<std::mutex> g(t.wake.lock);
        t.wake.stop = false;
    }
    t.thread = std::thread(run, std::ref(t), std::ref(s));
}

void stopFeedThread(FeedThread& t) {
    {
        std::lock_guard<std::mutex> g(t.wake.lock);
        t.wake.stop = true;
    }
    t.wake.changed.notify_one();
    if (t.thread.joinable()) t.thread.join();
}
