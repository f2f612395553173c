/*
 * Gives the benchmarks a private arena, a player process running inside it, and time and
 * percentile helpers. benchArena must come first in a process, because startBenchPlayer looks for
 * the player's port in the arena this process has mapped.
 */
#include "bench_support.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "hostlink/host_link.h"
#include "platform/exec/hosted_exec.h"
#include "platform/host/shared_memory.h"

namespace {
// Kept at file scope because an atexit handler takes no arguments. It holds a single name, so a
// process should make one arena.
std::string arenaName;
void removeArena() {
    unlink(arenaPath(getenv("XDG_RUNTIME_DIR"), arenaName.c_str(), getuid()).c_str());
}
}  // namespace

std::string benchArena(const char* tag) {
    arenaName = std::string("glowfield-bench-") + tag + "-" + std::to_string(getpid());
    setenv("HOSTED_ARENA", arenaName.c_str(), 1);
    atexit(removeArena);
    hostedExecStartup();
    return arenaName;
}

ChildProcess startBenchPlayer(const std::string& arena, const std::vector<std::string>& args,
                              const std::vector<std::string>& env) {
    std::vector<std::string> argv = {std::string(GLOWFIELD_BUILD_DIR) + "/amp-player"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> fullEnv = env;
    fullEnv.push_back("HOSTED_ARENA=" + arena);
    ChildProcess child = startChild(argv, fullEnv);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!FindPort(HOST_PORT_NAME)) {
        if (std::chrono::steady_clock::now() > end) {
            fprintf(stderr, "bench: the player did not start\n");
            waitChild(child, 1000);
            fprintf(stderr, "%s", child.err.c_str());
            exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return child;
}

void stopBenchPlayer(ChildProcess& player) {
    kill(player.pid, SIGINT);
    waitChild(player, 10000);
}

// The clock's origin is arbitrary, so only the difference between two readings means anything.
double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nearest rank on a sorted copy, NAN when empty: with 5 values, p = 95 gives 0.95 * 4 = 3.8, so
// index 4.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::lround(p / 100.0 * (v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
}
