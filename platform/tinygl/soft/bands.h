// Filling a frame a band of rows at a time, where its colour and depth buffers are more than
// the cache holds. The frame's clears and triangles then wait in the queue until its pixels
// are needed (the end of the frame, a line or point, a texture's change); then each band is
// cleared and filled in turn, so its rows stay in the core's cache for the whole of its
// filling, instead of the clear passing once over the whole bitmap and the triangles bringing
// every row back from memory. Every pixel has one band, which fills its triangles in the order
// they were drawn: the picture is the one the bitmap filled whole would have. A smaller frame
// is filled as it is drawn, which costs fewer instructions: queueing the triangles and setting
// up again those that reach across bands costs more than its few misses.
//
// Where a frame is big enough to pay for waking threads (they shorten the frame but add to
// the CPU time it takes), band k goes to thread k mod n, with as many threads as the process
// may run on (its CPU affinity), at most kMaxBandThreads.
#pragma once
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/tinygl/soft/state.h"

namespace tinygl::soft {

constexpr int kMaxBandThreads = 8;
// Threads share a frame in bands of this many rows; one thread takes bands of about
// kBandBytes of colour and depth (at least kBandRows rows). A band stays in the cache for its
// filling, and the fewer the bands, the fewer triangles reaching across two are set up twice:
// at 1920 x 1080 on a core of 512 KB, bands of 2 MB fill a frame about 4 % quicker than bands
// of 1 MB, and bands of 512 KB, which that core's own cache holds, 5 % slower.
constexpr int kBandRows = 32;
constexpr long kBandBytes = 1L << 21;
// Up to this many bytes of colour and depth, a frame on one thread is filled as it is drawn:
// 640 x 480 takes 2.4 MB, 1280 x 720 7.4 MB (about as fast either way), 1920 x 1080 16.6 MB
// (a quarter faster in bands, at 15 frames a second).
constexpr long kWholeFrameBytes = 8L << 20;
// Frames of fewer pixels stay on one thread: up to 1920 x 1080 one thread fills a frame in a
// small part of its 1/15 s, and threads would add about half to the CPU time it takes (each
// sets up every triangle for its bands).
constexpr long kBandPixels = 2560L * 1440L;

// The helper threads (the drawing thread takes a share itself) and the job they share.
struct Bands {
    int threads = 1;       // sharing the rows, the drawing thread included
    int rows = kBandRows;  // per band
    // The queue's entries that reach into each band, in the order they were drawn.
    std::vector<std::vector<uint32_t>> bins;
    // Per band, the columns whose depth may differ from a clear's since the band's depth was
    // last cleared (first > last: none): a clear of depth writes only those. The landscape
    // leaves most of the sky's depth as cleared, and clearing is much of a big frame's time.
    struct Columns {
        int first, last;
    };
    static constexpr Columns kNoColumns = {INT_MAX, -1};  // any columns widen it to theirs
    std::vector<Columns> depthWritten;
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

// The bands of a bitmap of this size, with threads where it is big enough; null where it is
// filled as it is drawn.
std::unique_ptr<Bands> bandsFor(int width, int height);

// Clears and fills every queued entry and empties the queue; returns when all pixels are
// written.
void flush(Context& c);

// Depth was written outside the bands' filling (a line or a point): every band's may differ.
void depthWrittenAnywhere(Context& c);

}  // namespace tinygl::soft
