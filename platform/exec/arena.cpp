// Setting up, locking and cleaning the public arena.
#include "platform/exec/arena.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

#include "platform/exec/hosted_exec.h"
#include "platform/host/hosted.h"
#include "platform/host/shared_memory.h"

namespace {

void remapArena(const SharedObject& object) {
    void* want = reinterpret_cast<void*>(ARENA_BASE);
    void* p = mmap(want, ARENA_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, object.fd, 0);
    if (p != want) hosted::fatal("platform: cannot map the re-created public arena %s", arenaObjectName());
}

ArenaHeader* theArena;
uint32_t theSlot = NO_SLOT;
ProcessIdentity self;
std::once_flag setUpOnce;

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
    h->size = ARENA_SIZE;
    h->version = ARENA_LAYOUT_VERSION;
    __atomic_store_n(&h->magic, ARENA_MAGIC, __ATOMIC_RELEASE);
}

void setUp() {
    self = currentProcessIdentity();
    SharedObject object = openArenaObject();
    ArenaHeader* h;
    if (object.size == 0) {
        resetArenaObject(&object, ARENA_SIZE);
        h = static_cast<ArenaHeader*>(mapArenaObject(object));
        initialise(h);
    } else if (object.size != ARENA_SIZE) {
        // Another size: someone may still use it, so take a fresh object under the name.
        recreateArenaObject(&object, ARENA_SIZE);
        h = static_cast<ArenaHeader*>(mapArenaObject(object));
        initialise(h);
    } else {
        h = static_cast<ArenaHeader*>(mapArenaObject(object));
        if (!layoutMatches(h)) {
            // A stale or foreign layout: live users of it keep their own object.
            recreateArenaObject(&object, ARENA_SIZE);
            remapArena(object);
            initialise(h);
        } else if (!anyoneAlive(h)) {
            // Everyone who used it has gone: start afresh.
            resetArenaObject(&object, ARENA_SIZE);
            initialise(h);
        }
    }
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
    closeArenaObject(&object);
    if (theSlot == NO_SLOT)
        hosted::fatal("platform: the public arena %s has no room for another process", arenaObjectName());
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
    int r = pthread_mutex_lock(&h->lock);
    if (r == EOWNERDEAD) {
        // Its holder died: the lists it was guarding are as it left them between two steps.
        pthread_mutex_consistent(&h->lock);
        reapDeadProcesses();
    } else if (r != 0) {
        hosted::fatal("platform: the public arena's lock is unusable (%s)", strerror(r));
    }
}

void arenaUnlock() { pthread_mutex_unlock(&arena()->lock); }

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
    char* heap = reinterpret_cast<char*>(h) + h->heapOffset;
    char* end = reinterpret_cast<char*>(h) + h->size;
    // Ports first: the dead process's leave the public list and send back what they held;
    // live ports drop the dead process's queued messages, whose memory goes below.
    for (char* p = heap; p < end; p += reinterpret_cast<BlockHeader*>(p)->size) {
        auto* b = reinterpret_cast<BlockHeader*>(p);
        if (b->kind != BLOCK_PORT) continue;
        auto* port = static_cast<MsgPort*>(blockData(b));
        if (b->ownerSlot == slot) {
            if (b->isPublicPort) {
                Remove(&port->mp_Node);
                b->isPublicPort = 0;
            }
            while (Node* n = RemHead(&port->mp_MsgList)) {
                BlockHeader* mb = blockContaining(n);
                if (mb && mb->ownerSlot != slot) returnMessage(reinterpret_cast<Message*>(n));
            }
        } else {
            Node* n = port->mp_MsgList.lh_Head;
            while (n && n->ln_Succ) {
                Node* next = n->ln_Succ;
                BlockHeader* mb = blockContaining(n);
                if (!mb || mb->ownerSlot == slot) Remove(n);
                n = next;
            }
        }
    }
    // Messages the dead process took and never replied go back to their senders.
    for (char* p = heap; p < end; p += reinterpret_cast<BlockHeader*>(p)->size) {
        auto* b = reinterpret_cast<BlockHeader*>(p);
        if (b->kind != BLOCK_FREE && b->heldBySlot == slot + 1) {
            b->heldBySlot = 0;
            if (b->ownerSlot != slot) returnMessage(static_cast<Message*>(blockData(b)));
        }
    }
    for (char* p = heap; p < end; p += reinterpret_cast<BlockHeader*>(p)->size) {
        auto* b = reinterpret_cast<BlockHeader*>(p);
        if (b->kind == BLOCK_TASK && b->ownerSlot == slot) Remove(&static_cast<Task*>(blockData(b))->tc_Node);
    }
    for (char* p = heap; p < end; p += reinterpret_cast<BlockHeader*>(p)->size) {
        auto* b = reinterpret_cast<BlockHeader*>(p);
        if (b->kind != BLOCK_FREE && b->ownerSlot == slot) arenaFree(blockData(b));
    }
    h->processes[slot].used = 0;
    h->processes[slot].pid = 0;
}

void hostedExecStartup() { arena(); }

void hostedExecTeardown() {
    if (!theArena || theSlot == NO_SLOT) return;
    ArenaGuard g;
    reclaimSlot(theSlot);
    pthread_mutex_unlock(&theArena->processes[theSlot].alive);
    theSlot = NO_SLOT;
}
