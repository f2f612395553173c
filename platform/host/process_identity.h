// Which process is which: a pid plus its start time, so a reused pid is not taken for the
// process that had it before. (Whether it still lives, the arena tells exactly: see its
// per-process robust mutex.)
#pragma once
#include <cstddef>
#include <cstdint>

struct ProcessIdentity {
    uint32_t pid;
    uint64_t startTime;  // clock ticks since boot, from /proc/<pid>/stat
};

ProcessIdentity currentProcessIdentity();

// Another process as a user would know it: its command name (empty when it has gone) and
// whether it is stopped (Ctrl-Z, SIGSTOP, a debugger).
struct ProcessDescription {
    char command[32];
    bool stopped;
};
ProcessDescription describeProcess(uint32_t pid);
// The same as words for a message about a lock's holder: "process 1234 (amp-player), which is
// stopped", or "another process" when pid is 0 or the process has gone.
void describeLockHolder(uint32_t pid, char* out, size_t size);
