/*
 * Splits the filling of queued triangles among threads by bands of rows. bandsFor sets up the
 * helpers, or returns null where one thread should draw. flush publishes the queue as a numbered
 * job, fills share 0 on the calling thread, waits for the helpers, then adds up the counters and
 * empties the queue. The queue and states must stay unchanged while a job runs, as the threads
 * read them without the lock.
 */
#include "platform/tinygl/soft_bands.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/tinygl/soft_calls.h"
#include "platform/tinygl/soft_raster.h"

namespace tinygl::soft {

Context::~Context() = default;

void finish(Context& c) { flush(c); }

namespace {

// Counts the cores this process may run on, not those installed; a failed query gives 1, which
// leaves bandsFor without helpers.
int usableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return CPU_COUNT(&allowed);
}

// Thread `share` of the rows: every queued triangle, in its bands.
void fillShare(Context& c, int share, int threads, GLContextCounters& n) {
    Framebuffer& fb = c.fb;
    for (const QueuedTriangle& t : c.queue) {
        float top = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
        float bottom = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
        int first = std::max(0, static_cast<int>(std::floor(top)) - 1);
        int last = std::min(fb.height - 1, static_cast<int>(std::ceil(bottom)) + 1);
        if (first > last) continue;
        for (int band = first / kBandRows; band <= last / kBandRows; ++band) {
            // Each band belongs to one share: with 3 threads, share 1 takes bands 1, 4, 7. So no
            // row is filled by two threads, and overlapping triangles keep their queue order
            // within a band.
            if (band % threads != share) continue;
            fillTriangle(fb, c.states[t.state], n, t.v[0], t.v[1], t.v[2], band * kBandRows,
                         std::min(fb.height, (band + 1) * kBandRows));
        }
    }
}

void helper(Bands* b, int share) {
    uint64_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> hold(b->lock);
        // Comparing job numbers ignores spurious wakes, and lets a helper that was not yet waiting
        // at the notify still find the job.
        b->wake.wait(hold, [&] { return b->quit || b->job != seen; });
        if (b->quit) return;
        seen = b->job;
        Context* c = b->context;
        hold.unlock();
        fillShare(*c, share, b->threads, b->counts[share]);
        hold.lock();
        if (--b->pending == 0) b->done.notify_one();
    }
}

}  // namespace

std::unique_ptr<Bands> bandsFor(int width, int height) {
    int threads = std::min({usableCores(), kMaxBandThreads, (height + kBandRows - 1) / kBandRows});
    if (threads < 2 || static_cast<long>(width) * height < kBandPixels) return nullptr;
    auto b = std::make_unique<Bands>();
    b->threads = threads;
    b->counts.resize(threads);
    try {
        // Starts at 1 because the thread calling flush works as share 0.
        for (int share = 1; share < threads; ++share) b->helpers.emplace_back(helper, b.get(), share);
    } catch (const std::system_error&) {
        return nullptr;  // no threads to be had: the ones made end with b, one thread draws
    }
    return b;
}

void flush(Context& c) {
    if (c.queue.empty() || !c.bands) {
        c.queue.clear();
        c.states.clear();
        return;
    }
    Bands& b = *c.bands;
    for (GLContextCounters& n : b.counts) n = GLContextCounters{};
    {
        std::lock_guard<std::mutex> hold(b.lock);
        b.context = &c;
        b.pending = b.threads - 1;
        ++b.job;
    }
    b.wake.notify_all();
    fillShare(c, 0, b.threads, b.counts[0]);
    {
        std::unique_lock<std::mutex> hold(b.lock);
        // Clearing the queue before pending reaches 0 would pull triangles from under the helpers.
        b.done.wait(hold, [&] { return b.pending == 0; });
    }
    for (const GLContextCounters& n : b.counts) {
        c.counters.trianglesDrawn += n.trianglesDrawn;
        c.counters.pixelsCovered += n.pixelsCovered;
        c.counters.pixelsWritten += n.pixelsWritten;
        c.counters.texelLookups += n.texelLookups;
    }
    c.queue.clear();
    c.states.clear();
}

}  // namespace tinygl::soft
