// The shared-memory object behind the public arena, mapped at a fixed address.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uintptr_t ARENA_BASE = 0x40000000u;
constexpr size_t ARENA_SIZE = 64u * 1024 * 1024;

// The object's name: $HOSTED_ARENA, else one per user.
const char* arenaObjectName();

struct SharedObject {
    int fd;
    size_t size;  // as fstat saw it when opened
};

// Opens (creating it mode 0600 when missing) the object and takes its set-up lock (flock),
// so that only one process at a time decides whether to reuse or re-create it.
SharedObject openArenaObject();
// Discards the object's contents: afterwards it is `size` bytes of zeroes.
void resetArenaObject(SharedObject* object, size_t size);
// Replaces the object by a fresh one under the same name (for an arena of another layout
// still in use by live processes, which keep their old one).
void recreateArenaObject(SharedObject* object, size_t size);
// Maps it at ARENA_BASE; stops with a clear message when that address is taken.
void* mapArenaObject(const SharedObject& object);
// Gives back the set-up lock and closes the descriptor (the mapping stays).
void closeArenaObject(SharedObject* object);
