// System V shared-memory segments: the memory an X server on this machine can read in place
// (MIT-SHM). Platform-only.
#pragma once
#include <cstddef>

struct SysvSegment {
    int id = -1;
    void* address = nullptr;
    size_t size = 0;
};

// A new segment of `size` zeroed bytes, mode 0600, attached here. It is marked for removal at
// once, so it goes with the last process that has it attached, even one that crashes; Linux
// still lets another process (the X server) attach it by id meanwhile. False when the system
// offers no such memory (limits, a container without System V IPC).
bool createSysvSegment(size_t size, SysvSegment* segment);

// Detaches it here; harmless on an empty record, which it leaves empty.
void releaseSysvSegment(SysvSegment* segment);
