// Who owns what in the public arena: the questions a process asks before it trusts an address
// that another process handed it, and the process it then holds to. A process is named by its
// pid and start time (the arena's process slots keep both), so neither a recycled address nor
// a recycled slot or pid is taken for the process that had it before.
#pragma once
#include "platform/exec/exec.h"
#include "platform/host/process_identity.h"

enum HostedBlockKind {
    HOSTED_PLAIN_BLOCK,  // AllocVec(MEMF_PUBLIC): memory lent for reading and writing
    HOSTED_PORT_BLOCK,   // a message port (CreateMsgPort)
    HOSTED_TASK_BLOCK,   // a task (FindTask)
};

inline bool sameProcess(const ProcessIdentity& a, const ProcessIdentity& b) {
    return a.pid != 0 && a.pid == b.pid && a.startTime == b.startTime;
}

// The live process that owns the public block holding [address, address + length) within
// what was asked for; pid 0 when there is none (not public memory, free, a block header, past
// the block's end, or its process has ended).
ProcessIdentity hostedOwnerOf(const void* address, ULONG length);

// True when [address, address + length) lies in one public block of `kind` owned by the live
// process `owner`. A port or a task must be the whole block's start; plain memory may lie
// anywhere inside its block. Nothing at `address` is read. For a check that must still hold
// while the caller writes there, call it and write between Forbid and Permit.
bool hostedBlockOf(const ProcessIdentity& owner, const void* address, ULONG length,
                   HostedBlockKind kind);

// True while the process `owner` lives.
bool hostedProcessAlive(const ProcessIdentity& owner);

// This process, or pid 0 once it has left the arena.
ProcessIdentity hostedOwnProcess();
