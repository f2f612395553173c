/*
 * Creates private System V segments that vanish with their last attachment, and detaches them.
 */
#include "platform/host/sysv_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

bool createSysvSegment(size_t size, SysvSegment* segment) {
    if (size == 0) return false;
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    // Done before the attach is checked, so a failed shmat leaves no segment behind.
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return false;
    segment->id = id;
    segment->address = address;
    segment->size = size;
    return true;
}

void releaseSysvSegment(SysvSegment* segment) {
    if (segment->address) shmdt(segment->address);
    *segment = SysvSegment{};
}
