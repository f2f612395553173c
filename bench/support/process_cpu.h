// The CPU time a process has used, as the benchmarks compare it over a run.
#pragma once
#include <sys/types.h>

// User plus system time of `pid` in seconds, from /proc; -1 when the process has gone.
double processCpuSeconds(pid_t pid);
