#include "player/audio_output.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <alsa/asoundlib.h>
#include <cstdio>
#include <cstring>

namespace {

// A capture wakes the feeding thread itself as frames come; this is for when none come.
constexpr int64_t CAPTURE_RECHECK_NS = 12 * 1000000;

void audioCallback(void* user, Uint8* stream, int len) {
    AudioOutput& out = *static_cast<AudioOutput*>(user);
    int64_t now = monotonicNs();
    uint32_t want = static_cast<uint32_t>(len) / sizeof(StereoFrame);
    uint64_t from = out.consumed.load(std::memory_order_relaxed);
    uint64_t available = out.ring->written.load(std::memory_order_acquire) - from;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(want, available));
    StereoFrame* frames = reinterpret_cast<StereoFrame*>(stream);
    ringRead(*out.ring, from, frames, n);
    // Short of frames: silence for the rest; the position then waits for the stream.
    std::memset(frames + n, 0, (want - n) * sizeof(StereoFrame));
    if (n < want) out.underruns.fetch_add(1, std::memory_order_relaxed);
    out.consumed.store(from + n, std::memory_order_release);
    std::lock_guard<std::mutex> lock(out.markLock);
    out.mark = CallbackMark{from, n, now};
}

// ALSA reports a missing card in many lines of its own; the player says it once, itself.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool openDevice(AudioOutput& out, int rate, int64_t nowNs) {
    snd_lib_error_set_handler(quietAlsa);
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (!out.toldNoDevice)
            fprintf(stderr, "amp-player: no sound device (%s); pacing in silence\n",
                    SDL_GetError());
        out.toldNoDevice = true;
        return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = rate;
    want.format = AUDIO_S16LSB;  // the frame ring's layout on this little-endian host
    want.channels = 2;
    want.samples = static_cast<Uint16>(out.wantBufferFrames ? out.wantBufferFrames
                                                            : callbackFrames(rate));
    want.callback = audioCallback;
    want.userdata = &out;
    // No changes allowed: SDL converts to whatever the device takes, so the callback keeps
    // the source's rate and the stream's positions stay the source's frames.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        if (!out.toldNoDevice)
            fprintf(stderr, "amp-player: no sound device (%s); pacing in silence\n",
                    SDL_GetError());
        out.toldNoDevice = true;
        return false;
    }
    out.device = id;
    out.driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    out.bufferFrames = have.samples;
    out.latencyFrames = deviceLatencyFrames(out.driver, have.samples) +
                        out.extraDelayNs * rate / 1000000000;
    {
        std::lock_guard<std::mutex> lock(out.markLock);
        out.mark = CallbackMark{out.consumed.load(), 0, nowNs};
    }
    SDL_PauseAudioDevice(id, 0);
    return true;
}

}  // namespace

uint32_t callbackFrames(int rate) {
    uint32_t frames = 64;
    while (frames * 2 <= static_cast<uint32_t>(rate) / 100 + 1) frames *= 2;
    return frames;
}

int64_t deviceLatencyFrames(const std::string& driver, uint32_t bufferFrames) {
    if (driver == "disk" || driver == "dummy") return 0;
    return bufferFrames;
}

void openOutput(AudioOutput& out, int rate, int64_t nowNs) {
    out.rate = rate;
    out.device = 0;
    out.latencyFrames = 0;
    if (!out.wantSound || !openDevice(out, rate, nowNs)) {
        out.driver.clear();
        out.pace = PaceClock{out.consumed.load(), nowNs, rate};
    }
    out.open = true;
}

void closeOutput(AudioOutput& out) {
    if (out.device) SDL_CloseAudioDevice(out.device);  // waits for a running callback
    out.device = 0;
    out.captured = false;
    out.open = false;
}

void openCapturedOutput(AudioOutput& out, int rate, int64_t nowNs) {
    out.rate = rate;
    out.device = 0;
    out.driver.clear();
    out.captured = true;
    uint64_t at = out.ring->written.load(std::memory_order_acquire);
    out.consumed.store(at, std::memory_order_release);
    out.latencyFrames = 0;
    {
        std::lock_guard<std::mutex> lock(out.markLock);
        out.mark = CallbackMark{at, 0, nowNs};
    }
    out.open = true;
}

void followCapture(AudioOutput& out, uint64_t written, uint64_t complete, int64_t heard,
                   int64_t atNs) {
    // Everything put is taken at once: the ring is never held back by a capture.
    out.consumed.store(written, std::memory_order_release);
    // A block is lent whole: the heard position stays within the blocks recorded to the end.
    if (complete == 0) return;
    uint64_t last = complete - 1;
    // The block being lent must stay in the ring: a capture that reports more latency than
    // half the ring is shown that much less late.
    int64_t latency = static_cast<int64_t>(last) - heard + out.extraDelayNs * out.rate / 1000000000;
    out.latencyFrames = std::clamp<int64_t>(latency, 0, RING_FRAMES / 2);
    std::lock_guard<std::mutex> lock(out.markLock);
    out.mark = CallbackMark{last, 0, atNs};
}

int64_t heardPosition(AudioOutput& out, int64_t nowNs) {
    if (!out.open) return out.lastHeard;
    int64_t heard;
    if (out.device || out.captured) {
        CallbackMark mark;
        {
            std::lock_guard<std::mutex> lock(out.markLock);
            mark = out.mark;
        }
        heard = heardFromMark(mark, nowNs, out.rate, out.latencyFrames);
    } else {
        uint64_t p = paceAdvance(out.pace, nowNs,
                                 out.ring->written.load(std::memory_order_acquire));
        out.consumed.store(p, std::memory_order_release);
        heard = static_cast<int64_t>(p);
    }
    out.lastHeard = std::max(out.lastHeard, heard);
    return out.lastHeard;
}

uint64_t consumedPosition(const AudioOutput& out) {
    return out.consumed.load(std::memory_order_acquire);
}

int64_t timeWhenHeard(AudioOutput& out, int64_t frame, int64_t nowNs) {
    if (!out.open || frame <= out.lastHeard) return nowNs;
    if (out.device || out.captured) {
        CallbackMark mark;
        {
            std::lock_guard<std::mutex> lock(out.markLock);
            mark = out.mark;
        }
        int64_t when = std::max(nowNs, timeFromMark(mark, frame, out.rate, out.latencyFrames));
        // A capture's frame not recorded yet: its arrival wakes the feeder; else (silence while
        // the server is away) a block's time later.
        if (out.captured && frame > static_cast<int64_t>(mark.start))
            when = std::max(when, nowNs + CAPTURE_RECHECK_NS);
        return when;
    }
    return std::max(nowNs, paceTimeOf(out.pace, static_cast<uint64_t>(frame)));
}
