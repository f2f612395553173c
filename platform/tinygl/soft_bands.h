// Filling a frame's triangles on several threads. The rows of the bitmap are dealt out in
// bands of kBandRows, band k to thread k mod n, so every pixel has one owner, which fills its
// triangles in the order they were drawn: the picture is the one a single thread makes.
// Used only where a frame is big enough to pay for waking the threads (threads shorten the
// frame but add to the CPU time it takes), with as many threads as the process may run on
// (its CPU affinity), at most kMaxBandThreads.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tinygl/soft_state.h"

namespace tinygl::soft {

constexpr int kBandRows = 32;
constexpr int kMaxBandThreads = 8;
// Frames of fewer pixels stay on one thread: up to 1920 x 1080 one thread fills a frame in a
// small part of its 1/15 s, and threads would add about half to the CPU time it takes (each
// sets up every triangle for its bands).
constexpr long kBandPixels = 2560L * 1440L;

// The helper threads (the drawing thread takes a share itself) and the job they share.
struct Bands {
    int threads = 1;  // sharing the rows, the drawing thread included
    std::vector<std::thread> helpers;
    std::mutex lock;
    std::condition_variable wake, done;
    uint64_t job = 0;  // counts jobs handed out; a helper runs each once
    int pending = 0;   // helpers still at the current job
    bool quit = false;
    Context* context = nullptr;
    std::vector<GLContextCounters> counts;

    ~Bands() {
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& t : helpers) t.join();
    }
};

// Threads for a bitmap of this size: null where one thread does.
std::unique_ptr<Bands> bandsFor(int width, int height);

// Fills every queued triangle and empties the queue; returns when all pixels are written.
void flush(Context& c);

}  // namespace tinygl::soft
