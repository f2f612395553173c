// Ctrl-C and SIGTERM reach a task as SIGBREAKF_CTRL_C, the platform's break signal.
#pragma once
#include <cstdint>

struct Task;

// From now on SIGINT and SIGTERM set SIGBREAKF_CTRL_C in `task` (a task of this process).
void routeBreakSignalsTo(Task* task);

// For a platform thread that leaves the program's signals to its main task: blocks them all in
// the calling thread but the faults (SIGBUS, SIGSEGV, SIGFPE, SIGILL), which, blocked, would
// end the process past their handlers.
void blockSignalsButFaults();

// How many break signals have arrived so far, and the last one's number (0 before the first).
// A wait that cannot hear the task's signals (the arena's lock) compares the count.
uint32_t breakSignalsReceived();
int lastBreakSignal();
