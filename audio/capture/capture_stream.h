// Recording what the desktop plays, through the sound server's client library (PulseAudio's;
// PipeWire's pulse server speaks it too). Nothing is played back.
//
// The stream follows the server: with no source named it records the default output's
// monitor and moves to the new default output's monitor when that changes; when the server
// goes away it says so on standard error once, yields silence in real time, and reconnects
// by itself. A source named is never swapped for another: when it goes the stream says so,
// yields silence and takes it again when it is back. Frames are counted from the opening on,
// silence included, and the capture keeps its own clock: which of those frames the listener
// hears when, from the server's latency report (a monitor's frames reach us before the
// output plays them).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/frame_ring.h"
#include "audio/wake_up.h"

struct CaptureStream;

// Connects and starts recording `sourceName` (empty: the default output's monitor). Returns
// null with a message in `error` when there is no server, no such source or no default
// output. The caller owns the stream and releases it with closeCapture.
CaptureStream* openCapture(const std::string& sourceName, std::string& error);
void closeCapture(CaptureStream* stream);

// The rate of the frames (that of the source at the opening; the server resamples after a
// move) and the name of the source recorded from at the opening.
int captureRate(const CaptureStream* stream);
std::string captureSourceName(const CaptureStream* stream);

// From now on, `wake` is the one woken by awaitCaptured (null: nobody). It must outlive the
// stream or be replaced first.
void wakeOnCapture(CaptureStream* stream, WakeUp* wake);
// Asks for a wake-up once `frames` frames have been recorded, and says whether one will come:
// false when they are there already, or when the server is missing or silent (then the frames
// are silence, due by the clock, and the caller wakes by the clock).
bool awaitCaptured(CaptureStream* stream, uint64_t frames, int64_t nowNs);

// Takes up to `max` frames recorded so far, without blocking. While the server is missing,
// or has sent nothing for a while, the frames due by `nowNs` are silence.
uint32_t takeCaptured(CaptureStream* stream, StereoFrame* out, uint32_t max, int64_t nowNs);

// The capture's clock: at `atNs` the listener heard frame `heardFrame` (counted as the frames
// taken are; never beyond what has been recorded at that moment), advancing at the rate.
struct CaptureClock {
    int64_t heardFrame;
    int64_t atNs;
};
CaptureClock captureClock(const CaptureStream* stream);

// The frame heard once `captured` frames have been recorded, when the server reports a
// latency of `latencyUsec` (`negative` for a monitor, whose frames come before they sound):
// never one not recorded yet.
int64_t heardWhenCaptured(uint64_t captured, int64_t latencyUsec, bool negative, int rate);
