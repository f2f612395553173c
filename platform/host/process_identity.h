// Which process is which: a pid plus its start time, so a reused pid is not taken for the
// process that had it before.
#pragma once
#include <cstdint>

struct ProcessIdentity {
    uint32_t pid;
    uint64_t startTime;  // clock ticks since boot, from /proc/<pid>/stat
};

ProcessIdentity currentProcessIdentity();
// False when the process has ended (a zombie counts as ended) or the pid now names another.
bool processAlive(const ProcessIdentity& id);
