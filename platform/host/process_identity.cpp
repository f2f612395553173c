/*
 * Identifies and describes processes from what Linux shows under /proc. readStat supplies the
 * start time for an identity and the state letter for a description; describeProcess adds the
 * command name, and describeLockHolder turns the result into words.
 */
#include "platform/host/process_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads the state letter and the start time (field 22) of /proc/<pid>/stat.
bool readStat(uint32_t pid, char* state, uint64_t* start) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%u/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    // The command name may hold spaces and parentheses: fields start after the last ')'.
    char* p = strrchr(buf, ')');
    if (!p) return false;
    // Steps over ") " to the state letter, field 3: in "7 (a) b) S 1" the last ')' is the one
    // before S.
    p += 2;
    *state = *p;
    // Each turn moves to the start of the next field, so 19 turns lead from field 3 to field 22.
    for (int field = 3; field < 22; ++field) {
        p = strchr(p, ' ');
        if (!p) return false;
        ++p;
    }
    *start = strtoull(p, nullptr, 10);
    return true;
}

}  // namespace

ProcessIdentity currentProcessIdentity() {
    ProcessIdentity id{static_cast<uint32_t>(getpid()), 0};
    char state;
    // If the stat file cannot be read, startTime stays 0.
    readStat(id.pid, &state, &id.startTime);
    return id;
}

ProcessDescription describeProcess(uint32_t pid) {
    ProcessDescription d{};
    char state = 0;
    uint64_t start;
    if (!readStat(pid, &state, &start)) return d;
    // Linux shows 'T' for a process stopped by a signal and 't' for one stopped by a tracer.
    d.stopped = state == 'T' || state == 't';
    char path[64];
    snprintf(path, sizeof path, "/proc/%u/comm", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return d;
    ssize_t n = read(fd, d.command, sizeof d.command - 1);
    close(fd);
    // A failed read leaves the command empty, which describeLockHolder reports as "another
    // process".
    if (n <= 0) n = 0;
    d.command[n] = '\0';
    if (char* nl = strchr(d.command, '\n')) *nl = '\0';
    return d;
}

void describeLockHolder(uint32_t pid, char* out, size_t size) {
    ProcessDescription d = pid ? describeProcess(pid) : ProcessDescription{};
    if (!d.command[0]) snprintf(out, size, "another process");
    else
        snprintf(out, size, "process %u (%s)%s", pid, d.command,
                 d.stopped ? ", which is stopped" : "");
}
