// The player's output: the sound card through SDL2 audio when there is one (and the player is
// not muted), otherwise a silent output paced by the monotonic clock. Either way it drains the
// frame ring at the source's rate and says which frame the listener hears now. For a capture,
// which the desktop plays already, it plays nothing and follows the capture's own clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "audio/frame_ring.h"
#include "audio/playback_clock.h"

struct AudioOutput {
    FrameRing* ring = nullptr;
    bool wantSound = true;          // false with --mute
    int64_t extraDelayNs = 0;       // --delay: latency beyond the device's own buffering
    uint32_t wantBufferFrames = 0;  // --buffer: frames per callback; 0 for about 10 ms
    bool toldNoDevice = false;      // the "no sound device" note is given once

    // The open output.
    bool open = false;
    uint32_t device = 0;    // SDL device id; 0 when pacing in silence
    bool captured = false;  // following a capture's clock (through `mark`)
    std::string driver;     // SDL's audio driver, when a device is open
    int rate = 0;
    uint32_t bufferFrames = 0;  // frames per callback
    int64_t latencyFrames = 0;  // frames buffered between the callback and the listener

    // Shared with SDL's audio thread.
    std::mutex markLock;
    CallbackMark mark = {};
    std::atomic<uint64_t> consumed{0};  // frames taken from the ring
    std::atomic<uint64_t> underruns{0};

    PaceClock pace = {};
    int64_t lastHeard = -1;
};

// Opens the output at `rate`, continuing from the ring position consumed so far. Tries the
// sound card first when wanted. Messages (the one "no sound device" note) go to stderr.
void openOutput(AudioOutput& out, int rate, int64_t nowNs);
void closeOutput(AudioOutput& out);
// Opens the output for a capture at `rate`: nothing is played; the position is what
// followCapture last said.
void openCapturedOutput(AudioOutput& out, int rate, int64_t nowNs);
// For a captured output: the ring holds frames up to `written`, whole blocks up to `complete`,
// and the listener heard ring frame `heard` at `atNs` (the latency to allow for, --delay
// included, is worked out here). The position never enters a block not recorded to its end.
void followCapture(AudioOutput& out, uint64_t written, uint64_t complete, int64_t heard,
                   int64_t atNs);

// The frame the listener hears now (never going back); -1 before anything has sounded.
int64_t heardPosition(AudioOutput& out, int64_t nowNs);
// The frames the output has taken from the ring.
uint64_t consumedPosition(const AudioOutput& out);
// When `frame` will be heard (for sleeping until then); `nowNs` when already heard.
int64_t timeWhenHeard(AudioOutput& out, int64_t frame, int64_t nowNs);

// The device's buffering for a driver: the callback's buffer is queued behind the one that
// is playing, except on SDL's file and null drivers, which take each buffer at once.
int64_t deviceLatencyFrames(const std::string& driver, uint32_t bufferFrames);
// Frames per callback for a rate: about 10 ms, a power of two.
uint32_t callbackFrames(int rate);
