// The arena's heap (blocks end to end, first fit) and AllocVec/FreeVec on it.
#include <cstdlib>
#include <cstring>

#include "platform/exec/arena.h"
#include "platform/exec/hosted_exec.h"
#include "platform/host/hosted.h"
#include "platform/host/shared_memory.h"

namespace {

// From our own constants, not the header's fields: a walk never leaves the mapping.
char* heapStart() {
    return reinterpret_cast<char*>(arena()) + ((sizeof(ArenaHeader) + 63) & ~size_t{63});
}
char* heapEnd() { return reinterpret_cast<char*>(arena()) + ARENA_SIZE; }

BlockHeader* next(BlockHeader* b) {
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(b) + b->size);
}

void checkBlock(BlockHeader* b) {
    if (b->magic != BLOCK_MAGIC || b->size < sizeof(BlockHeader) || b->size % 16 != 0 ||
        reinterpret_cast<char*>(b) + b->size > heapEnd())
        hosted::fatal("platform: the public arena %s is corrupt (block at %p)", arenaObjectPath(),
                      static_cast<void*>(b));
}

// Private blocks carry their size in front, so that FreeVec needs no size.
struct PrivateHeader {
    uint64_t magic;
    uint64_t size;
};
constexpr uint64_t PRIVATE_MAGIC = 0x507269764D656D21ull;

}  // namespace

void* blockData(BlockHeader* b) { return reinterpret_cast<char*>(b) + sizeof(BlockHeader); }

bool isPublicAddress(const void* address) {
    auto a = reinterpret_cast<uintptr_t>(address);
    return a >= ARENA_BASE && a < ARENA_BASE + ARENA_SIZE;
}

BlockHeader* firstBlock() {
    auto* b = reinterpret_cast<BlockHeader*>(heapStart());
    checkBlock(b);
    return b;
}

BlockHeader* nextBlock(BlockHeader* b) {
    BlockHeader* n = next(b);
    if (reinterpret_cast<char*>(n) >= heapEnd()) return nullptr;
    checkBlock(n);
    return n;
}

// A process killed at any step leaves the heap sound: a block becomes used only with its
// last store (its kind), after everything that says whose it is; until then it is still free.
void* arenaAlloc(uint32_t size, BlockKind kind) {
    if (size > ARENA_SIZE || ownSlot() == NO_SLOT) return nullptr;
    uint32_t need = (size + sizeof(BlockHeader) + 15u) & ~15u;
    for (BlockHeader* b = firstBlock(); b; b = nextBlock(b)) {
        if (b->kind != BLOCK_FREE) continue;
        // Join the free blocks that follow, so freed neighbours become one.
        for (BlockHeader* n = nextBlock(b); n && n->kind == BLOCK_FREE; n = nextBlock(b))
            b->size += n->size;
        if (b->size < need) continue;
        if (b->size - need >= 64) {
            auto* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(b) + need);
            memset(rest, 0, sizeof *rest);
            rest->magic = BLOCK_MAGIC;
            rest->size = b->size - need;
            rest->kind = BLOCK_FREE;
            rest->ownerSlot = NO_SLOT;
            b->size = need;
        }
        b->ownerSlot = ownSlot();
        b->ownerPid = arena()->processes[ownSlot()].pid;
        b->heldBySlot = 0;
        b->requested = size;
        b->isPublicPort = 0;
        b->queuedPort = 0;
        b->queuedNode = 0;
        memset(blockData(b), 0, b->size - sizeof(BlockHeader));
        __atomic_store_n(&b->kind, static_cast<uint32_t>(kind), __ATOMIC_RELEASE);
        return blockData(b);
    }
    return nullptr;
}

void arenaFree(void* data) {
    BlockHeader* b = blockAt(data, BLOCK_FREE);
    if (!b) hosted::fatal("platform: FreeVec of %p, which is no block of the public arena", data);
    unqueueBlock(b);
    __atomic_store_n(&b->kind, static_cast<uint32_t>(BLOCK_FREE), __ATOMIC_RELEASE);
    b->ownerSlot = NO_SLOT;
    b->ownerPid = 0;
    b->heldBySlot = 0;
    b->isPublicPort = 0;
}

// The used block whose data starts at `a`, found from the header in front of it, or null.
// Sound because a header that is no longer a block's lies only in free space, saying free:
// free blocks alone are joined, and a block's data is cleared when it is handed out.
static BlockHeader* blockStartingAt(const char* a) {
    const char* h = a - sizeof(BlockHeader);
    if (h < heapStart() || (h - heapStart()) % 16 != 0) return nullptr;
    auto* b = reinterpret_cast<BlockHeader*>(const_cast<char*>(h));
    if (b->magic != BLOCK_MAGIC || b->size < sizeof(BlockHeader) || b->size % 16 != 0 ||
        b->size > static_cast<size_t>(heapEnd() - h))
        return nullptr;
    return b->kind == BLOCK_PLAIN || b->kind == BLOCK_PORT || b->kind == BLOCK_TASK ||
                   b->kind == BLOCK_DEVICE
               ? b
               : nullptr;
}

BlockHeader* blockContaining(const void* address) {
    if (!isPublicAddress(address)) return nullptr;
    const char* a = static_cast<const char*>(address);
    // Most addresses handed over are a block's start: no walk for them.
    if (BlockHeader* b = blockStartingAt(a)) return b;
    for (BlockHeader* b = firstBlock(); b; b = nextBlock(b)) {
        char* start = static_cast<char*>(blockData(b));
        if (a < start) return nullptr;  // inside a header
        if (a < reinterpret_cast<char*>(b) + b->size) return b->kind == BLOCK_FREE ? nullptr : b;
    }
    return nullptr;
}

// kind BLOCK_FREE here means "any used kind".
BlockHeader* blockAt(const void* data, BlockKind kind) {
    BlockHeader* b = blockContaining(data);
    if (!b || blockData(b) != data) return nullptr;
    if (kind != BLOCK_FREE && b->kind != kind) return nullptr;
    return b;
}

bool blockOwnerAlive(const BlockHeader* b) {
    if (b->ownerSlot == ownSlot()) return true;
    if (b->ownerSlot >= ARENA_MAX_PROCESSES) return false;
    const ProcessSlot& s = arena()->processes[b->ownerSlot];
    if (!s.used || s.pid != b->ownerPid) return false;
    return slotAlive(b->ownerSlot);
}

APTR AllocVec(ULONG byteSize, ULONG requirements) {
    if (hosted::shouldFail("AllocVec")) return nullptr;
    if (byteSize == 0) return nullptr;
    if (requirements & MEMF_PUBLIC) {
        ArenaGuard g;
        void* p = arenaAlloc(byteSize, BLOCK_PLAIN);
        if (!p) {
            // Memory of ended processes may still be waiting to be reclaimed.
            reapDeadProcesses();
            p = arenaAlloc(byteSize, BLOCK_PLAIN);
        }
        return p;
    }
    auto* h = static_cast<PrivateHeader*>(requirements & MEMF_CLEAR
                                              ? calloc(1, sizeof(PrivateHeader) + byteSize)
                                              : malloc(sizeof(PrivateHeader) + byteSize));
    if (!h) return nullptr;
    h->magic = PRIVATE_MAGIC;
    h->size = byteSize;
    return h + 1;
}

void FreeVec(APTR memoryBlock) {
    if (!memoryBlock) return;
    if (isPublicAddress(memoryBlock)) {
        ArenaGuard g;
        BlockHeader* b = blockAt(memoryBlock, BLOCK_FREE);
        if (!b || b->ownerSlot != ownSlot())
            hosted::fatal("platform: FreeVec of %p, which is no block of this process",
                          memoryBlock);
        arenaFree(memoryBlock);
        return;
    }
    auto* h = static_cast<PrivateHeader*>(memoryBlock) - 1;
    if (h->magic != PRIVATE_MAGIC)
        hosted::fatal("platform: FreeVec of %p, which AllocVec did not give", memoryBlock);
    h->magic = 0;
    free(h);
}

bool hostedReadablePublic(const void* address, ULONG length) {
    if (!address || !isPublicAddress(address)) return false;
    ArenaGuard g;
    BlockHeader* b = blockContaining(address);
    if (!b) return false;
    const char* dataEnd = static_cast<char*>(blockData(b)) + b->requested;
    if (static_cast<const char*>(address) + length > dataEnd) return false;
    return blockOwnerAlive(b);
}

bool hostedOwnedByTaskProcess(const void* address, ULONG length, const Task* task) {
    if (!address || !task || !isPublicAddress(address)) return false;
    ArenaGuard g;
    BlockHeader* tb = blockAt(task, BLOCK_TASK);
    BlockHeader* b = blockContaining(address);
    if (!tb || !b || b->ownerSlot != tb->ownerSlot) return false;
    const char* dataEnd = static_cast<char*>(blockData(b)) + b->requested;
    if (static_cast<const char*>(address) + length > dataEnd) return false;
    return blockOwnerAlive(b);
}

HostedArenaStats hostedArenaStats() {
    ArenaGuard g;
    reapDeadProcesses();
    HostedArenaStats s{0, 0, 0, 0};
    // Counted, not kept: a count kept beside the heap drifts when a process dies inside the lock.
    for (BlockHeader* b = firstBlock(); b; b = nextBlock(b))
        if (b->kind != BLOCK_FREE) {
            s.usedBlocks++;
            s.usedBytes += b->size;
        }
    for (Node* n = arena()->publicPorts.lh_Head; n->ln_Succ; n = n->ln_Succ) s.publicPorts++;
    for (Node* n = arena()->tasks.lh_Head; n->ln_Succ; n = n->ln_Succ) s.tasks++;
    return s;
}
