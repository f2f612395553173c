/*
 * Asks the sound server for its default output, that output's monitor and the sources, one request
 * after another on a private main loop. The callbacks run in the caller's thread and leave their
 * answers and a done flag in one shared Listing, and runUntil turns the loop until the flag it
 * waits for is set. A step that fails skips the ones after it, and the clean-up runs either way.
 */
#include "audio/capture/source_listing.h"

#include <pulse/pulseaudio.h>

#include "platform/host/monotonic_clock.h"

namespace {

constexpr uint64_t ANSWER_TIMEOUT_NS = 5000000000;  // for a server that accepts but never answers

struct Listing {
    bool ready = false, failed = false, infoDone = false, sinkDone = false, sourcesDone = false;
    std::string defaultSink, defaultMonitor;
    std::vector<CaptureSourceInfo> sources;
};

void onListState(pa_context* context, void* user) {
    auto& l = *static_cast<Listing*>(user);
    pa_context_state_t s = pa_context_get_state(context);
    // Both flags are worked out anew at each state change, so a connection lost after it was ready
    // sets `failed` and ends whichever wait is running.
    l.ready = s == PA_CONTEXT_READY;
    l.failed = s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

void onListServer(pa_context*, const pa_server_info* info, void* user) {
    auto& l = *static_cast<Listing*>(user);
    if (info && info->default_sink_name) l.defaultSink = info->default_sink_name;
    l.infoDone = true;
}

void onListSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto& l = *static_cast<Listing*>(user);
    // Nonzero is the end of the list or an error, and both finish the wait. A failed lookup thus
    // leaves defaultMonitor unset without failing the listing.
    if (eol) {
        l.sinkDone = true;
        return;
    }
    if (info && info->monitor_source_name) l.defaultMonitor = info->monitor_source_name;
}

void onListSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto& l = *static_cast<Listing*>(user);
    if (eol) {
        l.sourcesDone = true;
        return;
    }
    l.sources.push_back(CaptureSourceInfo{info->name, info->description ? info->description : "",
                                          info->monitor_of_sink != PA_INVALID_INDEX, false});
}

// Holds on to nothing: a request that could not even be sent fails the listing.
bool sent(pa_operation* o) {
    // Dropping the reference does not cancel the request; its callback still comes.
    if (!o) return false;
    pa_operation_unref(o);
    return true;
}

// Runs the loop until `done` or the time runs out; false when the context failed or timed out.
template <typename Done>
bool runUntil(pa_mainloop* loop, const Listing& l, Done done) {
    // Counted per call, so each request gets its own five seconds.
    uint64_t deadline = monotonicNs() + ANSWER_TIMEOUT_NS;
    while (!done() && !l.failed) {
        if (monotonicNs() > deadline) return false;
        if (pa_mainloop_iterate(loop, 0, nullptr) < 0) return false;
        // Checked again so that an answer just dispatched is not followed by another wait. The
        // poll is capped at 50000 microseconds, which brings the loop back to the deadline even
        // when the server stays silent.
        if (!done() && !l.failed) {
            pa_mainloop_prepare(loop, 50000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
    }
    return !l.failed;
}

}  // namespace

bool listCaptureSources(std::vector<CaptureSourceInfo>& sources, std::string& error) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) {
        error = "cannot start the sound server's client";
        return false;
    }
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "amp-player");
    Listing l;
    bool ok = context != nullptr;
    if (ok) {
        pa_context_set_state_callback(context, onListState, &l);
        ok = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
             runUntil(loop, l, [&] { return l.ready; });
    }
    if (ok) {
        ok = sent(pa_context_get_server_info(context, onListServer, &l)) &&
             runUntil(loop, l, [&] { return l.infoDone; });
    }
    // With no default output there is no monitor to look up, but the sources are still listed.
    if (ok && !l.defaultSink.empty()) {
        ok = sent(pa_context_get_sink_info_by_name(context, l.defaultSink.c_str(), onListSink,
                                                   &l)) &&
             runUntil(loop, l, [&] { return l.sinkDone; });
    }
    if (ok) {
        ok = sent(pa_context_get_source_info_list(context, onListSource, &l)) &&
             runUntil(loop, l, [&] { return l.sourcesDone; });
    }
    if (!ok) {
        // After a timeout the context holds no error, so PA_OK here means that no answer came.
        int code = context ? pa_context_errno(context) : PA_ERR_INTERNAL;
        error = std::string("no sound server to capture from (") +
                (code == PA_OK ? "no answer within 5 s" : pa_strerror(code)) + ")";
    }
    for (CaptureSourceInfo& s : l.sources) s.defaultMonitor = s.name == l.defaultMonitor;
    sources = l.sources;
    if (context) {
        // Disconnecting can call onListState once more, so `l` must still be alive here.
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return ok;
}
