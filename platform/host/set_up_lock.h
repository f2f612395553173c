// Waiting for the public arena's set-up lock (an flock on its file), which a process keeps for
// the moment it takes to join, or for ever when it is stopped in the middle of that.
#pragma once

// Takes the exclusive flock on `fd`. A wait of more than a few seconds says on standard error
// which process holds it (and whether it is stopped); Ctrl-C or SIGTERM meanwhile end the
// program with a line and code 128 + the signal, since this wait comes before the program's
// own break handling exists. Stops with a clear message when the lock cannot be taken at all.
void takeSetUpLock(int fd, const char* path);

// The pid holding an flock on the file behind `fd` (from /proc/locks), or 0 when none is seen.
unsigned setUpLockHolder(int fd);
