/*
 * Reads CLOCK_MONOTONIC as one number: 2 s and 5 ns give 2000000005.
 */
#include "platform/host/monotonic_clock.h"

#include <ctime>

uint64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
