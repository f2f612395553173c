// A sound file that comes through a pipe (a named pipe, or standard input as "-"), read so
// that no wait on its writer outlasts a break: the pipe is opened without blocking, and every
// wait for its writer or its next bytes is a poll of a tenth of a second that ends once the
// process has had Ctrl-C or SIGTERM (both programs end on the first).
//
// The decoding library sees a stream it may seek within what it has read of the head (where
// the headers lie) and a little forward (a chunk skipped); any other seek fails, as on a pipe.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PipeReader {
    int fd = -1;
    bool ownsFd = false;        // a named pipe opened here; standard input stays open
    std::string name;           // for messages: the path given
    int64_t position = 0;       // where the decoder reads
    int64_t taken = 0;          // bytes taken from the pipe so far
    std::vector<uint8_t> head;  // the first bytes taken, for the decoder to read again
    bool ended = false;         // the writer has closed its end
    int stoppedBy = 0;          // the break (SIGINT, SIGTERM) that ended a wait; 0: none
    std::string problem;        // a read failed: why
};

// True when `path` names a pipe (or is "-" and standard input is not a plain file).
bool isPipePath(const std::string& path);
// Opens the pipe and waits for the first bytes of a writer, saying "PROGRAM: waiting for a
// writer on PATH" on standard error when none has come within a moment. False with a message
// in `error` when it cannot be opened or a break ended the wait (then `stoppedBy` is set).
bool openPipeReader(PipeReader& reader, const std::string& path, const char* program,
                    std::string& error);
// Up to `bytes` bytes from `position` on, waiting for the writer as long as it takes or until
// a break; fewer at the end, on a break or on a failure.
int64_t readPipe(PipeReader& reader, void* out, int64_t bytes);
// Moves `position` to `target`; -1 when that is out of reach (see above).
int64_t seekPipe(PipeReader& reader, int64_t target);
// What a failed or broken-off read was, for a message ("" when the stream simply ended).
std::string pipeTrouble(const PipeReader& reader);
void closePipeReader(PipeReader& reader);
