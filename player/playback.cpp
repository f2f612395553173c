#include "player/playback.h"

#include <algorithm>
#include <cstdio>

#include "audio/block_feeder.h"

namespace {

// The code the player ends with once the playlist is done: 128 and the signal's number when a
// break ended a wait for a pipe (as a shell reports it), 1 when the last source failed.
int endingCode(const Playback& p) { return p.stoppedBy ? 128 + p.stoppedBy : p.lastFailed ? 1 : 0; }

// Opens the next playable entry; false when the playlist is done. An entry that cannot be
// opened is reported and dropped, so that a looping playlist does not report it again.
bool openNext(Playback& p) {
    while (!p.stoppedBy && !p.playlist.empty() && (p.next < p.playlist.size() || p.loop)) {
        if (p.next >= p.playlist.size()) {
            // Looping: a whole pass that gave no sound ends it, rather than spinning.
            uint64_t written = p.ring.written.load(std::memory_order_relaxed);
            if (written == p.passStart) return false;
            p.passStart = written;
            p.next = 0;
        }
        std::string error;
        if (openSource(p.playlist[p.next], p.source, p.tune, p.rawFd, error)) {
            ++p.next;
            p.sourceOpen = true;
            p.sourceStart = p.ring.written.load(std::memory_order_relaxed);
            sourceWakes(p.source, p.wake);
            p.lastFailed = false;
            p.title = p.source.name;
            ++p.titleChanges;
            fprintf(stderr, "amp-player: %s %s (%d Hz)\n",
                    p.source.kind == SOURCE_CAPTURE ? "capturing" : "playing",
                    p.source.name.c_str(), p.source.rate);
            return true;
        }
        fprintf(stderr, "amp-player: %s\n", error.c_str());
        p.lastFailed = true;
        p.lastError = error;
        p.stoppedBy = p.source.file.stoppedBy;
        if (p.stoppedBy) return false;
        p.playlist.erase(p.playlist.begin() + static_cast<std::ptrdiff_t>(p.next));
    }
    return false;
}

void endSource(Playback& p, const std::string& error) {
    if (!error.empty()) {
        fprintf(stderr, "amp-player: %s\n", error.c_str());
        p.lastFailed = true;
        p.lastError = error;
    }
    closeSource(p.source);
    p.sourceOpen = false;
    uint64_t w = p.ring.written.load(std::memory_order_relaxed);
    if (w % BLOCK_FRAMES)
        ringWriteSilence(p.ring, static_cast<uint32_t>(BLOCK_FRAMES - w % BLOCK_FRAMES));
}

// A capture is heard as the desktop plays it: nothing goes to the sound card.
void openOutputForSource(Playback& p, int64_t nowNs) {
    if (p.source.kind == SOURCE_CAPTURE) openCapturedOutput(p.output, p.source.rate, nowNs);
    else openOutput(p.output, p.source.rate, nowNs);
}

}  // namespace

void startPlayback(Playback& p, int64_t nowNs) {
    p.output.ring = &p.ring;
    if (!openNext(p)) {
        p.finished = true;
        p.exitCode = p.stoppedBy ? endingCode(p) : 1;
        return;
    }
    openOutputForSource(p, nowNs);
    pumpPlayback(p, nowNs);  // the output starts with the ring filled
}

void pumpPlayback(Playback& p, int64_t nowNs) {
    if (p.finished) return;
    static StereoFrame chunk[4096];
    for (;;) {
        uint64_t written = p.ring.written.load(std::memory_order_relaxed);
        int64_t heard = heardPosition(p.output, nowNs);
        if (!p.sourceOpen && !openNext(p)) {
            // The playlist is done once what has been put has played out.
            if (heard < static_cast<int64_t>(written)) return;
            closeOutput(p.output);
            p.finished = true;
            p.exitCode = endingCode(p);
            return;
        }
        if (p.source.rate != p.output.rate) {
            // A new rate: the old one plays out first (the new source waits, open).
            if (heard < static_cast<int64_t>(written)) return;
            closeOutput(p.output);
            openOutputForSource(p, nowNs);
            heard = heardPosition(p.output, nowNs);
        }
        // Keep the ring filled ahead of the output, but never over a frame not yet heard.
        uint64_t consumed = consumedPosition(p.output);
        uint64_t heardBlock = heard < 0
                                  ? 0
                                  : static_cast<uint64_t>(heard) / BLOCK_FRAMES * BLOCK_FRAMES;
        uint64_t limit = std::min<uint64_t>(consumed + LOOKAHEAD_FRAMES,
                                            heardBlock + RING_FRAMES - 2 * BLOCK_FRAMES);
        if (written >= limit) return;
        uint32_t want = static_cast<uint32_t>(
            std::min<uint64_t>(limit - written, sizeof chunk / sizeof chunk[0]));
        SourceRead r = readSource(p.source, chunk, want);
        if (r.frames) ringWrite(p.ring, chunk, r.frames);
        int64_t sourceHeard = 0, heardAt = 0;
        if (sourceHeardFrame(p.source, sourceHeard, heardAt)) {
            uint64_t w = p.ring.written.load(std::memory_order_relaxed);
            followCapture(p.output, w, w / BLOCK_FRAMES * BLOCK_FRAMES,
                          static_cast<int64_t>(p.sourceStart) + sourceHeard, heardAt);
        }
        if (r.ended) {
            if (r.stoppedBy) p.stoppedBy = r.stoppedBy;
            endSource(p, r.error);
            continue;
        }
        if (r.frames < want) return;  // raw input has nothing more for now
    }
}

void stopPlayback(Playback& p) {
    sourceWakes(p.source, nullptr);
    if (p.sourceOpen) closeSource(p.source);
    p.sourceOpen = false;
    closeOutput(p.output);
}
