#include "tests/support/test_arena.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/exec/hosted_exec.h"

namespace {
std::string arenaName;
void removeArena() { shm_unlink(("/" + arenaName).c_str()); }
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
