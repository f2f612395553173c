// Gives a test process a public arena of its own, removed again when the process ends.
#pragma once
#include <string>

// Sets HOSTED_ARENA to a name unique to this process (tag plus pid) and maps the arena.
// Call before anything else touches exec. Returns the name, for child processes.
std::string useOwnArena(const char* tag);

// Removes the arena of that name, where this process's environment puts it: for arenas of
// child processes that may have been killed before they could leave.
void removeArenaNamed(const std::string& name);
