// Setting up, locking, cleaning and leaving the public arena.
#include "platform/exec/arena.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

#include "platform/exec/hosted_exec.h"
#include "platform/host/break_signals.h"
#include "platform/host/futex.h"
#include "platform/host/hosted.h"
#include "platform/host/mapping_fault.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/spin_pause.h"
#include "platform/host/write_all.h"

namespace {

ArenaHeader* theArena;
uint32_t theSlot = NO_SLOT;
ProcessIdentity self;
SharedObject theObject{-1, 0};  // open for as long as we use the arena, to leave it
std::once_flag setUpOnce;
thread_local uint32_t lockDepth;
// Futex words of tasks signalled while this thread held the lock, woken once it lets go: a
// task woken at once would only find the lock still held.
constexpr unsigned kOwedWakes = 8;
thread_local uint32_t* owedWakes[kOwedWakes];
thread_local unsigned owedCount;
bool waitTold;  // some thread of ours has said who holds the lock it waits for

// A waiter for the lock tries at once for a while, then after pauses that grow; it says who
// holds it after a few seconds, and ends on a break that the lock keeps waiting a second.
constexpr uint64_t LOCK_SPIN_NS = 30000;
constexpr long LOCK_FIRST_PAUSE_NS = 10000;
constexpr long LOCK_LAST_PAUSE_NS = 1000000;
constexpr uint64_t LOCK_NOTICE_NS = 3000000000ull;
constexpr uint64_t LOCK_BREAK_GRACE_NS = 1000000000ull;
// The code of a program that ends for a truncated arena, as for the platform's other faults.
constexpr int TRUNCATED_EXIT_CODE = 70;

void initAliveMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

bool slotHeld(ProcessSlot& s) {
    int r = pthread_mutex_trylock(&s.alive);
    if (r == EBUSY) return true;
    if (r == EOWNERDEAD) pthread_mutex_consistent(&s.alive);
    if (r == 0 || r == EOWNERDEAD) pthread_mutex_unlock(&s.alive);
    return false;
}

bool anyoneAlive(ArenaHeader* h) {
    for (auto& s : h->processes)
        if (s.used && slotHeld(s)) return true;
    return false;
}

bool layoutMatches(const ArenaHeader* h) {
    return h->magic == ARENA_MAGIC && h->version == ARENA_LAYOUT_VERSION && h->size == ARENA_SIZE;
}

void initialise(ArenaHeader* h) {
    memset(h, 0, sizeof *h);
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&h->lock, &a);
    pthread_mutexattr_destroy(&a);
    NewList(&h->publicPorts);
    NewList(&h->tasks);
    h->heapOffset = (sizeof(ArenaHeader) + 63) & ~63u;
    auto* first = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(h) + h->heapOffset);
    first->magic = BLOCK_MAGIC;
    first->size = static_cast<uint32_t>(ARENA_SIZE - h->heapOffset);
    first->kind = BLOCK_FREE;
    first->ownerSlot = NO_SLOT;
    h->size = ARENA_SIZE;
    h->version = ARENA_LAYOUT_VERSION;
    __atomic_store_n(&h->magic, ARENA_MAGIC, __ATOMIC_RELEASE);
}

// Opens the object under its set-up lock (kept when this returns) and maps it: reused when its
// users live, started afresh when they have all gone, replaced when it is not ours to use.
ArenaHeader* openAndMap() {
    auto* h = reinterpret_cast<ArenaHeader*>(ARENA_BASE);
    bool mapped = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        SharedObject object = openArenaObject();
        if (object.size != 0 && object.size != ARENA_SIZE) {
            // Another size: someone may still use it, so a fresh object takes the name.
            discardArenaObject(&object);
            continue;
        }
        bool fresh = object.size == 0;
        if (fresh) resetArenaObject(&object, ARENA_SIZE);
        if (mapped) remapArenaObject(object);
        else mapArenaObject(object);
        mapped = true;
        if (!fresh && !layoutMatches(h)) {
            // A stale or foreign layout: its live users keep their own object.
            discardArenaObject(&object);
            continue;
        }
        if (!fresh && !anyoneAlive(h)) {
            // Everyone who used it has gone: start afresh.
            resetArenaObject(&object, ARENA_SIZE);
            fresh = true;
        }
        if (fresh) initialise(h);
        theObject = object;
        return h;
    }
    hosted::fatal(
        "platform: the public arena %s keeps being replaced while this program sets it up",
        arenaObjectPath());
}

void setUp() {
    self = currentProcessIdentity();
    char line[PATH_MAX + 160];
    snprintf(
        line, sizeof line,
        "platform: the public arena %s was truncated by another program; this program cannot go on",
        arenaObjectPath());
    endOnFaultInside(ARENA_BASE, ARENA_SIZE, line, TRUNCATED_EXIT_CODE);
    ArenaHeader* h = openAndMap();
    theArena = h;
    {
        ArenaGuard g;
        reapDeadProcesses();
        for (uint32_t i = 0; i < ARENA_MAX_PROCESSES; ++i) {
            ProcessSlot& s = h->processes[i];
            if (s.used) continue;
            initAliveMutex(&s.alive);
            pthread_mutex_lock(&s.alive);
            s.pid = self.pid;
            s.startTime = self.startTime;
            s.used = 1;
            theSlot = i;
            break;
        }
    }
    endArenaSetUp(&theObject);
    if (theSlot == NO_SLOT)
        hosted::fatal("platform: the public arena %s has no room for another process",
                      arenaObjectPath());
}

// Waits by trying again and again, with pauses that grow to a millisecond: a break still ends
// the program then (the lock is nothing a task's signals can interrupt), a long wait is
// explained, and a truncated arena faults here into its handler. (Asleep in the C library's
// futex wait, the program would instead abort: the kernel answers such a wait with EFAULT.)
// Returns what the lock returned.
int waitForLock(ArenaHeader* h) {
    uint32_t breaks = breakSignalsReceived();
    uint64_t start = monotonicNs();
    bool told = false;
    long pauseNs = LOCK_FIRST_PAUSE_NS;
    uint64_t breakSeen = 0;
    for (;;) {
        int r = pthread_mutex_trylock(&h->lock);
        if (r != EBUSY) {
            if (told) __atomic_store_n(&waitTold, false, __ATOMIC_RELAXED);
            return r;
        }
        // The lock is mostly held for microseconds: try hard before the first sleep.
        if (monotonicNs() - start < LOCK_SPIN_NS) {
            for (int i = 0; i < 64; ++i) spinPause();
            continue;
        }
        timespec pause = {0, pauseNs};
        nanosleep(&pause, nullptr);
        if (pauseNs < LOCK_LAST_PAUSE_NS) pauseNs *= 2;
        char holder[96];
        // A break that comes during an ordinary short wait is the program's to handle, as
        // its task's signal; only a lock still out of reach a while later ends it here.
        if (!breakSeen && breakSignalsReceived() != breaks) breakSeen = monotonicNs();
        if (breakSeen && monotonicNs() - breakSeen >= LOCK_BREAK_GRACE_NS) {
            describeLockHolder(__atomic_load_n(&h->lockHolder, __ATOMIC_RELAXED), holder,
                               sizeof holder);
            char line[256];
            snprintf(line, sizeof line,
                     "platform: ended while waiting for the public arena's lock, held by %s\n",
                     holder);
            writeAll(2, line);
            // No clean-up: it needs the lock. The others reclaim what we leave, as after any end.
            _exit(128 + lastBreakSignal());
        }
        if (!told && monotonicNs() - start >= LOCK_NOTICE_NS) {
            // Once for the process, however many of its threads wait.
            told = true;
            if (__atomic_exchange_n(&waitTold, true, __ATOMIC_RELAXED)) continue;
            describeLockHolder(__atomic_load_n(&h->lockHolder, __ATOMIC_RELAXED), holder,
                               sizeof holder);
            char line[256];
            snprintf(line, sizeof line,
                     "platform: waiting for the public arena's lock, held by %s; Ctrl-C ends this "
                     "program\n",
                     holder);
            writeAll(2, line);
        }
    }
}

}  // namespace

ArenaHeader* arena() {
    if (!theArena) std::call_once(setUpOnce, setUp);
    return theArena;
}

uint32_t ownSlot() {
    arena();
    return theSlot;
}

void arenaLock() {
    ArenaHeader* h = arena();
    int r = pthread_mutex_trylock(&h->lock);
    if (r == EBUSY) r = waitForLock(h);
    if (r != 0 && r != EOWNERDEAD)
        hosted::fatal("platform: the public arena's lock is unusable (%s)", strerror(r));
    if (lockDepth++ == 0) __atomic_store_n(&h->lockHolder, self.pid, __ATOMIC_RELAXED);
    if (r == EOWNERDEAD) {
        // Its holder died: the lists it was guarding are as it left them between two steps.
        pthread_mutex_consistent(&h->lock);
        reapDeadProcesses();
    }
}

void arenaUnlock() {
    ArenaHeader* h = arena();
    bool last = --lockDepth == 0;
    if (last) __atomic_store_n(&h->lockHolder, 0u, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&h->lock);
    if (!last) return;
    unsigned n = owedCount;
    owedCount = 0;
    for (unsigned i = 0; i < n; ++i) futexWakeAll(owedWakes[i]);
}

void wakeAfterArenaUnlock(uint32_t* word) {
    if (lockDepth == 0 || owedCount == kOwedWakes) {
        futexWakeAll(word);
        return;
    }
    for (unsigned i = 0; i < owedCount; ++i)
        if (owedWakes[i] == word) return;
    owedWakes[owedCount++] = word;
}

void Forbid() { arenaLock(); }
void Permit() { arenaUnlock(); }

bool slotAlive(uint32_t slot) {
    if (slot == theSlot) return true;
    if (slot >= ARENA_MAX_PROCESSES) return false;
    ProcessSlot& s = theArena->processes[slot];
    return s.used && slotHeld(s);
}

void reapDeadProcesses() {
    ArenaHeader* h = arena();
    for (uint32_t i = 0; i < ARENA_MAX_PROCESSES; ++i)
        if (i != theSlot && h->processes[i].used && !slotAlive(i)) reclaimSlot(i);
}

void reclaimSlot(uint32_t slot) {
    ArenaHeader* h = arena();
    // Ports first: the dead process's leave the public list and send back what others queued.
    for (BlockHeader* b = firstBlock(); b; b = nextBlock(b)) {
        if (b->kind != BLOCK_PORT || b->ownerSlot != slot) continue;
        auto* port = static_cast<MsgPort*>(blockData(b));
        if (b->isPublicPort) {
            Remove(&port->mp_Node);
            b->isPublicPort = 0;
        }
        bounceQueue(port, slot);
    }
    // Messages the dead process took and never replied go back to their senders.
    for (BlockHeader* b = firstBlock(); b; b = nextBlock(b)) {
        if (b->kind != BLOCK_FREE && b->heldBySlot == slot + 1) {
            b->heldBySlot = 0;
            if (b->ownerSlot != slot) returnMessage(static_cast<Message*>(blockData(b)));
        }
    }
    for (BlockHeader* b = firstBlock(); b; b = nextBlock(b))
        if (b->kind == BLOCK_TASK && b->ownerSlot == slot)
            Remove(&static_cast<Task*>(blockData(b))->tc_Node);
    // Its messages still queued at live ports leave those queues as their blocks go.
    for (BlockHeader* b = firstBlock(); b; b = nextBlock(b))
        if (b->kind != BLOCK_FREE && b->ownerSlot == slot) arenaFree(blockData(b));
    h->processes[slot].used = 0;
    h->processes[slot].pid = 0;
}

void hostedExecStartup() { arena(); }

void hostedExecTeardown() {
    if (!theArena || theSlot == NO_SLOT) return;
    {
        ArenaGuard g;
        reclaimSlot(theSlot);
        pthread_mutex_unlock(&theArena->processes[theSlot].alive);
        theSlot = NO_SLOT;
    }
    // The last to leave removes the object, under the set-up lock: nobody joins between the
    // look and the removal, and one who opened it meanwhile sees it gone and makes a new one.
    // A process that keeps the set-up lock is joining, and the object stays for it.
    if (beginArenaLeave(&theObject) && !anyoneAlive(theArena)) removeArenaObject(theObject);
    closeArenaObject(&theObject);
}
