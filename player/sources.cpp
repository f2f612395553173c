/*
 * Gives the different kinds of sound source one set of calls. openSource resets the Source and
 * records its kind, name and rate; readSource then picks the reader by that kind. The clock and
 * wake-up calls act only when a capture is open and otherwise do nothing or return false, so
 * callers need not check the kind first.
 */
#include "player/sources.h"

#include <algorithm>

#include "audio/capture/capture_stream.h"
#include "audio/playback_clock.h"

bool openSource(const SourceSpec& entry, Source& s, const std::vector<StereoFrame>* tune, int rawFd,
                std::string& error) {
    s = Source{};
    s.kind = entry.kind;
    switch (entry.kind) {
    case SOURCE_DEMO:
        s.name = "demo tune";
        s.rate = 44100;
        s.tune = tune;
        // An empty tune is refused here because readSource takes the position modulo the tune's
        // size.
        return tune && !tune->empty();
    case SOURCE_FILE:
        s.name = entry.path;
        if (!openSoundFile(s.file, entry.path, "amp-player", error)) return false;
        s.rate = s.file.rate;
        return true;
    case SOURCE_RAW:
        s.name = "standard input";
        s.rate = entry.rate;
        return openRawInput(s.raw, rawFd, error);
    case SOURCE_CAPTURE:
        s.capture = openCapture(entry.path, error);
        if (!s.capture) return false;
        s.name = captureSourceName(s.capture);
        s.rate = captureRate(s.capture);
        return true;
    }
    return false;
}

SourceRead readSource(Source& s, StereoFrame* out, uint32_t max) {
    switch (s.kind) {
    case SOURCE_DEMO:
        // The tune loops without a gap, so a read always fills the buffer. With 1000 frames, the
        // position at 900 and max 300, the first pass copies 100 and wraps to 0, the second copies
        // 200 and leaves the position at 200.
        for (uint32_t done = 0; done < max;) {
            size_t run = std::min<size_t>(max - done, s.tune->size() - s.tunePosition);
            std::copy_n(s.tune->begin() + static_cast<std::ptrdiff_t>(s.tunePosition), run,
                        out + done);
            done += static_cast<uint32_t>(run);
            s.tunePosition = (s.tunePosition + run) % s.tune->size();
        }
        return {max, false, {}};
    case SOURCE_FILE: return readSoundFile(s.file, out, max);
    case SOURCE_RAW: return readRawInput(s.raw, out, max);
    case SOURCE_CAPTURE: return {takeCaptured(s.capture, out, max, monotonicNs()), false, {}};
    }
    return {0, true, {}};
}

void closeSource(Source& s) {
    closeSoundFile(s.file);
    s.raw = RawInput{};  // standard input stays open: it is not ours
    closeCapture(s.capture);
    // With the pointer cleared, sourceWakes and sourceAwaits treat a closed capture as no capture.
    s.capture = nullptr;
}

bool sourceHeardFrame(const Source& s, int64_t& frame, int64_t& atNs) {
    if (s.kind != SOURCE_CAPTURE || !s.capture) return false;
    CaptureClock clock = captureClock(s.capture);
    frame = clock.heardFrame;
    atNs = clock.atNs;
    return true;
}

void sourceWakes(Source& s, WakeUp* wake) {
    if (s.capture) wakeOnCapture(s.capture, wake);
}

bool sourceAwaits(Source& s, uint64_t frames, int64_t nowNs) {
    return s.capture && awaitCaptured(s.capture, frames, nowNs);
}
