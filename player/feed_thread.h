// The player's feeding thread: it sleeps until the next block of the stream reaches the
// listener, then keeps the stream filled and moves the visualiser's sample pointer on. One
// wake-up per block. The main task serves the port; the two share PlayerState under its
// lock, and the thread signals the main task now and then (for its time-outs and liveness
// checks) and when the playlist has played.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "audio/block_feeder.h"
#include "audio/wake_up.h"
#include "platform/exec/exec.h"
#include "player/level_gain.h"
#include "player/playback.h"
#include "player/port_server.h"

struct PlayerState {
    std::mutex lock;
    PortServer server;
    BlockFeeder feeder;
    LevelGain gain;  // applied to each block before it is lent
    Playback* playback = nullptr;
    unsigned titlesShown = 0;
};

struct FeedThread {
    std::thread thread;
    WakeUp wake;  // its stop, and a capture's news
    Task* mainTask = nullptr;
    ULONG eventMask = 0;  // sent to the main task every EVENT_PERIOD and when playing ends
};

constexpr int64_t EVENT_PERIOD_NS = 100 * 1000000LL;

void startFeedThread(FeedThread& thread, PlayerState& state, Task* mainTask, ULONG eventMask);
void stopFeedThread(FeedThread& thread);
