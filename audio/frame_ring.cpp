/*
 * Maps absolute stream positions onto the ring's slots by taking them modulo RING_FRAMES. The
 * write functions load the count relaxed, which relies on a single writing thread, and publish the
 * new count only once the frames are in place.
 */
#include "audio/frame_ring.h"

#include <algorithm>

void ringWrite(FrameRing& ring, const StereoFrame* frames, uint32_t n) {
    uint64_t at = ring.written.load(std::memory_order_relaxed);
    for (uint32_t done = 0; done < n;) {
        uint32_t slot = static_cast<uint32_t>((at + done) % RING_FRAMES);
        // A span crossing the end of the array is split: 5 frames at slot 131070 go as 2 there and
        // 3 from slot 0.
        uint32_t run = std::min(n - done, RING_FRAMES - slot);
        std::copy(frames + done, frames + done + run, ring.frames.begin() + slot);
        done += run;
    }
    ring.written.store(at + n, std::memory_order_release);
}

void ringWriteSilence(FrameRing& ring, uint32_t n) {
    uint64_t at = ring.written.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i) ring.frames[(at + i) % RING_FRAMES] = StereoFrame{0, 0};
    ring.written.store(at + n, std::memory_order_release);
}

void ringRead(const FrameRing& ring, uint64_t position, StereoFrame* out, uint32_t n) {
    uint64_t written = ring.written.load(std::memory_order_acquire);
    // The test comes first because the unsigned difference would wrap for a position past the
    // count.
    uint32_t present = position >= written
                           ? 0
                           : static_cast<uint32_t>(std::min<uint64_t>(n, written - position));
    for (uint32_t done = 0; done < present;) {
        uint32_t slot = static_cast<uint32_t>((position + done) % RING_FRAMES);
        uint32_t run = std::min(present - done, RING_FRAMES - slot);
        std::copy(ring.frames.begin() + slot, ring.frames.begin() + slot + run, out + done);
        done += run;
    }
    std::fill(out + present, out + n, StereoFrame{0, 0});
}
