#include "platform/host/futex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

void futexWait(uint32_t* word, uint32_t expected, int64_t timeoutNs) {
    timespec ts;
    timespec* tsp = nullptr;
    if (timeoutNs >= 0) {
        ts.tv_sec = timeoutNs / 1000000000;
        ts.tv_nsec = timeoutNs % 1000000000;
        tsp = &ts;
    }
    syscall(SYS_futex, word, FUTEX_WAIT, expected, tsp, nullptr, 0);
}

void futexWakeAll(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

void futexWaitUntil(uint32_t* word, uint32_t expected, int64_t deadlineNs) {
    timespec ts;
    timespec* tsp = nullptr;
    if (deadlineNs >= 0) {
        ts.tv_sec = deadlineNs / 1000000000;
        ts.tv_nsec = deadlineNs % 1000000000;
        tsp = &ts;
    }
    // The bitset wait takes an absolute time, on the monotonic clock unless told otherwise.
    syscall(SYS_futex, word, FUTEX_WAIT_BITSET_PRIVATE, expected, tsp, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futexWakePrivate(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }
