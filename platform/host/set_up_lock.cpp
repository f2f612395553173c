/*
 * Takes an exclusive flock by polling instead of blocking, so that a long wait can still answer a
 * break and tell who holds the lock. takeSetUpLock tries once with signal handling untouched, and
 * only when that fails puts its own handlers in place for the polling loop. The handler and the
 * loop share nothing but breakDuringWait. setUpLockHolder searches /proc/locks only when a message
 * is about to be written.
 */
#include "platform/host/set_up_lock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/host/hosted.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/process_identity.h"
#include "platform/host/write_all.h"

namespace {

// Pauses between tries grow to a few milliseconds: the lock is mostly held for far less.
constexpr long FIRST_PAUSE_NS = 20000;
// Doubling stops at the first pause not below this, so the longest is 20000 * 256 = 5120000 ns, a
// little above it.
constexpr long LAST_PAUSE_NS = 5000000;
constexpr uint64_t NOTICE_NS = 3000000000ull;

// The signal number last heard, 0 for none. A handler may portably write only such a type.
volatile sig_atomic_t breakDuringWait;

void noteBreak(int signo) { breakDuringWait = signo; }

// Reads errno, so it must be called before anything else can change it.
void lockFailed(const char* path) {
    hosted::fatal("platform: cannot lock the public arena %s: %s", path, strerror(errno));
}

}  // namespace

unsigned setUpLockHolder(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    FILE* f = fopen("/proc/locks", "re");
    if (!f) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"; waiters' lines carry "->".
    char line[256];
    unsigned holder = 0;
    while (!holder && fgets(line, sizeof line, f)) {
        char kind[16], mode[16], access[16];
        // The system's major and minor are function-like macros, so these variables can share
        // their names: only a name followed by a parenthesis expands.
        unsigned pid, major, minor;
        unsigned long inode;
        if (strstr(line, "->")) continue;
        // The skipped %*d is not counted, hence seven. Device numbers are hexadecimal and the
        // inode decimal: "00:1a:5678" reads as 0, 26 and 5678.
        if (sscanf(line, "%*d: %15s %15s %15s %u %x:%x:%lu", kind, mode, access, &pid, &major,
                   &minor, &inode) != 7)
            continue;
        if (strcmp(kind, "FLOCK") == 0 && inode == st.st_ino && major == major(st.st_dev) &&
            minor == minor(st.st_dev) && pid != static_cast<unsigned>(getpid()))
            holder = pid;
    }
    fclose(f);
    return holder;
}

void takeSetUpLock(int fd, const char* path) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) lockFailed(path);

    // Breaks are heard here and answered with a line, then the earlier handling comes back.
    struct sigaction hear = {}, oldInt, oldTerm;
    hear.sa_handler = noteBreak;
    sigemptyset(&hear.sa_mask);
    // Cleared before the handlers go in, or a break arriving in between would be wiped out.
    breakDuringWait = 0;
    sigaction(SIGINT, &hear, &oldInt);
    sigaction(SIGTERM, &hear, &oldTerm);
    uint64_t start = monotonicNs();
    bool told = false;
    long pauseNs = FIRST_PAUSE_NS;
    for (;;) {
        // Tried before the break is looked at: with the lock free, a break is passed on after the
        // loop instead of ending the program here.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) lockFailed(path);
        char holder[96];
        if (int signo = breakDuringWait) {
            describeLockHolder(setUpLockHolder(fd), holder, sizeof holder);
            char line[256];
            snprintf(
                line, sizeof line,
                "platform: ended while waiting for the public arena's set-up lock, held by %s\n",
                holder);
            writeAll(2, line);
            // Leaves without exit handlers or stdio flushing; SIGINT, signal 2, gives code 130.
            _exit(128 + signo);
        }
        if (!told && monotonicNs() - start >= NOTICE_NS) {
            told = true;
            describeLockHolder(setUpLockHolder(fd), holder, sizeof holder);
            char line[256];
            snprintf(line, sizeof line,
                     "platform: waiting for the public arena's set-up lock, held by %s; Ctrl-C "
                     "ends this program\n",
                     holder);
            writeAll(2, line);
        }
        timespec pause = {0, pauseNs};
        // A handled signal cuts this sleep short, so a break need not wait for the pause to end.
        nanosleep(&pause, nullptr);
        if (pauseNs < LAST_PAUSE_NS) pauseNs *= 2;
    }
    // Both go back before the raise below, which would otherwise only reach noteBreak again.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    // A break that came as the lock was taken is the program's: it is delivered again.
    if (int signo = breakDuringWait) raise(signo);
}
