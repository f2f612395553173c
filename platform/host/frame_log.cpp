#include "platform/host/frame_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Opened when the variable is first found set, and kept for the life of the process. Until
// then each call looks it up: a test may set it after the program has started.
std::atomic<int> openFd{-1};
std::atomic<bool> cannotOpen{false};  // said once, not tried again
std::mutex opening;

// A frame log is a regular file that is empty or holds our lines. Anything else (the arena, a
// file of the user's, a device) is left alone: appending to it would corrupt it unnoticed.
bool isFrameLog(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_size == 0) return true;
    char head[6] = {};
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    return memcmp(head, "tick ", 5) == 0 || memcmp(head, "shown ", 6) == 0;
}

int logFd() {
    int fd = openFd.load(std::memory_order_acquire);
    if (fd >= 0 || cannotOpen.load()) return fd;
    const char* path = getenv("HOSTED_FRAME_LOG");
    if (!path || !*path) return -1;
    std::lock_guard<std::mutex> g(opening);
    fd = openFd.load();
    if (fd >= 0) return fd;
    fd = open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fprintf(stderr, "platform: cannot open the frame log %s\n", path);
        cannotOpen = true;
        return -1;
    }
    if (!isFrameLog(fd)) {
        fprintf(stderr, "platform: %s is not a frame log; not writing frame times into it\n", path);
        close(fd);
        cannotOpen = true;
        return -1;
    }
    openFd.store(fd, std::memory_order_release);
    return fd;
}

void writeLine(const char* kind, uint64_t a, uint64_t b) {
    int fd = logFd();
    if (fd < 0) return;
    char line[64];
    int n = snprintf(line, sizeof line, "%s %" PRIu64 " %" PRIu64 "\n", kind, a, b);
    // One write per line: O_APPEND keeps lines from two threads whole. A full disk loses lines,
    // which the reader sees as frames missing.
    if (n > 0) (void)!write(fd, line, static_cast<size_t>(n));
}

}  // namespace

void logTimerDone(uint64_t deadlineNs, uint64_t doneNs) { writeLine("tick", deadlineNs, doneNs); }
void logShown(uint64_t startNs, uint64_t endNs) { writeLine("shown", startNs, endNs); }
