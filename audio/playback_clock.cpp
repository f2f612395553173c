/*
 * Converts between time and frames from a reference point, which is the last callback or the
 * pacing anchor.
 */
#include "audio/playback_clock.h"

#include <algorithm>

namespace {
int64_t framesIn(int64_t ns, int rate) { return ns * rate / 1000000000; }
// Rounds up where framesIn rounds down, so the frame has been reached at the time returned: at
// 44100 Hz frame 1 gives 22676 ns, while 22675 ns still counts as 0 frames.
int64_t nsOf(int64_t frames, int rate) { return (frames * 1000000000 + rate - 1) / rate; }
}  // namespace

int64_t heardFromMark(const CallbackMark& mark, int64_t nowNs, int rate, int64_t latencyFrames) {
    int64_t since = std::max<int64_t>(0, nowNs - mark.timeNs);
    int64_t start = static_cast<int64_t>(mark.start);
    int64_t heard = start - latencyFrames + framesIn(since, rate);
    return std::min(heard, start + mark.frames);
}

int64_t timeFromMark(const CallbackMark& mark, int64_t frame, int rate, int64_t latencyFrames) {
    int64_t ahead = frame - (static_cast<int64_t>(mark.start) - latencyFrames);
    return mark.timeNs + (ahead > 0 ? nsOf(ahead, rate) : 0);
}

// The anchor stays put while frames suffice, so rounding does not add up over calls.
uint64_t paceAdvance(PaceClock& clock, int64_t nowNs, uint64_t available) {
    int64_t since = std::max<int64_t>(0, nowNs - clock.anchorNs);
    uint64_t due = clock.anchorFrame + static_cast<uint64_t>(framesIn(since, clock.rate));
    if (due <= available) return due;
    // Ran dry: hold at the end of the stream and go on from there when more arrives.
    clock.anchorFrame = std::max(clock.anchorFrame, available);
    // Moving the time as well keeps the dry spell from being counted as played frames.
    clock.anchorNs = nowNs;
    return clock.anchorFrame;
}

int64_t paceTimeOf(const PaceClock& clock, uint64_t frame) {
    if (frame <= clock.anchorFrame) return clock.anchorNs;
    return clock.anchorNs + nsOf(static_cast<int64_t>(frame - clock.anchorFrame), clock.rate);
}
