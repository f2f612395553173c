#include "audio/capture/capture_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/playback_clock.h"
#include "audio/source_read.h"

namespace {

constexpr int64_t MS = 1000000;
constexpr pa_usec_t OPEN_TIMEOUT_USEC = 5000 * 1000;  // for a server that accepts but never answers
constexpr pa_usec_t RETRY_USEC = 500 * 1000;          // between attempts to reach a server again
// What the server sends at a time, and the latency asked of the source (a monitor passes it on
// to its output). Small enough that a frame reaches the block in time, large enough that the
// player wakes only fifty times a second for it.
constexpr pa_usec_t FRAGMENT_USEC = 20 * 1000;
// Recording, but nothing received for this long (an output suspended): silence is due. Outputs
// send in bursts of their latency, which can be a good part of a second.
constexpr int64_t STALL_NS = 1000 * MS;

// A moment `usec` from now for the loop's timers (which take the time of day).
timeval inFuture(pa_usec_t usec) {
    timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, usec);
    return tv;
}

void sayf(const char* format, const std::string& a, const std::string& b = {}) {
    fprintf(stderr, format, a.c_str(), b.c_str());
}

}  // namespace

struct CaptureStream {
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* retry = nullptr;
    std::string named;   // the source asked for; empty: the default output's monitor
    std::string sink;    // the output whose monitor is recorded, when following the default
    std::string source;  // the source of the current stream
    std::string openedFrom;
    int rate = 0;  // fixed by the first stream
    bool opening = true;
    bool openTimedOut = false;
    std::string openError;
    bool closing = false;
    bool recording = false;
    bool gotData = false;    // the current stream has sent something (an idle output sends nothing)
    bool toldGone = false;   // the loss has been reported; the return will be too
    bool following = false;  // moving to a new default output's monitor

    // The frames. This record is guarded by the loop's lock, as a whole.
    std::vector<StereoFrame> pending;
    size_t pendingStart = 0;
    uint64_t captured = 0;  // frames recorded since the opening, silence included
    int64_t heardAt = 0;    // the frame heard at anchorNs
    int64_t anchorNs = 0;
    int64_t lastDataNs = 0;
    WakeUp* wake = nullptr;  // woken when `awaited` frames have been recorded
    uint64_t awaited = 0;    // 0: nothing awaited
};

namespace {

void connectContext(CaptureStream& c);
void findSource(CaptureStream& c);

void wakeOpener(CaptureStream& c) { pa_threaded_mainloop_signal(c.loop, 0); }

void failOpening(CaptureStream& c, const std::string& why) {
    if (c.openError.empty()) c.openError = why;
    wakeOpener(c);
}

std::string contextError(pa_context* context) { return pa_strerror(pa_context_errno(context)); }

void dropStream(CaptureStream& c) {
    if (!c.stream) return;
    pa_stream_set_state_callback(c.stream, nullptr, nullptr);
    pa_stream_set_read_callback(c.stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(c.stream))) pa_stream_disconnect(c.stream);
    pa_stream_unref(c.stream);
    c.stream = nullptr;
    c.recording = false;
}

void dropContext(CaptureStream& c) {
    dropStream(c);
    if (!c.context) return;
    pa_context_set_state_callback(c.context, nullptr, nullptr);
    pa_context_set_subscribe_callback(c.context, nullptr, nullptr);
    pa_context_disconnect(c.context);
    pa_context_unref(c.context);
    c.context = nullptr;
}

void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    api->time_free(event);
    c.retry = nullptr;
    if (c.closing) return;
    if (!c.context) connectContext(c);
    else if (pa_context_get_state(c.context) == PA_CONTEXT_READY) findSource(c);
}

void retryLater(CaptureStream& c) {
    if (c.retry || c.closing) return;
    timeval tv = inFuture(RETRY_USEC);
    c.retry = c.api->time_new(c.api, &tv, onRetry, &c);
}

// The server went away (or never answered): silence until it is back.
void lost(CaptureStream& c, const std::string& why) {
    if (c.opening) {
        failOpening(c, why);
        return;
    }
    if (!c.toldGone) sayf("amp-player: %s; silence until it is back\n", why);
    c.toldGone = true;
    retryLater(c);
}

void onRead(pa_stream* s, size_t, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        size_t frames = bytes / sizeof(StereoFrame);
        size_t at = c.pending.size();
        c.pending.resize(at + frames);
        if (data) std::memcpy(c.pending.data() + at, data, frames * sizeof(StereoFrame));
        else
            std::fill(c.pending.begin() + static_cast<std::ptrdiff_t>(at), c.pending.end(),
                      StereoFrame{0, 0});  // a hole
        c.captured += frames;
        c.gotData = true;
        pa_stream_drop(s);
    }
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(s, &usec, &negative) != 0) usec = 0;
    int64_t now = monotonicNs();
    c.heardAt = heardWhenCaptured(c.captured, static_cast<int64_t>(usec), negative != 0, c.rate);
    c.anchorNs = now;
    c.lastDataNs = now;
    if (c.wake && c.awaited && c.captured >= c.awaited) {
        c.awaited = 0;
        wakeUp(*c.wake);
    }
}

void onStreamState(pa_stream* s, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        c.recording = true;
        c.gotData = false;
        c.lastDataNs = monotonicNs();
        if (c.opening) {
            c.openedFrom = c.source;
            wakeOpener(c);
        } else if (c.toldGone) {
            sayf("amp-player: capturing %s again\n", c.source);
        } else if (c.following) {
            sayf("amp-player: the default output is now %s; capturing %s\n", c.sink, c.source);
        }
        c.toldGone = c.following = false;
        break;
    case PA_STREAM_FAILED: {
        std::string why = contextError(c.context);
        std::string source = c.source;
        dropStream(c);
        if (c.opening) failOpening(c, "cannot record from " + source + " (" + why + ")");
        else if (c.context && pa_context_get_state(c.context) == PA_CONTEXT_READY)
            lost(c, "the source " + source + " has gone (" + why + ")");  // look for it again
        break;
    }
    default: break;
    }
}

void startStream(CaptureStream& c, const char* source, uint32_t sourceRate) {
    dropStream(c);
    if (!c.rate) c.rate = std::clamp(static_cast<int>(sourceRate), MIN_RATE, MAX_RATE);
    pa_sample_spec sampleFormat = {PA_SAMPLE_S16LE, static_cast<uint32_t>(c.rate), 2};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    c.source = source;
    c.stream = pa_stream_new(c.context, "Glowfield capture", &sampleFormat, &map);
    if (!c.stream) {
        lost(c, "cannot record from " + c.source + " (" + contextError(c.context) + ")");
        return;
    }
    pa_stream_set_state_callback(c.stream, onStreamState, &c);
    pa_stream_set_read_callback(c.stream, onRead, &c);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(FRAGMENT_USEC, &sampleFormat));
    // A source asked for by name is that source or none: the server would move the stream to
    // its default when the source goes, and keep it there when it comes back.
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
        (c.named.empty() ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(c.stream, source, &attr, flags) < 0) {
        std::string why = contextError(c.context);
        dropStream(c);
        lost(c, "cannot record from " + c.source + " (" + why + ")");
    }
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    if (eol > 0 || c.closing) return;
    if (eol < 0 || !info) {
        lost(c, "cannot find the default output " + c.sink);
        return;
    }
    startStream(c, info->monitor_source_name, info->sample_spec.rate);
}

void onServerInfo(pa_context* context, const pa_server_info* info, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    if (c.closing) return;
    if (!info || !info->default_sink_name || !*info->default_sink_name) {
        lost(c, "the sound server has no default output to capture");
        return;
    }
    if (c.stream && c.sink == info->default_sink_name) return;  // no change
    c.following = c.stream != nullptr;
    c.sink = info->default_sink_name;
    if (pa_operation* o = pa_context_get_sink_info_by_name(context, c.sink.c_str(), onSinkInfo, &c))
        pa_operation_unref(o);
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    if (eol > 0 || c.closing) return;
    if (eol < 0 || !info) {
        lost(c, "no source named \"" + c.named + "\" (amp-player --list-sources names them)");
        return;
    }
    startStream(c, info->name, info->sample_spec.rate);
}

void findSource(CaptureStream& c) {
    pa_operation* o = c.named.empty()
                          ? pa_context_get_server_info(c.context, onServerInfo, &c)
                          : pa_context_get_source_info_by_name(c.context, c.named.c_str(),
                                                               onSourceInfo, &c);
    if (o) pa_operation_unref(o);
}

void onServerEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    // The server's own record changes when its default output does.
    if (c.named.empty() &&
        (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
        if (pa_operation* o = pa_context_get_server_info(context, onServerInfo, &c))
            pa_operation_unref(o);
}

void onContextState(pa_context* context, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(context, onServerEvent, &c);
        if (pa_operation* o = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr,
                                                   nullptr))
            pa_operation_unref(o);
        findSource(c);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        std::string why = contextError(context);
        dropContext(c);
        lost(c, (c.opening ? "no sound server to capture from (" : "the sound server has gone (") +
                    why + ")");
        break;
    }
    default: break;
    }
}

void connectContext(CaptureStream& c) {
    c.context = pa_context_new(c.api, "amp-player");
    if (!c.context) {
        lost(c, "cannot talk to the sound server (out of memory)");
        return;
    }
    pa_context_set_state_callback(c.context, onContextState, &c);
    // Never start a server of our own: one that is not running is reported.
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        std::string why = contextError(c.context);
        dropContext(c);
        lost(c, (c.opening ? "no sound server to capture from (" : "the sound server has gone (") +
                    why + ")");
    }
}

void onOpenTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    CaptureStream& c = *static_cast<CaptureStream*>(user);
    c.openTimedOut = true;
    wakeOpener(c);
}

}  // namespace

CaptureStream* openCapture(const std::string& sourceName, std::string& error) {
    auto* c = new CaptureStream;
    c->named = sourceName;
    c->loop = pa_threaded_mainloop_new();
    if (!c->loop || pa_threaded_mainloop_start(c->loop) < 0) {
        error = "cannot start the sound server's client";
        if (c->loop) pa_threaded_mainloop_free(c->loop);
        delete c;
        return nullptr;
    }
    c->api = pa_threaded_mainloop_get_api(c->loop);
    pa_threaded_mainloop_lock(c->loop);
    timeval tv = inFuture(OPEN_TIMEOUT_USEC);
    pa_time_event* timeout = c->api->time_new(c->api, &tv, onOpenTimeout, c);
    connectContext(*c);
    while (!c->recording && c->openError.empty() && !c->openTimedOut)
        pa_threaded_mainloop_wait(c->loop);
    c->api->time_free(timeout);
    bool ok = c->recording;
    if (ok) {
        c->opening = false;
        c->anchorNs = c->lastDataNs = monotonicNs();
    } else {
        error = !c->openError.empty() ? c->openError : "the sound server did not answer within 5 s";
    }
    pa_threaded_mainloop_unlock(c->loop);
    if (!ok) {
        closeCapture(c);
        return nullptr;
    }
    return c;
}

void closeCapture(CaptureStream* c) {
    if (!c) return;
    pa_threaded_mainloop_lock(c->loop);
    c->closing = true;
    if (c->retry) c->api->time_free(c->retry);
    c->retry = nullptr;
    dropContext(*c);
    pa_threaded_mainloop_unlock(c->loop);
    pa_threaded_mainloop_stop(c->loop);
    pa_threaded_mainloop_free(c->loop);
    delete c;
}

int captureRate(const CaptureStream* c) { return c->rate; }

void wakeOnCapture(CaptureStream* c, WakeUp* wake) {
    pa_threaded_mainloop_lock(c->loop);
    c->wake = wake;
    c->awaited = 0;
    pa_threaded_mainloop_unlock(c->loop);
}

namespace {
bool starved(const CaptureStream* c, int64_t nowNs) {
    return !c->recording || !c->gotData || nowNs - c->lastDataNs > STALL_NS;
}
}  // namespace

bool awaitCaptured(CaptureStream* c, uint64_t frames, int64_t nowNs) {
    pa_threaded_mainloop_lock(c->loop);
    bool comes = c->wake && c->captured < frames && !starved(c, nowNs);
    c->awaited = comes ? frames : 0;
    pa_threaded_mainloop_unlock(c->loop);
    return comes;
}

std::string captureSourceName(const CaptureStream* c) { return c->openedFrom; }

uint32_t takeCaptured(CaptureStream* c, StereoFrame* out, uint32_t max, int64_t nowNs) {
    pa_threaded_mainloop_lock(c->loop);
    int64_t due = c->heardAt + (nowNs - c->anchorNs) * c->rate / 1000000000;
    if (starved(c, nowNs) && due > static_cast<int64_t>(c->captured)) {
        auto gap = static_cast<uint64_t>(due) - c->captured;
        if (gap > RING_FRAMES) {
            // Away for longer than the ring holds (a suspended machine): start the clock anew.
            c->heardAt = static_cast<int64_t>(c->captured);
            c->anchorNs = nowNs;
        } else {
            c->pending.resize(c->pending.size() + gap, StereoFrame{0, 0});
            c->captured += gap;
        }
    }
    size_t available = c->pending.size() - c->pendingStart;
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(max, available));
    std::copy_n(c->pending.begin() + static_cast<std::ptrdiff_t>(c->pendingStart), n, out);
    c->pendingStart += n;
    if (c->pendingStart == c->pending.size()) {
        c->pending.clear();
        c->pendingStart = 0;
    } else if (c->pendingStart >= RING_FRAMES) {
        c->pending.erase(c->pending.begin(),
                         c->pending.begin() + static_cast<std::ptrdiff_t>(c->pendingStart));
        c->pendingStart = 0;
    }
    pa_threaded_mainloop_unlock(c->loop);
    return n;
}

int64_t heardWhenCaptured(uint64_t captured, int64_t latencyUsec, bool negative, int rate) {
    // The latency is the heard position minus the read one; a monitor's is negative, for its
    // frames are sent as the output takes them, before they sound.
    auto frames = static_cast<int64_t>(static_cast<uint64_t>(latencyUsec) *
                                       static_cast<uint64_t>(rate) / 1000000);
    int64_t heard = static_cast<int64_t>(captured) + (negative ? -frames : frames);
    return std::min(heard, static_cast<int64_t>(captured));
}

CaptureClock captureClock(const CaptureStream* c) {
    pa_threaded_mainloop_lock(c->loop);
    CaptureClock clock = {c->heardAt, c->anchorNs};
    pa_threaded_mainloop_unlock(c->loop);
    return clock;
}
