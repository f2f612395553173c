#include "platform/tinygl/soft/bands.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/host_display/shown_pixels.h"
#include "platform/tinygl/soft/calls.h"
#include "platform/tinygl/soft/raster.h"

namespace tinygl::soft {

Context::~Context() = default;

void finish(Context& c) {
    flush(c);
    if (c.samples.target) {
        awaitShownPixels(c.samples.target);
        resolveRows(c.samples, c.fb.width, 0, c.fb.height);
    }
    // The frame may be shown now: the next batch looks again whether it is still being read.
    c.batchStale = true;
}

namespace {

int usableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return CPU_COUNT(&allowed);
}

// The rows whose pixel centres an entry may reach: those from its top to its bottom, with a
// margin for its corners' snapping to 1/256 of a pixel; empty (first > last) where it lies
// off the bitmap.
struct RowRange {
    int first, last;
};

RowRange rowsOf(const QueuedShape& e, int height) {
    if (e.kind == Queued::clear) return {0, height - 1};
    const int corners = e.kind == Queued::cell ? 4 : 3;
    float top = e.v[0].y, bottom = e.v[0].y;
    for (int k = 1; k < corners; ++k) {
        top = std::min(top, e.v[k].y);
        bottom = std::max(bottom, e.v[k].y);
    }
    constexpr float kMargin = 1.0f / 64;
    const float first = std::ceil(top - 0.5f - kMargin), last = std::floor(bottom - 0.5f + kMargin);
    // Not a number fails the first test: such corners reach no row.
    if (!(first <= last) || last < 0 || first >= static_cast<float>(height)) return {0, -1};
    return {first < 0 ? 0 : static_cast<int>(first),
            last >= static_cast<float>(height) ? height - 1 : static_cast<int>(last)};
}

// Deals the queue's entries out to the bands they reach.
void sortIntoBands(Context& c, Bands& b) {
    for (std::vector<uint32_t>& bin : b.bins) bin.clear();
    const uint32_t count = static_cast<uint32_t>(c.queue.size());
    for (uint32_t i = 0; i < count; ++i) {
        const RowRange r = rowsOf(c.queue[i], c.fb.height);
        if (r.first > r.last) continue;
        for (int band = r.first / b.rows; band <= r.last / b.rows; ++band)
            b.bins[band].push_back(i);
    }
}

// The columns an entry may write, with a pixel to spare on each side for the corners'
// snapping; empty where it lies off the bitmap.
Bands::Columns columnsOf(const QueuedShape& e, int width) {
    const int corners = e.kind == Queued::cell ? 4 : 3;
    float left = e.v[0].x, right = e.v[0].x;
    for (int k = 1; k < corners; ++k) {
        left = std::min(left, e.v[k].x);
        right = std::max(right, e.v[k].x);
    }
    // Not a number fails the first test: such corners reach no column.
    if (!(left <= right) || right < -1.0f || left > static_cast<float>(width) + 1.0f)
        return Bands::kNoColumns;
    return {left < 1.0f ? 0 : static_cast<int>(left) - 1,
            right >= static_cast<float>(width - 2) ? width - 1 : static_cast<int>(right) + 1};
}

// The rows [rowBegin, rowEnd) of one entry; `written`: the columns of the band whose depth
// may differ from a clear's.
void fillEntry(Context& c, const QueuedShape& e, int rowBegin, int rowEnd, GLContextCounters& n,
               Bands::Columns& written) {
    if (e.kind == Queued::clear) {
        if (e.state & GL_COLOR_BUFFER_BIT)
            clearRows(c.fb, GL_COLOR_BUFFER_BIT, e.colour, rowBegin, rowEnd);
        if (e.state & GL_DEPTH_BUFFER_BIT) {
            if (written.first <= written.last)
                clearDepthColumns(c.fb, written.first, written.last, rowBegin, rowEnd);
            written = Bands::kNoColumns;
        }
        return;
    }
    const DrawState& d = c.states[e.state];
    if (d.depthTest) {
        const Bands::Columns reached = columnsOf(e, c.fb.width);
        written.first = std::min(written.first, reached.first);
        written.last = std::max(written.last, reached.last);
    }
    if (e.kind == Queued::triangle)
        fillTriangle(c.fb, d, n, e.v[0], e.v[1], e.v[2], rowBegin, rowEnd);
    else fillCell(c.fb, d, n, e.v[0], e.v[1], e.v[2], e.v[3], rowBegin, rowEnd);
}

// Thread `share` of the bands: each band's entries, in the order they were drawn.
void fillShare(Context& c, int share, int threads, GLContextCounters& n) {
    Bands& b = *c.bands;
    for (size_t band = static_cast<size_t>(share); band < b.bins.size();
         band += static_cast<size_t>(threads)) {
        const int rowBegin = static_cast<int>(band) * b.rows,
                  rowEnd = std::min(c.fb.height, rowBegin + b.rows);
        for (uint32_t i : b.bins[band])
            fillEntry(c, c.queue[i], rowBegin, rowEnd, n, b.depthWritten[band]);
    }
}

void helper(Bands* b, int share) {
    uint64_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> hold(b->lock);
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
    auto b = std::make_unique<Bands>();
    int threads = std::min({usableCores(), kMaxBandThreads, (height + kBandRows - 1) / kBandRows});
    if (threads < 2 || static_cast<long>(width) * height < kBandPixels) {
        if (static_cast<long>(width) * height * 8 <= kWholeFrameBytes) return nullptr;
        threads = 1;
        const long rowBytes = std::max(1L, static_cast<long>(width) * 8);
        b->rows = std::max(kBandRows, static_cast<int>(kBandBytes / rowBytes) / 8 * 8);
    }
    b->bins.resize(static_cast<size_t>((height + b->rows - 1) / b->rows));
    // A new depth buffer holds anything: the first clear writes all of it.
    b->depthWritten.assign(b->bins.size(), Bands::Columns{0, width - 1});
    b->threads = threads;
    b->counts.resize(static_cast<size_t>(threads));
    try {
        for (int share = 1; share < threads; ++share)
            b->helpers.emplace_back(helper, b.get(), share);
    } catch (const std::system_error&) {
        // No threads to be had: the ones made end with this set of bands, one thread draws.
        auto alone = std::make_unique<Bands>();
        alone->rows = b->rows;
        alone->bins.resize(b->bins.size());
        alone->counts.resize(1);
        return alone;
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
    sortIntoBands(c, b);
    if (b.threads == 1) {
        fillShare(c, 0, 1, c.counters);
    } else {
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
            b.done.wait(hold, [&] { return b.pending == 0; });
        }
        for (const GLContextCounters& n : b.counts) {
            c.counters.trianglesDrawn += n.trianglesDrawn;
            c.counters.pixelsCovered += n.pixelsCovered;
            c.counters.pixelsWritten += n.pixelsWritten;
            c.counters.texelLookups += n.texelLookups;
            c.counters.cellsInOnePass += n.cellsInOnePass;
        }
    }
    c.queue.clear();
    c.states.clear();
}

void depthWrittenAnywhere(Context& c) {
    if (c.bands)
        c.bands->depthWritten.assign(c.bands->bins.size(), Bands::Columns{0, c.fb.width - 1});
}

}  // namespace tinygl::soft
