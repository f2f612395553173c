// The player's stream of stereo frames: one ring that the source fills, the audio output
// drains and the block feeder reads back from. Positions count frames from the start of the
// run and never wrap; the ring keeps the last RING_FRAMES of them.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

struct StereoFrame {
    int16_t left;
    int16_t right;
};

constexpr uint32_t RING_FRAMES = 1u << 17;  // about 3 s at 44.1 kHz

struct FrameRing {
    std::vector<StereoFrame> frames = std::vector<StereoFrame>(RING_FRAMES);
    // Frames [0, written) have been put. Stored with release after the frames themselves,
    // so that the audio thread that loads it with acquire sees them.
    std::atomic<uint64_t> written{0};
};

// Appends n frames (the caller keeps the frames it still needs within the ring's span).
void ringWrite(FrameRing& ring, const StereoFrame* frames, uint32_t n);
// Appends n frames of silence.
void ringWriteSilence(FrameRing& ring, uint32_t n);
// Copies frames [position, position + n); frames not yet written come out as silence.
void ringRead(const FrameRing& ring, uint64_t position, StereoFrame* out, uint32_t n);
