// What the hosted exec offers beyond its namesake: checks of addresses that came from another
// process, liveness of tasks, and the arena's statistics for tests.
#pragma once
#include "platform/exec/exec.h"

// True when [address, address + length) lies inside one live public block (allocated and its
// owning process alive). Use before reading memory whose address another process wrote.
bool hostedReadablePublic(const void* address, ULONG length);

// True when [address, address + length) lies inside one live public block owned by the
// process of `task`. Use before writing where another process asked us to write.
bool hostedOwnedByTaskProcess(const void* address, ULONG length, const Task* task);

// True when `task` is a live task of a live process.
bool hostedTaskAlive(const Task* task);

// The process id that owns a task (0 when none).
LONG hostedTaskProcessId(const Task* task);

// What live processes use of the arena (ended ones are reclaimed first), counted from the heap.
struct HostedArenaStats {
    ULONG usedBlocks;
    ULONG usedBytes;
    ULONG publicPorts;
    ULONG tasks;
};
HostedArenaStats hostedArenaStats();

// A library whose backing may be missing says so once, before main (a static initialiser):
// OpenLibrary(name) then opens it only while `usable()` is true. Registering the same pair
// again changes nothing; true when the name is registered with this check.
bool hostedRegisterLibrary(const char* name, bool (*usable)());

// Sets up the arena and the calling thread's task; the start-up code calls it first thing in
// main. Stops with a clear message when the arena cannot be mapped.
void hostedExecStartup();
// Removes this process's ports, tasks and blocks from the arena (the end of the program); the
// last process to leave removes the arena's object too.
void hostedExecTeardown();

// Signal for a task of this process, safe inside a POSIX signal handler (no lock taken).
void hostedInterruptSignal(Task* ownTask, ULONG signalSet);
