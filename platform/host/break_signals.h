// Ctrl-C and SIGTERM, caught for the one routine that turns them into the platform's break.
#pragma once
#include <cstdint>

// From now on SIGINT and SIGTERM are counted and call `onBreak`, which must be safe inside a
// signal handler (atomic stores, a futex wake). Exec routes them to a task this way.
void catchBreakSignals(void (*onBreak)());

// For a platform thread that leaves the program's signals to its main task: blocks them all in
// the calling thread but the faults (SIGBUS, SIGSEGV, SIGFPE, SIGILL), which, blocked, would
// end the process past their handlers.
void blockSignalsButFaults();

// How many break signals have arrived so far, and the last one's number (0 before the first).
// A wait that cannot hear the task's signals (the arena's lock) compares the count.
uint32_t breakSignalsReceived();
int lastBreakSignal();
