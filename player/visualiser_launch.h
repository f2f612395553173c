// --visualise: the player starts the visualiser (the program `glowfield` beside its own) as a
// child process once its port is ready, and ends when the visualiser ends, with its exit code.
// A watcher thread waits for the child and signals the main task when it has ended.
#pragma once
#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/exec/exec.h"

struct VisualiserLaunch {
    pid_t pid = -1;
    std::thread watcher;
    std::mutex lock;  // guards the two below and the reaping of the child
    bool ended = false;
    int exitCode = 0;  // the child's exit code, or 128 + the signal that ended it
};

// The visualiser's program: `glowfield` in the directory of the running player.
std::string visualiserProgram();

// Starts `program` with `args`; its end sends `mask` to `notify`. False with a message in
// `error` when it cannot be started.
bool startVisualiser(VisualiserLaunch& launch, const std::string& program,
                     const std::vector<std::string>& args, Task* notify, ULONG mask,
                     std::string& error);
bool visualiserEnded(VisualiserLaunch& launch);
// Waits up to `graceMs` for the child to end, then ends it (SIGTERM, and SIGKILL a second
// later); returns its exit code. Nothing to do when none was started (returns -1).
int finishVisualiser(VisualiserLaunch& launch, int graceMs);
