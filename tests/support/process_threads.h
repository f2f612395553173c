// How many threads this process has, as the kernel counts them: tests and benchmarks check
// which backings start threads of their own.
#pragma once

// The Threads: line of /proc/self/status; -1 when it cannot be read.
int threadsOfProcess();
