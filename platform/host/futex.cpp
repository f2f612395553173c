#include "platform/host/futex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// ns as a timespec in ts; null (no limit) for a negative ns.
timespec* asTimespec(int64_t ns, timespec& ts) {
    if (ns < 0) return nullptr;
    ts.tv_sec = ns / 1000000000;
    ts.tv_nsec = ns % 1000000000;
    return &ts;
}

}  // namespace

void futexWait(uint32_t* word, uint32_t expected, int64_t timeoutNs) {
    timespec ts;
    syscall(SYS_futex, word, FUTEX_WAIT, expected, asTimespec(timeoutNs, ts), nullptr, 0);
}

void futexWakeAll(uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void futexWaitUntil(uint32_t* word, uint32_t expected, int64_t deadlineNs) {
    timespec ts;
    // The bitset wait takes an absolute time, on the monotonic clock unless told otherwise.
    syscall(SYS_futex, word, FUTEX_WAIT_BITSET_PRIVATE, expected, asTimespec(deadlineNs, ts),
            nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futexWakePrivate(uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
