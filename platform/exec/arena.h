// The public arena's layout and the exec internals that work on it. Private to platform/exec
// and the platform libraries; the system's code never includes this.
#pragma once
#include <pthread.h>

#include "platform/exec/exec.h"
#include "platform/host/process_identity.h"
#include "platform/host/shared_memory.h"

constexpr uint32_t ARENA_MAGIC = 0x476C4172;  // "GlAr"
constexpr uint32_t ARENA_LAYOUT_VERSION = 3;
constexpr uint32_t ARENA_MAX_PROCESSES = 256;
constexpr uint32_t BLOCK_MAGIC = 0xB10C4EAD;
constexpr uint32_t NO_SLOT = 0xFFFFFFFFu;

enum BlockKind : uint32_t {
    BLOCK_FREE = 0,
    BLOCK_PLAIN = 1,  // AllocVec(MEMF_PUBLIC)
    BLOCK_PORT = 2,
    BLOCK_TASK = 3,
    BLOCK_DEVICE = 4,
};

// Precedes every block of the heap; blocks lie end to end from the heap's start to its end.
struct BlockHeader {
    uint32_t magic;
    uint32_t size;  // whole block with this header, a multiple of 16
    uint32_t kind;
    uint32_t ownerSlot;
    uint32_t ownerPid;
    uint32_t heldBySlot;  // 1 + slot of a process that took this message and has not replied
    uint32_t requested;   // bytes asked for
    uint32_t isPublicPort;
    // The port whose queue holds a message in this block, and the message: a block freed
    // while queued leaves the queue first.
    uint32_t queuedPort;
    uint32_t queuedNode;
    uint32_t reserved[2];
};
static_assert(sizeof(BlockHeader) == 48);

struct ProcessSlot {
    uint32_t used;
    uint32_t pid;
    uint64_t startTime;
    // Held by the process's main thread for as long as it lives: the kernel releases it the
    // moment the process ends, so a try-lock tells liveness exactly and cheaply.
    pthread_mutex_t alive;
};

struct ArenaHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t heapOffset;
    pthread_mutex_t lock;  // robust, process-shared, recursive: the arena's Forbid
    uint32_t lockHolder;   // pid of the process holding it (0: none), for those who wait
    ProcessSlot processes[ARENA_MAX_PROCESSES];
    List publicPorts;
    List tasks;
};

ArenaHeader* arena();
uint32_t ownSlot();

void arenaLock();
void arenaUnlock();
struct ArenaGuard {
    ArenaGuard() { arenaLock(); }
    ~ArenaGuard() { arenaUnlock(); }
    ArenaGuard(const ArenaGuard&) = delete;
    ArenaGuard& operator=(const ArenaGuard&) = delete;
};

// ---- under the lock ----
void* arenaAlloc(uint32_t size, BlockKind kind);  // zero-filled; null when the arena is full
// Frees a used block (first taking a message in it off its queue); stops loudly on any other.
void arenaFree(void* data);
// The heap's blocks in address order, free ones too (null after the last); a corrupt heap
// stops the program with a clear message.
BlockHeader* firstBlock();
BlockHeader* nextBlock(BlockHeader* b);
BlockHeader* blockContaining(const void* address);       // the used block holding it, or null
BlockHeader* blockAt(const void* data, BlockKind kind);  // the used block starting at data
void* blockData(BlockHeader* b);
bool blockOwnerAlive(const BlockHeader* b);
bool slotAlive(uint32_t slot);
bool isPublicAddress(const void* address);
void reapDeadProcesses();
void reclaimSlot(uint32_t slot);

// A port that exists and whose process lives.
bool portUsable(const MsgPort* port);
// Sends the message back to its reply port, or marks it free when it has none.
void returnMessage(Message* message);

// A port's queue (message_queue.cpp). Every link is checked before it is followed; a queue
// whose links stop making sense is cut short after its last sound message.

// Queues the message at the port and signals its task (the port is usable).
void queueMessage(MsgPort* port, Message* message);
// The first queued message (still queued), or null.
Message* firstQueued(MsgPort* port);
// Takes the first queued message off the queue, or null.
Message* dequeueFirst(MsgPort* port);
// Takes the message off the queue that holds it, if one does.
void unqueueMessage(Message* message);
// Takes a message in this block off its queue, if one is queued (before the block is freed).
void unqueueBlock(BlockHeader* b);
// Empties the queue of a port that goes away: messages of other processes than the port's
// (ownerSlot) go back to their reply ports, as from a dead port; the port's own are dropped.
void bounceQueue(MsgPort* port, uint32_t ownerSlot);

// Sets signals and wakes the task; no validation (the caller knows the task lives).
void signalTask(Task* task, ULONG signalSet);
// The same with the arena's lock held (never in a signal handler): the signals are set at
// once, the task woken when this thread lets go of the lock.
void signalTaskAfterUnlock(Task* task, ULONG signalSet);
// Wakes the futex word's sleepers when this thread lets go of the arena's lock (at once when
// it holds none).
void wakeAfterArenaUnlock(uint32_t* word);
// Takes the wanted signals that are set (0 when none is).
ULONG takeSignals(Task* task, ULONG signalSet);
// Waits for any of the signals, at most timeoutNs (negative: no limit); 0 on time-out.
ULONG waitForSignals(Task* task, ULONG signalSet, int64_t timeoutNs);
BYTE allocSignalInternal(LONG signalNum);
void freeSignalInternal(LONG signalNum);
MsgPort* createMsgPortInternal();
void deleteMsgPortInternal(MsgPort* port);
