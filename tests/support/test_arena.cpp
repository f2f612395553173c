#include "tests/support/test_arena.h"

#include <cstdlib>
#include <unistd.h>

#include "platform/exec/hosted_exec.h"
#include "platform/host/shared_memory.h"

namespace {
std::string arenaName;
// The test process does not leave the arena (its threads may still use it): the name goes.
void removeArena() { removeArenaNamed(arenaName); }
}  // namespace

std::string useOwnArena(const char* tag) {
    if (arenaName.empty()) {
        arenaName = std::string("glowfield-test-") + tag + "-" + std::to_string(getpid());
        setenv("HOSTED_ARENA", arenaName.c_str(), 1);
        atexit(removeArena);
    }
    hostedExecStartup();
    return arenaName;
}

void removeArenaNamed(const std::string& name) {
    unlink(arenaPath(getenv("XDG_RUNTIME_DIR"), name.c_str(), static_cast<unsigned>(getuid()))
               .c_str());
}
