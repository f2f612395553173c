// Wakes the player's main task at a chosen moment of the monotonic clock, by signalling it:
// exec's Wait has no time-out, so a small thread does the sleeping.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/exec/exec.h"

struct Ticker {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    int64_t deadlineNs = 0;  // 0: none armed
    bool stop = false;
    Task* task = nullptr;
    ULONG mask = 0;
};

void startTicker(Ticker& ticker, Task* task, ULONG mask);
// Signals the task with the mask once the monotonic clock reaches `deadlineNs` (replacing an
// earlier deadline that has not passed yet).
void armTicker(Ticker& ticker, int64_t deadlineNs);
void stopTicker(Ticker& ticker);
