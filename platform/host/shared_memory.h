// The file behind the public arena, mapped at a fixed address: where it lies, opening it under
// its set-up lock, and removing it when its last user leaves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uintptr_t ARENA_BASE = 0x40000000u;
constexpr size_t ARENA_SIZE = 64u * 1024 * 1024;

// Where the arena called `name` lies: runtimeDir/NAME, or /dev/shm/NAME when runtimeDir is
// null or empty. NAME is `name` with a leading '/' dropped and every other '/' made '_'; a null
// or empty name means the default, "glowfield-arena" (in /dev/shm "glowfield-arena-<uid>").
std::string arenaPath(const char* runtimeDir, const char* name, unsigned uid);

// This process's arena: arenaPath($XDG_RUNTIME_DIR, $HOSTED_ARENA, uid), worked out once.
// Stops with a clear message when $XDG_RUNTIME_DIR is set but is not a directory of this user's
// that only it may use (mode 0700).
const char* arenaObjectPath();

struct SharedObject {
    int fd;
    size_t size;  // as fstat saw it when opened
};

// Opens the object (creating it mode 0600 when missing) and takes its set-up lock (flock), so
// that only one process at a time decides whether to reuse or re-create it and joins. The path
// still names the object when this returns: one that its last user removed meanwhile is not
// taken. Stops with a clear message when it belongs to another user or is no plain file.
SharedObject openArenaObject();
// Discards the object's contents: afterwards it is `size` bytes of zeroes.
void resetArenaObject(SharedObject* object, size_t size);
// Removes the object's name (when it still names this object) and closes it; its live users
// keep theirs. The next openArenaObject makes a fresh one.
void discardArenaObject(SharedObject* object);
// Maps it at ARENA_BASE, first time: stops with a clear message when that address is taken.
void* mapArenaObject(const SharedObject& object);
// Maps it at ARENA_BASE in place of an earlier mapping of this process.
void remapArenaObject(const SharedObject& object);
// Gives back the set-up lock; the descriptor stays open for leaving.
void endArenaSetUp(SharedObject* object);
// Takes the set-up lock again, to leave: false when another process keeps it longer than a
// second (one that is setting up, and so stays).
bool beginArenaLeave(SharedObject* object);
// Removes the object's name when it still names this object (the caller holds the set-up lock
// and has seen that nobody else uses it).
void removeArenaObject(const SharedObject& object);
// Gives back the set-up lock, if held, and closes the descriptor (the mapping stays).
void closeArenaObject(SharedObject* object);
