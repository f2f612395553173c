// Test helpers: a named pipe with the test as its writer, and a look at whether a program
// sits in its wait on a pipe.
#pragma once
#include <sys/types.h>

#include <string>

struct NamedPipe {
    std::string path;
    int writer = -1;  // the test's end, once a reader is there
    ~NamedPipe();     // closes the writer and removes the pipe
};

// Makes the pipe at `path`; false when mkfifo refuses.
bool makeNamedPipe(NamedPipe& pipe, const std::string& path);
// Opens the writing end once a reader has opened the pipe; false after `timeoutMs`.
bool openPipeWriter(NamedPipe& pipe, int timeoutMs);
// Writes `bytes` (at most what the pipe holds, 64 KiB, with no reader taking any).
bool writeToPipe(NamedPipe& pipe, const std::string& bytes);
void closePipeWriter(NamedPipe& pipe);

// True once a thread of `pid` sits in a poll of one descriptor for a tenth of a second (the
// programs' wait for a pipe's writer); false after `timeoutMs`.
bool waitsOnAPipe(pid_t pid, int timeoutMs);
