// The monotonic clock, in nanoseconds. All pacing uses it, never wall-clock time.
#pragma once
#include <cstdint>

uint64_t monotonicNs();
