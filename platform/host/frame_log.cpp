#include "platform/host/frame_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// Opened on first use and kept for the life of the process.
int logFd() {
    static const int fd = [] {
        const char* path = getenv("HOSTED_FRAME_LOG");
        if (!path || !*path) return -1;
        int f = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (f < 0) fprintf(stderr, "platform: cannot open the frame log %s\n", path);
        return f;
    }();
    return fd;
}

void writeLine(const char* kind, uint64_t a, uint64_t b) {
    int fd = logFd();
    if (fd < 0) return;
    char line[64];
    int n = snprintf(line, sizeof line, "%s %" PRIu64 " %" PRIu64 "\n", kind, a, b);
    // One write per line: O_APPEND keeps lines from two threads whole.
    if (n > 0 && write(fd, line, static_cast<size_t>(n)) < 0) return;
}

}  // namespace

void logTimerDone(uint64_t deadlineNs, uint64_t doneNs) { writeLine("tick", deadlineNs, doneNs); }
void logShown(uint64_t startNs, uint64_t endNs) { writeLine("shown", startNs, endNs); }
