// Owner and liveness questions about public blocks, answered under the arena's lock from the
// blocks' headers and the process slots.
#include "platform/exec/owners.h"

#include "platform/exec/arena.h"

namespace {

bool kindMatches(const BlockHeader* b, HostedBlockKind kind) {
    switch (kind) {
    case HOSTED_PLAIN_BLOCK: return b->kind == BLOCK_PLAIN;
    case HOSTED_PORT_BLOCK: return b->kind == BLOCK_PORT;
    case HOSTED_TASK_BLOCK: return b->kind == BLOCK_TASK;
    }
    return false;
}

// The block's process, or pid 0 when it has ended. Under the lock.
ProcessIdentity ownerOfBlock(const BlockHeader* b) {
    if (b->ownerSlot >= ARENA_MAX_PROCESSES || !blockOwnerAlive(b)) return ProcessIdentity{0, 0};
    const ProcessSlot& s = arena()->processes[b->ownerSlot];
    return ProcessIdentity{s.pid, s.startTime};
}

// The used block holding all of [address, address + length), or null. Under the lock.
BlockHeader* blockHolding(const void* address, ULONG length) {
    if (!address || !isPublicAddress(address)) return nullptr;
    BlockHeader* b = blockContaining(address);
    if (!b) return nullptr;
    const char* dataEnd = static_cast<char*>(blockData(b)) + b->requested;
    const char* a = static_cast<const char*>(address);
    if (length > static_cast<size_t>(dataEnd - a)) return nullptr;
    return b;
}

}  // namespace

ProcessIdentity hostedOwnerOf(const void* address, ULONG length) {
    if (!address || !isPublicAddress(address)) return ProcessIdentity{0, 0};
    ArenaGuard g;
    BlockHeader* b = blockHolding(address, length);
    return b ? ownerOfBlock(b) : ProcessIdentity{0, 0};
}

bool hostedBlockOf(const ProcessIdentity& owner, const void* address, ULONG length,
                   HostedBlockKind kind) {
    if (owner.pid == 0 || !address || !isPublicAddress(address)) return false;
    ArenaGuard g;
    BlockHeader* b = blockHolding(address, length);
    if (!b || !kindMatches(b, kind)) return false;
    if (kind != HOSTED_PLAIN_BLOCK && blockData(b) != address) return false;
    return sameProcess(ownerOfBlock(b), owner);
}

bool hostedProcessAlive(const ProcessIdentity& owner) {
    if (owner.pid == 0) return false;
    ArenaGuard g;
    ArenaHeader* h = arena();
    for (uint32_t i = 0; i < ARENA_MAX_PROCESSES; ++i) {
        const ProcessSlot& s = h->processes[i];
        if (s.used && s.pid == owner.pid && s.startTime == owner.startTime) return slotAlive(i);
    }
    return false;
}

ProcessIdentity hostedOwnProcess() {
    ArenaGuard g;
    uint32_t slot = ownSlot();
    // After this process has left the arena it has no slot, and no identity there.
    if (slot >= ARENA_MAX_PROCESSES) return ProcessIdentity{0, 0};
    const ProcessSlot& s = arena()->processes[slot];
    return ProcessIdentity{s.pid, s.startTime};
}
