// dos.library: formatted output, numbers, files, locks and the PROGDIR: assign.
#pragma once
#include "platform/exec/types.h"

enum : LONG {
    MODE_OLDFILE = 1005,
    MODE_NEWFILE = 1006,
    MODE_READWRITE = 1004,
};
enum : LONG { SHARED_LOCK = -2, ACCESS_READ = -2, EXCLUSIVE_LOCK = -1, ACCESS_WRITE = -1 };

// Prints on standard output with the platform's formats: %s, %ld (LONG), %lu and %lx (ULONG),
// %lc, %%; also %d/%u/%x/%c as 32-bit values. Flushed at once so that lines keep their order
// with other processes' output. Returns the number of bytes written, or -1.
LONG Printf(CONST_STRPTR format, ...);
LONG PutStr(CONST_STRPTR str);

// The program's standard error stream (never to be closed), and a text written to a file
// handle whole: 0 on success, -1 on failure.
BPTR ErrorOutput();
LONG FPuts(BPTR file, CONST_STRPTR str);

// Decimal after leading spaces and tabs, with an optional sign. Returns the number of
// characters converted, or -1 when there are no digits (value then untouched).
LONG StrToLong(CONST_STRPTR string, LONG* value);

// A file handle (0 on failure). Names may start with PROGDIR:, the drawer of the program.
BPTR Open(CONST_STRPTR name, LONG accessMode);
LONG Close(BPTR file);
LONG Read(BPTR file, APTR buffer, LONG length);

// A lock on a file or drawer (0 on failure); CurrentDir makes a lock's drawer the current
// directory and returns the previous current-directory lock (which the caller then owns).
BPTR Lock(CONST_STRPTR name, LONG type);
void UnLock(BPTR lock);
BPTR DupLock(BPTR lock);
BPTR CurrentDir(BPTR lock);
BPTR ParentDir(BPTR lock);

// The platform's path for a name (PROGDIR: and the current directory resolved); empty when
// the name cannot be resolved. For the platform's own libraries.
const char* hostedLockPath(BPTR lock);
bool hostedResolvePath(CONST_STRPTR name, char* out, ULONG outSize);

// Ends the program: the platform's teardown runs (its ports, tasks and blocks leave the
// arena), then the process exits with `code`.
[[noreturn]] void Exit(LONG code);
