// Frame times for benchmarks, seen from outside the program: with HOSTED_FRAME_LOG naming a
// file, every completed timer request and every picture shown in a window appends one line:
//   tick DEADLINE_NS DONE_NS     a timer request's deadline and when it was replied
//   shown START_NS END_NS        a blit into a window: when it began and when it was handed to
//                                 the display (the X server reads shared pixels after that)
// in nanoseconds of the monotonic clock (CLOCK_MONOTONIC, the same in every process). A file
// that holds anything else (or is no regular file) is refused with a line on standard error
// and never written. Without
// the variable each call costs a look-up of it. Platform-only; any thread.
#pragma once
#include <cstdint>

void logTimerDone(uint64_t deadlineNs, uint64_t doneNs);
void logShown(uint64_t startNs, uint64_t endNs);
