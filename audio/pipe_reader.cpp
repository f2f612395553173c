#include "audio/pipe_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/break_signals.h"

namespace {

constexpr int POLL_MS = 100;         // how soon a break is noticed
constexpr int QUIET_START_MS = 300;  // a writer that is there sends its first bytes by then
// The head kept for the decoder to read again: its headers, and what it looks at to tell
// the format. A short skip forward (a chunk) is read through; a long one is refused, as on a
// pipe: decoders look for chunks after the sound or for the last page, which a live writer
// sends only at its end.
constexpr int64_t HEAD_BYTES = 1 << 20;
constexpr int64_t SKIP_BYTES = 64 << 10;

bool breakCame(PipeReader& r) {
    if (breakSignalsReceived() == 0) return false;
    r.stoppedBy = lastBreakSignal();
    return true;
}

std::string breakName(int signo) { return signo == SIGTERM ? "SIGTERM" : "Ctrl-C"; }

// Waits until the pipe has bytes or its writer has gone. False when a break has come or
// polling failed; with `program`, says once that no writer is there after a moment.
bool awaitBytes(PipeReader& r, const char* program) {
    for (int waited = 0;; waited += POLL_MS) {
        if (breakCame(r)) return false;
        pollfd p = {r.fd, POLLIN, 0};
        int n = poll(&p, 1, POLL_MS);
        // Bytes, or the end (POLLHUP); but once a break has come (its handler may have run in
        // another thread, leaving this poll to its time) no wait goes on.
        if (n > 0) return !breakCame(r);
        if (n < 0 && errno != EINTR) {
            r.problem = strerror(errno);
            return false;
        }
        if (program && waited + POLL_MS >= QUIET_START_MS && waited < QUIET_START_MS)
            fprintf(stderr, "%s: waiting for a writer on %s\n", program, r.name.c_str());
    }
}

// Takes bytes from the pipe into `out`, keeping what falls in the head.
int64_t takeFromPipe(PipeReader& r, uint8_t* out, int64_t bytes) {
    int64_t done = 0;
    while (done < bytes && !r.ended) {
        if (!awaitBytes(r, nullptr)) break;
        ssize_t n = ::read(r.fd, out + done, static_cast<size_t>(bytes - done));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            r.problem = strerror(errno);
            break;
        }
        if (n == 0) {
            r.ended = true;
            break;
        }
        int64_t keep = std::min<int64_t>(n, HEAD_BYTES - r.taken);
        if (keep > 0) r.head.insert(r.head.end(), out + done, out + done + keep);
        r.taken += n;
        done += n;
    }
    r.position = r.taken;
    return done;
}

}  // namespace

bool isPipePath(const std::string& path) {
    struct stat st;
    if (path == "-") return fstat(0, &st) == 0 && !S_ISREG(st.st_mode);
    return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool openPipeReader(PipeReader& r, const std::string& path, const char* program,
                    std::string& error) {
    r = PipeReader{};
    r.name = path;
    if (path == "-") {
        // Standard input is shared with whoever started us: its flags stay as they are, and
        // every read comes after a poll that found bytes.
        r.fd = 0;
    } else {
        // Without O_NONBLOCK the open itself would wait for a writer, deaf to breaks.
        r.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (r.fd < 0) {
            error = "cannot open \"" + path + "\": " + strerror(errno);
            return false;
        }
        r.ownsFd = true;
    }
    if (awaitBytes(r, r.ownsFd ? program : nullptr)) return true;
    error = r.stoppedBy
                ? "stopped by " + breakName(r.stoppedBy) + " while waiting for a writer on " + path
                : "cannot read \"" + path + "\": " + r.problem;
    closePipeReader(r);
    return false;
}

int64_t readPipe(PipeReader& r, void* out, int64_t bytes) {
    auto* to = static_cast<uint8_t*>(out);
    int64_t done = 0;
    // Again what the head holds, then on from the pipe.
    if (r.position < r.taken) {
        done = std::min<int64_t>(bytes, r.taken - r.position);
        std::memcpy(to, r.head.data() + r.position, static_cast<size_t>(done));
        r.position += done;
    }
    if (done < bytes) done += takeFromPipe(r, to + done, bytes - done);
    return done;
}

int64_t seekPipe(PipeReader& r, int64_t target) {
    const bool allHeld = static_cast<int64_t>(r.head.size()) == r.taken;
    if (target >= 0 && target <= r.taken && (allHeld || target == r.taken)) {
        r.position = target;
        return target;
    }
    if (target > r.taken && target - r.taken <= SKIP_BYTES) {
        uint8_t scratch[16384];
        while (r.taken < target) {
            int64_t want = std::min<int64_t>(sizeof scratch, target - r.taken);
            if (takeFromPipe(r, scratch, want) < want) return -1;
        }
        return r.position;
    }
    return -1;
}

std::string pipeTrouble(const PipeReader& r) {
    if (r.stoppedBy)
        return "stopped by " + breakName(r.stoppedBy) + " while waiting for more of " + r.name;
    if (!r.problem.empty()) return "cannot read \"" + r.name + "\": " + r.problem;
    return "";
}

void closePipeReader(PipeReader& r) {
    if (r.ownsFd && r.fd >= 0) close(r.fd);
    r.fd = -1;
    r.ownsFd = false;
}
