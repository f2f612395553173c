// A shared mapping whose file another program cuts short faults (SIGBUS) on the next touch of
// the missing part. This turns such a fault into one line on standard error and an exit.
#pragma once
#include <cstddef>
#include <cstdint>

// From now on a SIGBUS at an address in [base, base + size) prints `line` (a newline is added)
// and ends the process at once with `exitCode`; other SIGBUS faults keep their usual effect.
// `line` is copied; call before the mapping is used, from one thread.
void endOnFaultInside(uintptr_t base, size_t size, const char* line, int exitCode);
